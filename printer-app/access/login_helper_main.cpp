// ppm2pcl-printer-app-login: the printer application's login helper (login_helper.h). systemd
// starts it for each connection to its socket, with the connection as standard input.
#include <unistd.h>

#include "access/login_helper.h"

int main() {
  ppm2pcl::printer_app::answer_login_question(STDIN_FILENO);
  return 0;
}
