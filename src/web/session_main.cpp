// flintmarlin-web-session: what the web server runs for each visitor of
// the web front.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "web/session_os.h"
#include "web/web_session.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const fm::web::ParsedArguments parsed = fm::web::ParseSessionArguments(args);
  if (!parsed.settings) {
    std::fprintf(stderr, "flintmarlin-web-session: %s\n%s\n", parsed.error.c_str(), fm::web::kUsage.data());
    return 2;
  }
  return fm::web::RunVisitorCall(*parsed.settings);
}
