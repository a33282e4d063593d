// The door's way of waiting for the node lock, handed to the data files
// (datafiles/node_lock.h): the caller is told "Waiting to access" once (not
// for the player file, nor for the rebuild of the high scores), and the
// wait for a node that holds the lock ends with the call: on a stop
// request, on the caller's hang-up, or after a minute with the caller told
// the game is busy. The log says what was not written.
#pragma once

#include "datafiles/node_lock.h"

namespace fm {

LockWaitPolicy& DoorLockWait();
// Hands the door's policy to a store.
void UseDoorLockWait(DataStore& store);

}  // namespace fm
