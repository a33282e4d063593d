#include "base/run_time_error.h"

#include <cerrno>
#include <cstring>

namespace fm {

void RunTimeError(int code) { throw ProgramEnd{code, true, {}, false, {}}; }

void RunTimeError(int code, std::string detail, bool dataFile) {
  // The file name stays empty here so that NamingFile can fill it in as the exception passes.
  throw ProgramEnd{code, true, std::move(detail), dataFile, {}};
}

void FileRunTimeError(int errnoValue, const std::string& path, bool dataFile) {
  // The file that failed is named here, innermost: a caller's NamingFile
  // (the data file a step was for) does not cover it.
  ProgramEnd end{RunTimeErrorFromErrno(errnoValue), true, path + ": " + FileErrorText(errnoValue), dataFile, path};
  end.errnoValue = errnoValue;
  throw end;
}

// Windows' C library has no errno for a quota: a full quota is ENOSPC there.
#ifdef EDQUOT
constexpr int kQuotaExceeded = EDQUOT;
#else
constexpr int kQuotaExceeded = ENOSPC;
#endif

bool DiskRefusesWrites(const ProgramEnd& end) {
  return end.runTimeError && (end.errnoValue == ENOSPC || end.errnoValue == kQuotaExceeded || end.errnoValue == EROFS);
}

std::string FileErrorText(int error) {
  switch (error) {
    case kShortTransfer:
      return "a read or write past the end";
    case kNotRegularFile:
      return "not a regular file (a FIFO, device or socket is not used)";
    case kSymbolicLink:
      return "a symbolic link, which the game does not follow";
    case kHardLinked:
      return "a file with another name elsewhere (a hard link), which the game does not write through";
    case kDamagedRecord:
      return "a record with a number beyond what the game can reach (flintmarlin-admin check names it)";
    default:
      return std::strerror(error);
  }
}

int RunTimeErrorFromErrno(int errnoValue) {
  switch (errnoValue) {
    case kShortTransfer:
    case kDamagedRecord:
      return kReadPastEnd;
    case kNotRegularFile:
    case kSymbolicLink:
    case kHardLinked:
      return kAccessDenied;
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EACCES:
    case EPERM:
    case EEXIST:
    case EISDIR:
    case EBUSY:
    case ETXTBSY:
      return kAccessDenied;
    case EBADF:
      return kFileNotOpen;
    case EROFS:
      return kDiskReadOnly;
    default:
      // ENOSPC, EIO, EDQUOT, EFBIG and the rest: the write did not happen.
      return kDiskWriteError;
  }
}

}  // namespace fm
