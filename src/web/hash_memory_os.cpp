// The password hashes' memory in huge pages, where the system gives them
// on request. libsodium maps 19 MiB for every argon2id hash and unmaps it
// after; faulting that in 4 KiB at a time costs about as much as the hash
// itself. The login checker's link passes libsodium's mmap() through here
// (ld --wrap=mmap); nothing else changes, and the memory goes back at each
// munmap() as before.
#include <sys/mman.h>
#include <sys/types.h>

#include <cstddef>

#include "accounts/password_hash.h"

extern "C" void* __real_mmap(void* address, std::size_t length, int protection, int flags, int fd, off_t offset);

extern "C" void* __wrap_mmap(void* address, std::size_t length, int protection, int flags, int fd, off_t offset) {
  if ((flags & MAP_ANONYMOUS) == 0 || length < fm::accounts::kHashMemoryBytes)
    return __real_mmap(address, length, protection, flags, fd, offset);
  // The pages are asked for first and faulted in after (libsodium asks for
  // them at once with MAP_POPULATE, which would fault them in small).
  void* mapped = __real_mmap(address, length, protection, flags & ~MAP_POPULATE, fd, offset);
  if (mapped == MAP_FAILED) return mapped;
  madvise(mapped, length, MADV_HUGEPAGE);  // a hint: without huge pages all is as before
#ifdef MADV_POPULATE_WRITE
  if ((flags & MAP_POPULATE) != 0) madvise(mapped, length, MADV_POPULATE_WRITE);
#endif
  return mapped;
}
