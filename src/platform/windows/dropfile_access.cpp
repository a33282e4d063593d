#include "platform/posix/dropfile_access.h"

#include <windows.h>

#include "base/windows/win32_text.h"

namespace fm {

// A drop file the BBS marked read-only opens for reading only.
bool OpensForReadingAndWriting(const std::string& path) {
  HANDLE handle = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool file = GetFileType(handle) == FILE_TYPE_DISK;
  CloseHandle(handle);
  return file;
}

}  // namespace fm
