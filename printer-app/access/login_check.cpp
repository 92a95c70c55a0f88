#include "access/login_check.h"

#include <security/pam_appl.h>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace ppm2pcl::printer_app {

namespace {

// PAM's questions: the password for a hidden prompt, the user for a visible one; messages are
// only acknowledged. PAM frees the answers, so they come from malloc.
int answer(int count, const pam_message** messages, pam_response** responses, void* data) {
  const auto* login = static_cast<const std::pair<std::string, std::string>*>(data);
  if (count <= 0 || count > PAM_MAX_NUM_MSG) {
    return PAM_CONV_ERR;
  }
  auto* answers = static_cast<pam_response*>(
      std::calloc(static_cast<std::size_t>(count), sizeof(pam_response)));
  if (answers == nullptr) {
    return PAM_BUF_ERR;
  }
  for (int index = 0; index < count; ++index) {
    const int style = messages[index]->msg_style;
    const std::string* text = style == PAM_PROMPT_ECHO_OFF  ? &login->second
                              : style == PAM_PROMPT_ECHO_ON ? &login->first
                                                            : nullptr;
    if (text != nullptr) {
      answers[index].resp = strdup(text->c_str());
      if (answers[index].resp == nullptr) {
        for (int made = 0; made < index; ++made) {
          std::free(answers[made].resp);
        }
        std::free(answers);
        return PAM_BUF_ERR;
      }
    }
  }
  *responses = answers;
  return PAM_SUCCESS;
}

}  // namespace

bool login_is_valid(const std::string& service, const std::string& user,
                    const std::string& password) {
  if (user.empty() || password.empty()) {
    return false;
  }
  std::pair<std::string, std::string> login(user, password);
  const pam_conv conversation{answer, &login};
  pam_handle_t* handle = nullptr;
  if (pam_start(service.c_str(), user.c_str(), &conversation, &handle) != PAM_SUCCESS) {
    return false;
  }
  int status = pam_authenticate(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
  if (status == PAM_SUCCESS) {
    status = pam_acct_mgmt(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
  }
  pam_end(handle, status);
  // The copy of the password is wiped before its memory goes back.
  volatile char* secret = login.second.data();
  for (std::size_t at = 0; at < login.second.size(); ++at) {
    secret[at] = '\0';
  }
  return status == PAM_SUCCESS;
}

}  // namespace ppm2pcl::printer_app
