// A fresh working directory with an empty data directory below it, made
// the current directory for the life of the object.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fm::test {

// The current directory belongs to the whole process, so objects whose lives overlap must end in
// the reverse order of their creation, or a later one restores a directory already removed.
class TempDataDir {
 public:
  explicit TempDataDir(bool makeDataDir = true) {
    old_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "fm-game-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs the string's own writable
    // buffer.
    char* made = ::mkdtemp(pattern.data());
    if (made == nullptr) std::abort();
    dir_ = made;
    std::filesystem::current_path(dir_);
    if (makeDataDir) std::filesystem::create_directory("data");
  }
  TempDataDir(const TempDataDir&) = delete;
  TempDataDir& operator=(const TempDataDir&) = delete;
  ~TempDataDir() {
    std::error_code ignored;
    // Leaves the directory before deleting it. The error_code overloads keep the destructor from
    // throwing.
    std::filesystem::current_path(old_, ignored);
    std::filesystem::remove_all(dir_, ignored);
  }
  const std::filesystem::path& path() const { return dir_; }

 private:
  std::filesystem::path old_;
  std::filesystem::path dir_;
};

// A file that cannot be opened gives an empty vector, the same as an empty file.
inline std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace fm::test
