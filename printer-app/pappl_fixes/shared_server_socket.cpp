// PAPPL 1.3.1's main loop puts the server's local socket, and looks for it from each
// sub-command, where _papplMainloopGetServerPath says: /run/NAME.sock for root, in $SNAP_COMMON
// where that is set, and NAME<uid>.sock in $TMPDIR for any other user (1.4.9 the same). So no
// sub-command but add and server could reach a server on another socket, since the -o options
// of the others are a job's. PAPPL calls that function through the dynamic linker, so the
// program's own definition stands in for it: where PPM2PCL_PRINTER_APP_SOCKET names an absolute
// path, that is the socket of the server and of every sub-command; otherwise PAPPL's.
// PAPPL 1.3.1 and 1.4.9 have the fault; no release mends it yet. Drop it once PAPPL's main loop
// takes the socket's path from its caller.
#include <dlfcn.h>
#include <sys/types.h>

#include <cstdlib>
#include <cstring>

extern "C" char* _papplMainloopGetServerPath(const char* base_name, uid_t uid, char* buffer,
                                             size_t bufsize) {
  const char* chosen = std::getenv("PPM2PCL_PRINTER_APP_SOCKET");
  if (chosen != nullptr && chosen[0] == '/' && std::strlen(chosen) < bufsize) {
    std::strcpy(buffer, chosen);
    return buffer;
  }
  using ServerPath = char* (*)(const char*, uid_t, char*, size_t);
  static const auto pappls =
      reinterpret_cast<ServerPath>(dlsym(RTLD_NEXT, "_papplMainloopGetServerPath"));
  if (pappls == nullptr) {
    if (bufsize > 0) {
      buffer[0] = '\0';
    }
    return buffer;
  }
  return pappls(base_name, uid, buffer, bufsize);
}
