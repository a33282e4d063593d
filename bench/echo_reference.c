/* The limit for a door's cost per key: a program that waits for a key and
 * sends it back, reading and writing standard input and output as they
 * come, until the caller hangs up. */
#include <unistd.h>

int main(void) {
  char buffer[256];
  for (;;) {
    ssize_t n = read(0, buffer, sizeof buffer);
    if (n <= 0) return 0;
    if (write(1, buffer, (size_t)n) != n) return 1;
  }
}
