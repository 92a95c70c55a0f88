/*
 * Pairs a poll on a socket and a pipe with the shutdown that writes to that pipe, so a blocked
 * thread can be ended.
 */
#include "support/serving_thread.h"

#include <poll.h>
#include <unistd.h>

namespace ppm2pcl::testing {

bool wait_for_socket(int socket, int wake) {
  pollfd watched[2] = {{socket, POLLIN, 0}, {wake, POLLIN, 0}};
  // The pipe outranks the socket: with both readable this is false, so pending requests cannot
  // delay stopping.
  return poll(watched, 2, -1) >= 0 && (watched[1].revents & POLLIN) == 0;
}

void stop_serving(std::thread& thread, const int (&wake)[2], int socket) {
  if (wake[1] >= 0) {
    [[maybe_unused]] const ssize_t woken = write(wake[1], "x", 1);
  }
  if (thread.joinable()) {
    thread.join();
  }
  // Closing comes after the join, since the thread may still be polling these descriptors.
  for (const int descriptor : {socket, wake[0], wake[1]}) {
    if (descriptor >= 0) {
      close(descriptor);
    }
  }
}

}  // namespace ppm2pcl::testing
