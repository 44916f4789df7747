// Stands for a library someone dropped into the folder the program starts
// in: loaded by anyone, it leaves a line in the file QUORVALE_PLANTED_MARK
// names.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

__attribute__((constructor)) static void LeaveMark(void) {
  const char* mark = getenv("QUORVALE_PLANTED_MARK");
  if (!mark) return;
  const int fd = open(mark, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  if (write(fd, "loaded\n", 7) != 7) {
  }
  close(fd);
}
