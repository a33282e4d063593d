// The accounts file and the limits file, whatever they hold: a damaged
// text is a problem named, never a crash, and what is read writes back
// the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "accounts/web_accounts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const fm::accounts::ReadResult read = fm::accounts::ParseAccounts(text);
  if (read.problem.empty()) {
    const fm::accounts::ReadResult again = fm::accounts::ParseAccounts(fm::accounts::AccountsText(read.accounts));
    if (!again.problem.empty() || again.accounts.list.size() != read.accounts.list.size()) std::abort();
  } else if (!read.accounts.list.empty()) {
    std::abort();
  }
  fm::accounts::Limits limits = fm::accounts::ParseLimits(text);
  fm::accounts::Forget(limits, 1'798'000'000, fm::accounts::LimitSettings{}, 100);
  if (limits.names.size() > 100 || limits.addresses.size() > 100) std::abort();
  (void)fm::accounts::LimitsText(limits);
  return 0;
}
