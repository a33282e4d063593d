// The door's command-line options: words beginning with "--" anywhere after
// the configuration file's name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/output.h"

namespace fm {

struct DoorOptions {
  Charset charset = Charset::Auto;
  // The door's directory (its data/, bulletin and log), entered before
  // anything is read; empty: the directory the BBS started it in.
  std::string directory;
  bool operator==(const DoorOptions&) const = default;
};

// "auto", "cp437", "utf-8" (or "utf8"), in any letter case.
std::optional<Charset> CharsetFromName(std::string_view name);

// Takes the options out of args (args[0] the program, args[1] the
// configuration file) and gives the rest in their order. A word that is no
// option of the door, or an option with a bad value, gives the text of its
// fatal error in `error`.
std::vector<std::string> TakeDoorOptions(const std::vector<std::string>& args, DoorOptions& options,
                                         std::string& error);

}  // namespace fm
