/* A preload for the end-to-end tests: getrandom() gives bytes made from
 * the number in FM_TEST_RANDOM_SEED, so that the real program rolls the
 * same dice on every machine. Each call gets the same bytes (the seed's
 * stream from its start). Without the variable the system's call is made. */
#define _GNU_SOURCE
#include <stdint.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

ssize_t getrandom(void* buffer, size_t length, unsigned int flags) {
  const char* seedText = getenv("FM_TEST_RANDOM_SEED");
  if (!seedText || !*seedText) return (ssize_t)syscall(SYS_getrandom, buffer, length, flags);
  uint64_t state = (uint64_t)strtoull(seedText, NULL, 10);
  unsigned char* out = (unsigned char*)buffer;
  for (size_t at = 0; at < length; ++at) {
    if (at % 8 == 0) {
      /* splitmix64 */
      state += 0x9E3779B97F4A7C15ull;
    }
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    out[at] = (unsigned char)(z >> (8 * (at % 8)));
  }
  return (ssize_t)length;
}
