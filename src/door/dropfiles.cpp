// Placeholder until the drop-file readers land.
#include "door/dropfiles.h"

namespace fm {

void ReadDoorSys() {}
void ReadPcboardSys() {}
void ReadSfdoorsDat() {}
void ReadDorinfoDef() {}
void ReadCallinfoBbs() {}
void ReadTribbsSys() {}
void ReadChainTxt() {}
void ReadDoor32Sys() {}

}  // namespace fm
