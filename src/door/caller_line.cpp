// Line 3 of the configuration file names the caller's line, in any letter
// case: empty or STDIO, FD:n, TCP:host:port, a device path beginning with
// '/' (on Windows, a COM port), LOCAL; FD: and TCP: (and STDIO) may follow
// TELNET:. Any other text is taken as empty, so that an old file with free
// text there still works.
#include "door/caller_line.h"

#include <string>

#include "base/ascii.h"

namespace fm {

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (AsciiUpper(text[i]) != prefix[i]) return false;
  return true;
}

bool EqualsNoCase(std::string_view text, std::string_view word) {
  return text.size() == word.size() && StartsWithNoCase(text, word);
}

// A decimal number from 0 to `limit`, nothing else.
bool ReadCount(std::string_view text, long limit, long& value) {
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value <= limit;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// FD:n, TCP:host:port or STDIO (empty); false for anything else.
bool ReadNetworkedLine(std::string_view text, CallerLineSpec& spec) {
  if (text.empty() || EqualsNoCase(text, "STDIO")) {
    spec.kind = CallerLineSpec::Kind::Stdio;
    return true;
  }
  if (StartsWithNoCase(text, "FD:")) {
    long fd = 0;
    if (!ReadCount(text.substr(3), 1L << 30, fd)) return false;
    spec.kind = CallerLineSpec::Kind::Descriptor;
    spec.descriptor = static_cast<int>(fd);
    return true;
  }
  if (StartsWithNoCase(text, "TCP:")) {
    std::string_view rest = text.substr(4);
    std::size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos) return false;
    std::string_view host = rest.substr(0, colon);
    long port = 0;
    if (!ReadCount(rest.substr(colon + 1), 65535, port) || port == 0) return false;
    // An IPv6 address is written in brackets: TCP:[::1]:8888.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host.empty()) return false;
    spec.kind = CallerLineSpec::Kind::Tcp;
    spec.host = std::string(host);
    spec.port = static_cast<int>(port);
    return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> WindowsComPortName(std::string_view text) {
  if (text.starts_with("\\\\.\\")) {
    text.remove_prefix(4);
  } else if (text.ends_with(':')) {
    text.remove_suffix(1);
  }
  if (!StartsWithNoCase(text, "COM")) return std::nullopt;
  const std::string_view digits = text.substr(3);
  long number = 0;
  if (!ReadCount(digits, 256, number) || number == 0 || digits.front() == '0') return std::nullopt;
  return "COM" + std::string(digits);
}

CallerLineSpec CallerLineFromConfig(std::string_view line3, HostSystem host) {
  while (!line3.empty() && IsBlank(line3.front())) line3.remove_prefix(1);
  while (!line3.empty() && (IsBlank(line3.back()) || line3.back() == '\r')) line3.remove_suffix(1);

  CallerLineSpec spec;  // standard input and output
  if (EqualsNoCase(line3, "LOCAL")) {
    spec.kind = CallerLineSpec::Kind::None;
    return spec;
  }
  if (!line3.empty() && line3.front() == '/') {
    spec.kind = CallerLineSpec::Kind::SerialDevice;
    spec.path = std::string(line3);
    return spec;
  }
  if (host == HostSystem::Windows) {
    if (std::optional<std::string> port = WindowsComPortName(line3)) {
      spec.kind = CallerLineSpec::Kind::SerialDevice;
      spec.path = *port;
      return spec;
    }
  }
  if (StartsWithNoCase(line3, "TELNET:")) {
    CallerLineSpec telnet;
    if (ReadNetworkedLine(line3.substr(7), telnet)) {
      telnet.telnet = true;
      return telnet;
    }
    return spec;
  }
  CallerLineSpec networked;
  if (ReadNetworkedLine(line3, networked)) return networked;
  return spec;
}

}  // namespace fm
