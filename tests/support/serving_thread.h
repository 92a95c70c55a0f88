// The thread of a server of the tests' own (a socket printer, an SNMP agent) that serves one
// socket until it is stopped: it waits in poll() for the socket or for a byte on a pipe of its
// own, which stopping writes.
#pragma once

#include <thread>

namespace ppm2pcl::testing {

// Waits until `socket` can be read, or the pipe end `wake` is written to; false for the second
// (the thread is to end) and where poll fails.
bool wait_for_socket(int socket, int wake);

// Wakes the thread through the pipe `wake`, waits for it to end, and closes the pipe and
// `socket` (each where it is open: not -1).
void stop_serving(std::thread& thread, const int (&wake)[2], int socket);

}  // namespace ppm2pcl::testing
