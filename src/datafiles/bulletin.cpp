// The top-ten bulletin, MARLNTOP.ANS: read by other software (the BBS shows
// it to callers), so its bytes are fixed exactly.
#include "datafiles/bulletin.h"

#include <string_view>

#include "base/counted_string.h"
#include "base/format.h"
#include "base/run_time_error.h"
#include "datafiles/datafiles.h"
#include "storage/atomic_file.h"

namespace fm {

namespace {

class Bytes {
 public:
  Bytes& Esc(std::string_view sequence) {
    out_ += '\x1b';
    out_ += sequence;
    return *this;
  }
  Bytes& Text(std::string_view text) {
    out_ += text;
    return *this;
  }
  Bytes& Code(unsigned char code) {
    out_ += static_cast<char>(code);
    return *this;
  }
  Bytes& Repeat(int count, unsigned char code) {
    out_.append(static_cast<std::size_t>(count), static_cast<char>(code));
    return *this;
  }
  Bytes& Blanks(int count) { return Repeat(count, ' '); }
  Bytes& CrLf() { return Text("\r\n"); }
  std::string& str() { return out_; }

 private:
  std::string out_;
};

void Header(Bytes& b, std::string_view title) {
  b.Esc("[7C").Esc("[0;1;30;47m ").Repeat(57, 0xDC).Text(" ").Esc("[40m").CrLf();

  b.Esc("[0;1m").Esc("[7C").Esc("[0;1;30;47m ").Code(0xDD).Esc("[0;1;34;47m").Repeat(55, 0xDB).Esc("[40m").Esc("[A").CrLf();
  b.Esc("[64C").Esc("[0;1;30;47m").Code(0xDE).Text(" ").Esc("[40m").CrLf();

  b.Esc("[0;1m").Esc("[7C").Esc("[0;1;30;47m ").Code(0xDD).Esc("[0;1;34;47m").Repeat(2, 0xDB).Text(" ");
  b.Esc("[0;1;47m").Code(0xDA).Repeat(43, 0xC4).Esc("[40m").Esc("[A").CrLf();
  b.Esc("[56C").Esc("[47m").Repeat(4, 0xC4).Esc("[0;30;47m").Code(0xBF).Text(" ").Esc("[0;1;34;47m").Repeat(2, 0xDB);
  b.Esc("[0;1;30;47m").Code(0xDE).Text(" ").Esc("[40m").CrLf();

  b.Esc("[0;1m").Esc("[7C").Esc("[0;1;30;47m ").Code(0xDD).Esc("[0;1;34;47m").Repeat(2, 0xDB).Text(" ");
  b.Esc("[0;1;47m").Code(0xB3).Blanks(12).Esc("[0;1;30;47m").Text(title.substr(0, 19)).Esc("[40m").Esc("[A").CrLf();
  b.Esc("[44C").Esc("[47m").Text(title.substr(19)).Esc("[0;30;47m").Code(0xB3).Text(" ");
  b.Esc("[0;1;34;44m").Esc("[0;1;34;44m").Text(" ").Esc("[0;1;34;47m").Code(0xDB);
  b.Esc("[0;1;30;47m").Code(0xDE).Text(" ").Esc("[40m").CrLf();

  b.Esc("[0;1m").Esc("[7C").Esc("[0;1;30;47m ").Code(0xDD).Esc("[0;1;34;47m").Repeat(2, 0xDB).Text(" ");
  b.Esc("[0;1;47m").Code(0xC0).Esc("[0;30;47m").Repeat(33, 0xC4).Esc("[40m").Esc("[A").CrLf();
  b.Esc("[46C").Esc("[47m").Repeat(14, 0xC4).Code(0xD9).Text(" ");
  b.Esc("[0;1;34;44m").Esc("[0;1;34;44m").Text(" ").Esc("[0;1;34;47m").Code(0xDB);
  b.Esc("[0;1;30;47m").Code(0xDE).Text(" ").Esc("[40m").CrLf();

  b.Esc("[0;1m").Esc("[7C").Esc("[0;1;30;47m ").Code(0xDD).Esc("[0;1;34;47m").Repeat(5, 0xDB);
  b.Esc("[0;1;34;44m").Repeat(39, 0xDC).Esc("[40m").Esc("[A").CrLf();
  b.Esc("[53C").Esc("[44m").Repeat(10, 0xDC).Esc("[0;1;34;47m").Code(0xDB);
  b.Esc("[0;1;30;47m").Code(0xDE).Text(" ").Esc("[40m").Esc("[0m").CrLf();
}

// The light grey cell at each side of a row of the table box.
void RowStart(Bytes& b) { b.Blanks(7).Esc("[47m").Text(" ").Esc("[40m"); }
void RowEnd(Bytes& b) { b.Esc("[47m").Text(" ").Esc("[40m"); }

void EdgeLine(Bytes& b, unsigned char halfBlock) {
  RowStart(b);
  for (int i = 0; i < 57; ++i) b.Esc("[0;1;30;47m").Code(halfBlock).Esc("[40m");
  RowEnd(b);
}

void SpacerLine(Bytes& b) {
  RowStart(b);
  b.Esc("[0;1;30;47m").Code(0xDD).Esc("[40m").Blanks(55).Esc("[0;1;30;47m").Code(0xDE).Esc("[40m");
  RowEnd(b);
  b.CrLf();
}

void EntryLine(Bytes& b, int rank, std::string_view name, SixByteReal score) {
  std::string_view colour = rank == 1 ? "[0;1;29m" : "[0;1;34m";
  RowStart(b);
  b.Esc("[0;1;30;47m").Code(0xDD).Esc("[40m");
  b.Blanks(rank < 10 ? 2 : 1);
  b.Esc("[0;1m").Text(std::to_string(rank)).Text(" ").Esc(colour);
  b.Text(name);
  if (name.size() < 29) b.Blanks(29 - static_cast<int>(name.size()));
  b.Esc("[0;1;33m").Blanks(3).Esc(colour);
  b.Text(PadLeft(PointsText(score), 16));
  b.Blanks(2).Esc("[0;1;30;47m").Code(0xDE).Esc("[40m");
  RowEnd(b);
  b.CrLf();
}

}  // namespace

std::string TopTenBulletinBytes(const HighScoreTable& table) {
  BulletinEntries entries;
  for (int i = 0; i < kHighScorePlaces; ++i) {
    entries[static_cast<std::size_t>(i)] = {Cut(table.Names[i], kPlayerNameCapacity), table.Scores[i]};
  }
  return RankedBulletinBytes(kTopTenBulletinTitle, entries);
}

std::string RankedBulletinBytes(std::string_view title, const BulletinEntries& entries) {
  Bytes b;
  Header(b, title);
  EdgeLine(b, 0xDC);
  b.CrLf();
  SpacerLine(b);
  for (std::size_t i = 0; i < entries.size(); ++i) EntryLine(b, static_cast<int>(i) + 1, entries[i].name, entries[i].score);
  SpacerLine(b);
  EdgeLine(b, 0xDF);
  b.Esc("[0m").Esc("[255D").CrLf();
  return std::move(b.str());
}

void WriteTopTenBulletin(const DataStore& store, const HighScoreTable& table) {
  // A BBS showing the bulletin while it is rewritten sees the old file or
  // the new one, never a part.
  const std::string path = InStoreFolder(store, kBulletinFileName);
  int error = WriteFileAtomically(path, TopTenBulletinBytes(table));
  if (error != 0) FileRunTimeError(error, ShownPath(store, path), false);
}

}  // namespace fm
