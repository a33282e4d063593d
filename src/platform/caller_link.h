// The caller's end of the call over a Line: the queue of bytes to send,
// the caller's XON/XOFF hold on it, the received bytes waiting for the
// program, the carrier, and the line's speed, format and modem signals as
// last given to it.
//
// Sending is buffered: Queue appends, and Flush hands the queue to the line
// in one Write (the platform flushes before every wait). While the caller
// holds output with XOFF the queue stays; Flush first takes in what has
// arrived, so an XOFF that is already on the line holds the queue too.
//
// Receiving: TakeIn reads what has arrived; while the link is open each
// byte is either a flow-control byte (XOFF holds output, XON or any other
// byte ends the hold, the two never reach the program) or goes into the
// receive ring. While it is closed the bytes wait in a staging buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace fm {

class Line;

class CallerLink {
 public:
  static constexpr std::size_t kSendCapacity = 4096;
  // The ring holds one byte less, so that a full ring does not look empty.
  static constexpr std::size_t kRingSize = 1024;
  static constexpr std::size_t kLineChunk = 1024;
  static constexpr std::uint8_t kXon = 17, kXoff = 19;

  // The clock that dates a hold: seconds of the platform's steady clock.
  explicit CallerLink(std::function<long()> secondsNow) : secondsNow_(std::move(secondsNow)) {}

  // The caller's line; null when nobody is connected. Attaching starts the
  // line afresh: nothing queued or staged, no hold, carrier as the line says.
  void Attach(Line* line);
  Line* line() const { return line_; }

  // Open: received bytes go to the program, from an empty ring and with no
  // hold. DTR and RTS come up. Closing sends what is queued and drops RTS;
  // DTR stays up, so that the modem keeps the call for the BBS.
  void Open();
  void Close();
  bool IsOpen() const { return open_; }

  // The line's speed (0: not set) and format, given to the line only when
  // they differ from what it was last given.
  void SetLineFormat(long bitsPerSecond, int dataBits, int parity, int stopBits);
  // DTR and RTS up, given to the line only when that is a change.
  void RaiseModemControl() { ApplyModemControl(true, true); }

  // A line is attached, has not failed a write, and says the carrier is up.
  bool CarrierUp() const;
  bool ClearToSend() const;

  // The caller holds output with XOFF, since the given second (see above).
  bool Held() const { return held_; }
  long HeldSince() const { return heldSince_; }

  bool SendQueueFull() const { return sendCount_ >= kSendCapacity; }
  std::size_t SendQueued() const { return sendCount_; }
  // Appends a byte to the queue; lost when the queue is full or nobody is
  // left on the line.
  void Queue(std::uint8_t byte);
  // Appends as many of the bytes as the queue has room for; gives how many
  // (none when nobody is left on the line).
  std::size_t QueueSome(const std::uint8_t* bytes, std::size_t count);
  // Sends the queue, unless the caller holds it; with the carrier gone the
  // queue is thrown away.
  void Flush();

  // Takes in what has arrived on the line; called whenever the program
  // waits or looks for input. A read that leaves room in its buffer has
  // emptied the line, so the line is read again only after the platform's
  // poll() has said that something came (NoteLineReadable); a line that
  // cannot be polled is read every time.
  void TakeIn();
  void NoteLineReadable() { lineReadable_ = true; }
  // A received byte waits (taking in first when none does).
  bool ByteWaiting();
  // The next received byte, 255 when none waits.
  std::uint8_t ReadByte();

 private:
  void ApplyModemControl(bool dtr, bool rts);
  void SetHeld(bool held);
  void Receive(std::uint8_t byte);

  std::function<long()> secondsNow_;
  Line* line_ = nullptr;
  bool open_ = false;
  bool writeFailed_ = false;

  struct LineFormat {
    long bitsPerSecond = 0;
    int dataBits = 0, parity = 0, stopBits = 0;
    bool operator==(const LineFormat&) const = default;
  };
  bool formatGiven_ = false;
  LineFormat format_;
  int modemControlGiven_ = -1;  // DTR | RTS << 1 as last given to the line

  bool held_ = false;
  long heldSince_ = 0;

  bool lineReadable_ = true;
  std::uint8_t staging_[kLineChunk] = {};
  std::size_t stagingPos_ = 0, stagingLength_ = 0;
  std::uint8_t ring_[kRingSize] = {};
  std::size_t ringHead_ = 0, ringTail_ = 0;

  std::uint8_t send_[kSendCapacity] = {};
  std::size_t sendCount_ = 0;
};

}  // namespace fm
