// The door's way of waiting for the node lock, handed to the data files
// (datafiles/node_lock.h): the caller is told "Waiting to access" once (not
// for the player file, nor for the rebuild of the high scores), and the
// wait for a node that holds the lock ends with the call: on a stop
// request, on the caller's hang-up, or after a minute with the caller told
// the game is busy. The log says what was not written. Once the caller has
// gone, the writes that end the call wait on through a hang-up: they are
// what a hang-up leaves to do.
#pragma once

#include "datafiles/node_lock.h"

namespace fm {

LockWaitPolicy& DoorLockWait();
// Hands the door's ways to a store: this policy, and the sysop's log lines
// into the door's log.
void UseDoorWays(DataStore& store);

// While one lives, a wait for the lock goes on when the caller has hung up
// (a stop and the minute still end it).
class LockWaitsOutlastTheCaller {
 public:
  LockWaitsOutlastTheCaller();
  ~LockWaitsOutlastTheCaller();
  LockWaitsOutlastTheCaller(const LockWaitsOutlastTheCaller&) = delete;
  LockWaitsOutlastTheCaller& operator=(const LockWaitsOutlastTheCaller&) = delete;

 private:
  bool before_;
};

}  // namespace fm
