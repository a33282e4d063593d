// Any bytes as an arrived league file: the reader gives a verdict without
// reading past the bytes, the texts it gives stay within their capacities
// and are printable, every player belongs to a board of the file, a
// notice holds no more lines than one may, and what it read encodes back
// to the very bytes that were signed (standings of major version 2, whose
// body another compressor may have packed, to what reads back the same).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "league/league_file.h"

namespace {

using namespace fm::league;

void Within(const std::string& text, std::size_t capacity) {
  if (text.size() > capacity) std::abort();
}

void Printable(const std::string& text) {
  if (!IsPrintable(text)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  LeagueFile file;
  std::string detail;
  if (ReadLeagueFile(bytes, file, detail) != Problem::None) return 0;
  const Header& h = file.header;
  Within(h.league, kLeagueIdCapacity);
  Within(h.sender, kAddressCapacity);
  Printable(h.sender);
  if (file.signedPart.size() + kSignatureBytes != size) std::abort();
  const bool same = h.minor <= kMinorVersion;
  if (h.kind == FileKind::Snapshot) {
    for (const PlayerLine& p : file.snapshot.players) {
      Within(p.name, kNameCapacity);
      Printable(p.name);
    }
    if (same && EncodeSnapshot(file.snapshot) != file.signedPart) std::abort();
  } else if (h.kind == FileKind::Notice) {
    if (file.notice.lines.size() > kNoticeLines) std::abort();
    for (const std::string& line : file.notice.lines) {
      Within(line, kNoticeLineCapacity);
      Printable(line);
    }
    if (same && EncodeNotice(file.notice) != file.signedPart) std::abort();
  } else {
    for (const LeaguePlayer& p : file.standings.players) {
      if (p.board >= file.standings.boards.size()) std::abort();
      Printable(p.player.name);
    }
    for (const BoardLine& b : file.standings.boards) Within(b.tag, kTagCapacity);
    if (!same) return 0;
    if (h.major == 1) {
      if (EncodeWholeStandings(file.standings) != file.signedPart) std::abort();
      return 0;
    }
    const std::string again = EncodeStandings(file.standings);
    LeagueFile reread;
    if (ReadLeagueFile(again + std::string(kSignatureBytes, 's'), reread, detail) != Problem::None) std::abort();
    if (EncodeStandings(reread.standings) != again) std::abort();
  }
  return 0;
}
