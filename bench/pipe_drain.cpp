// Reads standard input to its end and throws it away, as a reader that does nothing else:
//   cat FILE | pipe_drain
// It asks for the same 1 MiB pipe that ppm2pcl asks for, so that the two read the same pipe.
// bench/pipelines times it as the cost of the pipe alone.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

int main() {
  constexpr int pipe_size = 1 << 20;
  fcntl(STDIN_FILENO, F_SETPIPE_SZ, pipe_size);
  std::vector<char> buffer(std::size_t{2} << 20);
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, buffer.data(), buffer.size());
    if (got == 0) {
      return 0;
    }
    if (got < 0 && errno != EINTR) {
      std::perror("pipe_drain");
      return 1;
    }
  }
}
