/*
 * Checks a document's password, writes it as a quoted Ghostscript argument and reads Ghostscript's
 * messages for news of encryption. write_password_arguments does no checking of its own, so a
 * password has to pass password_refusal first. The file it writes stays on disk for the run that
 * reads it.
 */
#include "render/ghostscript_secret.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ppm2pcl {

std::optional<std::string> password_refusal(std::string_view password) {
  if (password.size() > longest_document_password) {
    return "the document-password has " + std::to_string(password.size()) +
           " octets, more than the " + std::to_string(longest_document_password) + " it may have";
  }
  for (const char octet : password) {
    // The cast lets octets from 0x80 up pass, which a signed char would make negative.
    if (static_cast<unsigned char>(octet) < 0x20 || octet == 0x7f) {
      return std::string(
          "the document-password holds a control character, which Ghostscript "
          "cannot take");
    }
  }
  if (!password.empty() && password.back() == '\\') {
    return std::string("the document-password ends in a backslash, which Ghostscript cannot take");
  }
  return std::nullopt;
}

std::optional<std::string> write_password_arguments(const std::string& folder,
                                                    std::string_view password,
                                                    std::string* problem) {
  const std::string path = folder + "/password-arguments";
  // Quoted, so that spaces stay in the password; within quotes Ghostscript takes \" as a
  // quote and every other character as it stands.
  std::string argument = "\"-sPDFPassword=";
  // The password a"b becomes the line "-sPDFPassword=a\"b", outer quotes included.
  for (const char octet : password) {
    if (octet == '"') {
      argument += '\\';
    }
    argument += octet;
  }
  argument += "\"\n";
  // O_EXCL makes a second call for the same folder fail instead of writing over the first file.
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (file < 0) {
    *problem = "cannot make the file of the document's password: " + std::string(strerror(errno));
    return std::nullopt;
  }
  std::size_t written = 0;
  while (written < argument.size()) {
    const ssize_t count = write(file, argument.data() + written, argument.size() - written);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      *problem =
          "cannot write the file of the document's password: " + std::string(strerror(errno));
      // The message is built before close and unlink, which may change errno; the unlink takes a
      // partly written password off the disk.
      close(file);
      unlink(path.c_str());
      return std::nullopt;
    }
    written += static_cast<std::size_t>(count);
  }
  // The password leaves nothing behind in this process's memory but the caller's copy.
  explicit_bzero(argument.data(), argument.size());
  close(file);
  return path;
}

// Looks for pieces of Ghostscript's own wording, case included, anywhere in the line, so it
// depends on those messages staying as they are.
EncryptionNews encryption_news(std::string_view line) {
  if (line.find("requires a password") != std::string_view::npos) {
    return EncryptionNews::password_needed;
  }
  if (line.find("Password did not work") != std::string_view::npos) {
    return EncryptionNews::password_wrong;
  }
  return EncryptionNews::none;
}

}  // namespace ppm2pcl
