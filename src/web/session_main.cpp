// flintmarlin-web-session: what the web server runs for each visitor of
// the web front.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/version.h"
#include "web/session_os.h"
#include "web/web_session.h"


int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Given alone, --help and --version answer and end.
  if (args.size() == 1 && args[0] == "--help") {
    std::printf("%s\n\nRun by the web front's WebSocket server for each visitor it admitted: picks a\n"
                "free node of DIR, writes its configuration and DOOR32.SYS and runs the door\n"
                "(PATH, by default flintmarlin beside this program) with the visitor on\n"
                "standard I/O. With --check-logins, the one process beside the server that\n"
                "checks every visitor's name and password against DIR's web accounts.\n",
                fm::web::kUsage.data());
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::printf("flintmarlin-web-session %.*s\n", static_cast<int>(fm::ProgramVersion().size()), fm::ProgramVersion().data());
    return 0;
  }
  const fm::web::ParsedArguments parsed = fm::web::ParseSessionArguments(args);
  if (!parsed.settings) {
    std::fprintf(stderr, "flintmarlin-web-session: %s\n%s\n", parsed.error.c_str(), fm::web::kUsage.data());
    return 2;
  }
  return parsed.settings->checkLogins ? fm::web::RunLoginChecker(*parsed.settings)
                                      : fm::web::RunVisitorCall(*parsed.settings);
}
