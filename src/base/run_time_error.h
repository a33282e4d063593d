// The ways the program ends, as values every layer can throw and the entry
// of each program (the door, the sysop's tool) catches: the exit code, and
// for a run-time error what is known of the file it happened on.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace fm {

// Thrown to end the program; the entry catches it, ends in its own way
// (the door runs DoorExit once) and exits with exitCode. A run-time error
// also names its number to the sysop.
struct ProgramEnd {
  ProgramEnd(int exitCode_ = 0, bool runTimeError_ = false, std::string detail_ = {}, bool dataFile_ = false,
             std::string file_ = {})
      : exitCode(exitCode_),
        runTimeError(runTimeError_),
        detail(std::move(detail_)),
        dataFile(dataFile_),
        file(std::move(file_)) {}

  int exitCode = 0;
  bool runTimeError = false;
  // For a run-time error on a file: the file and what is wrong with it.
  std::string detail;
  bool dataFile = false;  // the file is one of the game's data files
  // The file the failed step worked on, as the sysop knows it (the game's
  // name of a data file, else a path); empty when none was named. Given
  // by the step's caller with NamingFile.
  std::string file;
  // The errno of the failed system call, for a run-time error on a file
  // (0 otherwise).
  int errnoValue = 0;
};

// A run-time error of a disk that takes no more writes: full, over its
// quota or read-only. The game goes on without saving after one.
bool DiskRefusesWrites(const ProgramEnd& end);

// DOS run-time error numbers used for I/O failures.
enum RunTimeErrorCode : int {
  kFileNotFound = 2,
  kPathNotFound = 3,
  kAccessDenied = 5,
  kReadPastEnd = 100,
  kDiskWriteError = 101,
  kFileNotOpen = 103,
  kDiskReadOnly = 150,
  kFloatingPointOverflow = 205,
};
// Failures of a file operation beside the errno values (all below 0): a
// read or write that moved fewer bytes than asked (end of file); a name
// that is there but no regular file (a FIFO, a device, a socket: opening
// or reading it could block); a name that is a symbolic link (links in the
// data directory are never followed: whoever can write there could point
// one at any file).
constexpr int kShortTransfer = -1;
constexpr int kNotRegularFile = -2;
constexpr int kSymbolicLink = -3;
// A data file with another name elsewhere (a hard link): writing it would
// write that other file too, so it is refused as a symbolic link is.
constexpr int kHardLinked = -4;
// A record holding a number beyond what the game can reach (damage).
constexpr int kDamagedRecord = -5;
// What went wrong, for the sysop: the system's text for an errno, or ours
// for the codes above.
std::string FileErrorText(int error);

[[noreturn]] void RunTimeError(int code);
// A run-time error that names the file and what is wrong with it ("data/Stats.Dat:
// 100 bytes, a settings record is 1,263").
[[noreturn]] void RunTimeError(int code, std::string detail, bool dataFile);
// The run-time error of a failed system call on the file at `path`.
[[noreturn]] void FileRunTimeError(int errnoValue, const std::string& path, bool dataFile);
// The DOS number for a failed system call's errno.
int RunTimeErrorFromErrno(int errnoValue);

// Runs `step`; a program end from it that names no file yet names `file`.
// The innermost naming wins, as the file the failing step was on.
template <class Step>
decltype(auto) NamingFile(std::string_view file, Step&& step) {
  try {
    return std::forward<Step>(step)();
  } catch (ProgramEnd& end) {
    if (end.file.empty()) end.file = std::string(file);
    throw;
  }
}

}  // namespace fm
