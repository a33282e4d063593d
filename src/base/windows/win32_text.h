// UTF-8 names and texts to the Win32 API's UTF-16 and back.
#pragma once

#include <string>
#include <string_view>

namespace fm {

std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);
// The text of a Win32 error code (GetLastError, WSAGetLastError).
std::string Win32ErrorText(unsigned long code);

}  // namespace fm
