/* The limit for a door's start-up: a static C program that does only what
 * the door must do to show its title. It reads each file named on its
 * command line whole (the configuration, the drop file, the data files),
 * writes the bytes of the file given first (the title as the door sends
 * it) to standard output in one write, and waits for the caller to hang
 * up (end of file on standard input).
 *   startup_reference TITLE FILE... */
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

static char buffer[1 << 16];

static size_t ReadWhole(const char* path, char* into, size_t room) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  size_t total = 0;
  for (;;) {
    ssize_t n = read(fd, room ? into + total : buffer, room ? room - total : sizeof buffer);
    if (n <= 0) break;
    total += (size_t)n;
    if (room && total == room) break;
  }
  close(fd);
  return total;
}

int main(int argc, char** argv) {
  static char title[1 << 16];
  if (argc < 2) return 2;
  size_t length = ReadWhole(argv[1], title, sizeof title);
  for (int i = 2; i < argc; ++i) ReadWhole(argv[i], NULL, 0);
  if (write(1, title, length) != (ssize_t)length) return 1;
  while (read(0, buffer, sizeof buffer) > 0) {
  }
  return 0;
}
