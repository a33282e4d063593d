// A node's journal: a small file of entries, each made lasting (fsync)
// before the caller is shown what it holds. Entries are only appended; a
// journal whose entries are all applied is emptied again.
//
// Format, all numbers little-endian, one entry after another:
//   2 bytes  'F' 'J'
//   1 byte   kind (1 a turn, 2 a turn's resolution)
//   1 byte   0
//   4 bytes  sequence number, counted from 1 per journal
//   4 bytes  payload length (at most kJournalPayloadLimit)
//   N bytes  payload
//   4 bytes  CRC-32 of all the bytes above
// The reading stops at the first entry that is cut short or whose check
// fails: that is the entry being written when its writer was killed, and
// it was never shown to anyone.
//
// The owner holds a write lock (fcntl, on its open file) for as long as it
// runs, so a journal whose lock anybody can take was left by a process
// that is gone.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fm {

enum class JournalEntryKind : std::uint8_t { Turn = 1, Resolved = 2 };

struct JournalEntry {
  JournalEntryKind kind = JournalEntryKind::Turn;
  std::uint32_t sequence = 0;
  std::vector<std::uint8_t> payload;
  bool operator==(const JournalEntry&) const = default;
};

constexpr std::size_t kJournalPayloadLimit = 4096;
constexpr std::size_t kJournalEntryOverhead = 16;
// Whatever a journal holds, it is never read beyond this.
constexpr std::size_t kJournalFileLimit = 1 << 20;
constexpr const char* kJournalSuffix = ".jnl";

[[nodiscard]] std::vector<std::uint8_t> EncodeJournalEntry(const JournalEntry& entry);

struct JournalContents {
  std::vector<JournalEntry> entries;
  // The bytes behind the last whole entry: a torn or damaged tail.
  std::size_t tornBytes = 0;
};
// Never fails: damage ends the entries read.
[[nodiscard]] JournalContents DecodeJournal(std::span<const std::uint8_t> bytes);

class JournalFile {
 public:
  JournalFile() = default;
  JournalFile(const JournalFile&) = delete;
  JournalFile& operator=(const JournalFile&) = delete;
  ~JournalFile() { Close(); }

  // Makes the journal at `path`, empty and held by this process, appearing
  // only once it is held. 0 or errno.
  [[nodiscard]] int Create(const std::string& path);
  // Opens another process's journal and takes its lock: `gone` tells
  // whether its writer is gone (the lock was free; the file is held now),
  // else the file is closed again. 0 or errno.
  [[nodiscard]] int OpenIfAbandoned(const std::string& path, bool& gone);
  // Opens a journal without its lock, whoever holds it.
  [[nodiscard]] int OpenUnlocked(const std::string& path);

  [[nodiscard]] bool IsOpen() const { return fd_ >= 0; }
  [[nodiscard]] const std::string& path() const { return path_; }

  // Writes the entry behind the whole entries and makes it lasting before
  // it returns. 0 or errno; on a failure the entry does not count (a
  // part written is cut off again where possible).
  [[nodiscard]] int Append(const JournalEntry& entry);
  [[nodiscard]] int Read(JournalContents& contents);
  // Everything applied: the journal emptied, lastingly.
  [[nodiscard]] int Clear();
  // Deletes the file and lets it go.
  [[nodiscard]] int Remove();
  // Lets the file go (and so its lock), keeping it.
  void Close();

 private:
  int fd_ = -1;
  std::string path_;
};

// The journals in `directory` (names ending in kJournalSuffix), sorted.
[[nodiscard]] std::vector<std::string> JournalFilesIn(const std::string& directory);

}  // namespace fm
