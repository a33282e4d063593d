// Time-slice release under a multitasker.
#pragma once

#include <cstdint>

namespace fm {

// What the machine answers to the detection tests. The start values are
// the answers of a machine without DOS, where no multitasker answers.
struct MultitaskerProbes {
  // AL after DOS function 2Bh with AL 01h, CX 4445h, DX 5351h.
  std::uint8_t desqviewAl = 0xFF;
  // AL after interrupt 2Fh with AX 1600h.
  std::uint8_t windowsAl = 0x00;
  // DOS function 30h.
  int dosMajor = 0;
  int dosMinor = 0;
};

// Tries the kinds 1 to 4 in turn on this machine's answers; gives the
// first that answers (0 for none) and keeps it.
int MultitaskerDetect();
int MultitaskerDetect(const MultitaskerProbes& probes);
void MultitaskerRelease();
int MultitaskerKind();
// Back to no multitasker found.
void ResetMultitasker();

}  // namespace fm
