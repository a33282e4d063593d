#include "platform/posix/dropfile_access.h"

#include <windows.h>

#include <cerrno>

#include "base/run_time_error.h"
#include "base/windows/win32_text.h"

namespace fm {

int DropFileAccess(const std::string& path) {
  // Directories open too, to be told apart from what is missing.
  HANDLE handle = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ? ENOENT
                                                                                                         : EACCES;
  }
  int error = 0;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    error = kNotRegularFile;
  } else if (GetFileInformationByHandle(handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    error = EISDIR;
  }
  CloseHandle(handle);
  return error;
}

}  // namespace fm
