// The drop-file parsers on arbitrary bytes: the first byte picks the format.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "door/dropfile_parse.h"

namespace {

void CheckTexts(const fm::DoorInfo& info) {
  for (const std::string* text : {&info.UserName, &info.Alias, &info.Location, &info.Phone})
    if (text->size() > 255) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t format = data[0] % 8;
  std::string_view content(reinterpret_cast<const char*>(data + 1), size - 1);
  fm::DoorInfo info;
  switch (format) {
    case 0: fm::ParseDoorSys(content, info); break;
    case 1: fm::ParseDorinfoDef(content, info); break;
    case 2: fm::ParseCallinfoBbs(content, info); break;
    case 3: fm::ParseSfdoorsDat(content, info); break;
    case 4: fm::ParseChainTxt(content, info); break;
    case 5: fm::ParseTribbsSys(content, info); break;
    case 6: {
      fm::Door32Line line;
      fm::ParseDoor32Sys(content, info, line);
      break;
    }
    default: {
      std::array<std::uint8_t, fm::kPcboardRecordSize> pcboard{};
      std::array<std::uint8_t, fm::kUsersRecordSize> user{};
      std::size_t first = content.size() < pcboard.size() ? content.size() : pcboard.size();
      std::memcpy(pcboard.data(), content.data(), first);
      std::size_t second = content.size() - first < user.size() ? content.size() - first : user.size();
      std::memcpy(user.data(), content.data() + first, second);
      fm::PcboardUsersRecordNumber(pcboard);
      fm::ApplyPcboardRecords(pcboard, user, info);
      break;
    }
  }
  CheckTexts(info);
  return 0;
}
