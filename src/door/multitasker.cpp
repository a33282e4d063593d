#include "door/multitasker.h"

#include <array>

#include "platform/platform.h"

namespace fm {

namespace {

int kind = 0;

using Test = bool (*)(const MultitaskerProbes&);
using Release = void (*)();

bool DesqviewAnswers(const MultitaskerProbes& p) { return p.desqviewAl != 0xFF; }
bool WindowsEnhancedAnswers(const MultitaskerProbes& p) { return p.windowsAl >= 3 && p.windowsAl != 0x80; }
bool Os2Version20Answers(const MultitaskerProbes& p) { return p.dosMajor >= 20 && p.dosMinor < 10; }
bool Os2Version21Answers(const MultitaskerProbes& p) { return p.dosMajor >= 20 && p.dosMinor >= 10; }

// Under DOS each kind has its own way to give the slice away (interrupt 15h
// 101Ah/1000h/1025h for DESQview, interrupt 2Fh 1680h for Windows and
// OS/2 2.0, HLT with the bytes 35h CAh for OS/2 2.1). Here the platform
// yields the processor for all of them.
void YieldSlice() { ThePlatform().ReleaseTimeSlice(); }
void NoRelease() {}

// Indexed by the kind; kind 0 has no test.
constexpr std::array<Test, 5> kTests = {nullptr, DesqviewAnswers, WindowsEnhancedAnswers, Os2Version20Answers,
                                        Os2Version21Answers};
constexpr std::array<Release, 5> kReleases = {NoRelease, YieldSlice, YieldSlice, YieldSlice, YieldSlice};

}  // namespace

int MultitaskerDetect(const MultitaskerProbes& probes) {
  kind = 0;
  for (int k = 1; k < static_cast<int>(kTests.size()); ++k) {
    if (kTests[k](probes)) {
      kind = k;
      break;
    }
  }
  return kind;
}

// No DOS answers on this system, so the detection finds nothing.
int MultitaskerDetect() { return MultitaskerDetect(MultitaskerProbes{}); }

void MultitaskerRelease() { kReleases[kind](); }

int MultitaskerKind() { return kind; }

void ResetMultitasker() { kind = 0; }

}  // namespace fm
