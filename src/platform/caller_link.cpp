#include "platform/caller_link.h"

#include <algorithm>
#include <cstring>

#include "platform/line.h"

namespace fm {

void CallerLink::Attach(Line* line) {
  line_ = line;
  writeFailed_ = false;
  formatGiven_ = false;
  modemControlGiven_ = -1;
  held_ = false;
  stagingPos_ = stagingLength_ = 0;
  sendCount_ = 0;
  lineReadable_ = true;
}

void CallerLink::Open() {
  ringHead_ = ringTail_ = 0;
  SetHeld(false);
  RaiseModemControl();
  open_ = true;
}

void CallerLink::Close() {
  if (!open_) return;
  Flush();
  open_ = false;
  ApplyModemControl(true, false);
}

void CallerLink::SetLineFormat(long bitsPerSecond, int dataBits, int parity, int stopBits) {
  if (!line_) return;
  const LineFormat wanted{bitsPerSecond, dataBits, parity, stopBits};
  if (formatGiven_ && wanted == format_) return;
  formatGiven_ = true;
  format_ = wanted;
  line_->SetLineFormat(bitsPerSecond, dataBits, parity, stopBits);
}

void CallerLink::ApplyModemControl(bool dtr, bool rts) {
  if (!line_) return;
  const int wanted = (dtr ? 1 : 0) | (rts ? 2 : 0);
  if (wanted == modemControlGiven_) return;
  modemControlGiven_ = wanted;
  line_->SetModemControl(dtr, rts);
}

bool CallerLink::CarrierUp() const { return line_ != nullptr && !writeFailed_ && line_->CarrierDetect(); }

bool CallerLink::ClearToSend() const { return line_ != nullptr && line_->ClearToSend(); }

void CallerLink::SetHeld(bool held) {
  // The XOFF is the caller's last byte: the silence is counted from it.
  if (held && !held_) heldSince_ = secondsNow_();
  held_ = held;
}

void CallerLink::Queue(std::uint8_t byte) {
  if (line_ && !writeFailed_ && sendCount_ < kSendCapacity) send_[sendCount_++] = byte;
}

std::size_t CallerLink::QueueSome(const std::uint8_t* bytes, std::size_t count) {
  if (!line_ || writeFailed_) return 0;
  const std::size_t taken = std::min(count, kSendCapacity - sendCount_);
  std::memcpy(send_ + sendCount_, bytes, taken);
  sendCount_ += taken;
  return taken;
}

void CallerLink::Flush() {
  if (sendCount_ == 0) return;
  if (!line_) {
    sendCount_ = 0;
    return;
  }
  TakeIn();  // an XOFF that has arrived holds the queue
  if (!CarrierUp()) {
    sendCount_ = 0;
    return;
  }
  if (held_) return;
  const bool written = line_->Write(send_, sendCount_);
  sendCount_ = 0;
  if (!written) writeFailed_ = true;
}

void CallerLink::Receive(std::uint8_t byte) {
  if (byte == kXoff) {
    SetHeld(true);
    return;
  }
  SetHeld(false);
  if (byte == kXon) return;
  const std::size_t next = (ringHead_ + 1) % kRingSize;
  // With the ring full the new byte is dropped, not the waiting ones.
  if (next != ringTail_) {
    ring_[ringHead_] = byte;
    ringHead_ = next;
  }
}

void CallerLink::TakeIn() {
  if (!line_) return;
  // Bounded, so that a caller who floods the line cannot keep the program here.
  for (std::size_t taken = 0; taken < 4 * kLineChunk;) {
    if (stagingPos_ == stagingLength_) {
      if (!lineReadable_ && line_->PollFd() >= 0) return;
      stagingPos_ = 0;
      stagingLength_ = line_->Read(staging_, kLineChunk);
      if (stagingLength_ < kLineChunk) lineReadable_ = false;
      if (stagingLength_ == 0) return;
    }
    // Closed, the bytes wait in the staging buffer for the program.
    if (!open_) return;
    for (; stagingPos_ < stagingLength_; ++stagingPos_, ++taken) Receive(staging_[stagingPos_]);
  }
}

bool CallerLink::ByteWaiting() {
  // The program is looking: let what has arrived on the line in first.
  if (ringHead_ == ringTail_) TakeIn();
  return ringHead_ != ringTail_;
}

std::uint8_t CallerLink::ReadByte() {
  if (ringHead_ == ringTail_) return 255;
  const std::uint8_t byte = ring_[ringTail_];
  ringTail_ = (ringTail_ + 1) % kRingSize;
  return byte;
}

}  // namespace fm
