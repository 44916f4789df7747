/*
 * Blocks the caller while the named environment variable points to a FIFO, until its writers close
 * it; otherwise returns at once.
 */
#include "base/TestGate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

void WaitAtTestGate(const char* variable) {
  const char* gate = std::getenv(variable);
  struct stat st {};
  if (!gate || stat(gate, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
  const int fd = open(gate, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char byte;
  while (read(fd, &byte, 1) > 0) {
  }
  close(fd);
}
