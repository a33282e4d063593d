// What a byte costs on its way to and from the caller: a screen of bytes
// sent through ComSendByte and flushed to a fake line, and a caller's
// typing taken in through ComCharReady and ComReadByte. Reports bytes per
// second.
//
// With --once=N the program instead sends N bytes and takes in N bytes
// once and exits, for counting instructions under callgrind: the cost of a
// byte is the difference of two runs divided by the difference of their N.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "door/com.h"
#include "door/session.h"
#include "platform/fake/fake_platform.h"

namespace {

constexpr int kScreenBytes = 2000;  // about an ANSI screen

struct OpenLine {
  fm::FakePlatform platform;
  fm::DoorSession session{platform};
  OpenLine() {
    fm::SetPlatform(&platform);
    fm::SetSession(&session);
    platform.ConnectLine();
    fm::ComOpen(1);
  }
  ~OpenLine() {
    fm::ComClose();
    fm::SetSession(nullptr);
    fm::SetPlatform(nullptr);
  }
  void Send(int bytes) {
    for (int i = 0; i < bytes; ++i) fm::ComSendByte(static_cast<std::uint8_t>('A' + i % 26));
    platform.Flush();
    platform.line.sent.clear();
  }
  int Receive(int bytes) {
    platform.line.Send(std::string(static_cast<std::size_t>(bytes), 'k'));
    int got = 0;
    while (fm::ComCharReady()) got += fm::ComReadByte();
    return got;
  }
};

void SendScreen(benchmark::State& state) {
  OpenLine line;
  for (auto _ : state) line.Send(kScreenBytes);
  state.SetBytesProcessed(state.iterations() * kScreenBytes);
}
BENCHMARK(SendScreen);

void ReceiveTyping(benchmark::State& state) {
  OpenLine line;
  // Under the ring's 1,023 bytes, so that nothing is dropped.
  constexpr int kBytes = 1000;
  for (auto _ : state) benchmark::DoNotOptimize(line.Receive(kBytes));
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(ReceiveTyping);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strncmp(argv[1], "--once=", 7) == 0) {
    const int bytes = std::atoi(argv[1] + 7);
    OpenLine line;
    line.Send(bytes);
    for (int left = bytes; left > 0; left -= 1000) line.Receive(left < 1000 ? left : 1000);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
