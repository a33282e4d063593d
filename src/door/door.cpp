#include "door/door.h"

#include <cerrno>

#include "door/chat.h"
#include "door/com.h"
#include "door/dropfiles.h"
#include "door/input.h"
#include "door/multitasker.h"
#include "door/output.h"
#include "door/startup.h"

namespace fm {

DoorInfo doorInfo;

void ResetDoorRuntime() {
  ResetCom();
  doorInfo = DoorInfo{};
  ResetDoorOutput();
  ResetDoorInput();
  ResetDoorChat();
  ResetDropFileLine();
  ResetMultitasker();
  ResetDoorStart();
}

void DoorEndProgram(int exitCode) { throw ProgramEnd{exitCode, false}; }

void RunTimeError(int code) { throw ProgramEnd{code, true}; }

int RunTimeErrorFromErrno(int errnoValue) {
  switch (errnoValue) {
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
