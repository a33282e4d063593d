// The drop-file readers: each reads its file from DoorInfo's DropFileDir
// into DoorInfo, and reports its own fatal errors.
#pragma once

namespace fm {

void ReadDoorSys();      // GAP: DOOR.SYS
void ReadPcboardSys();   // PCB: PCBOARD.SYS with USERS
void ReadSfdoorsDat();   // SF: SFDOORS.DAT
void ReadDorinfoDef();   // RBBS: DORINFO1.DEF
void ReadCallinfoBbs();  // WC: CALLINFO.BBS
void ReadTribbsSys();    // TRIBBS: TRIBBS.SYS
void ReadChainTxt();     // WWIV: CHAIN.TXT
void ReadDoor32Sys();    // DOOR32: DOOR32.SYS

}  // namespace fm
