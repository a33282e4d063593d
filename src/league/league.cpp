#include "league/league.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "storage/file_maintenance.h"
#include "storage/files.h"
#include "storage/folders.h"
#include "league/keys.h"
#include "league/league_hub.h"
#include "league/league_import.h"
#include "league/league_snapshot.h"
#include "league/league_state.h"

namespace fm::league {

bool RunLeague(const LeagueConfig& config, const Moment& clock, const LogLine& log, RunReport& report,
               std::string& error) {
  report = RunReport{};
  if (!MakeFolder(kQuarantineFolder, error)) return false;
  FolderLock lock;
  if (int failed = lock.Take(kRunLockFile, kRunLockWaitMilliseconds); failed != 0) {
    error = std::string(kRunLockFile) + ": " +
            (failed == EWOULDBLOCK ? std::string("another league run held it for two minutes") : std::strerror(failed));
    return false;
  }
  SecretKey key;
  if (!LoadSecretKey(key, error)) return false;
  std::vector<std::string> arrived;
  if (int failed = ListFiles(config.inbound, arrived); failed == ENOENT) {
    error = config.inbound + ": the inbound folder does not exist";
    return false;
  } else if (failed != 0) {
    error = config.inbound + ": the inbound folder cannot be listed (" + std::strerror(failed) + ")";
    return false;
  }
  if (!MakeFolder(config.outbound, error)) return false;
  if (config.role == Role::Hub && !MakeFolder(kBoardsFolder, error)) return false;
  State state;
  if (!LoadState(state, error)) return false;
  Fresh fresh;
  Refusals refusals;
  ImportInbound(config, std::move(arrived), clock, log, state, report, fresh, refusals);
  const bool worked = config.role == Role::Hub ? HubWork(config, clock, log, key, state, report, fresh, refusals, error)
                                               : MemberExport(config, clock, key, state, report, error);
  const bool saved = SaveState(state, error);
  return worked && saved;
}

}  // namespace fm::league
