#include "platform/telnet_line.h"

#include <cstring>
#include <vector>

namespace fm {

namespace {

constexpr std::uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250, kSe = 240;
constexpr std::uint8_t kBinary = 0, kEcho = 1, kSuppressGoAhead = 3;

// What this side does for the caller: echo (the door draws every character
// itself), no go-aheads, 8-bit data.
bool WeAccept(std::uint8_t option) { return option == kEcho || option == kSuppressGoAhead || option == kBinary; }
// What the caller may do: no go-aheads, 8-bit data.
bool TheyMayDo(std::uint8_t option) { return option == kSuppressGoAhead || option == kBinary; }

class TelnetLine : public Line {
 public:
  explicit TelnetLine(std::unique_ptr<Line> inner) : inner_(std::move(inner)) {
    // The door echoes every key itself and never waits for a go-ahead: a
    // plain telnet client that hears this sends each key as it is typed
    // and stops echoing locally.
    const std::uint8_t offers[] = {kIac, kWill, kEcho, kIac, kWill, kSuppressGoAhead};
    us_[kEcho] = Side::Offered;
    us_[kSuppressGoAhead] = Side::Offered;
    inner_->Write(offers, sizeof offers);
  }

  int PollFd() const override { return inner_->PollFd(); }

  std::size_t Read(std::uint8_t* buffer, std::size_t size) override {
    std::size_t got = inner_->Read(buffer, size);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < got; ++i) Take(buffer[i], buffer, kept);
    if (!replies_.empty()) {
      inner_->Write(replies_.data(), replies_.size());
      replies_.clear();
    }
    return kept;
  }

  bool Write(const std::uint8_t* data, std::size_t size) override {
    if (std::memchr(data, kIac, size) == nullptr) return inner_->Write(data, size);
    escaped_.clear();
    escaped_.reserve(size + size / 8 + 16);
    for (std::size_t i = 0; i < size; ++i) {
      if (data[i] == kIac) escaped_.push_back(kIac);
      escaped_.push_back(data[i]);
    }
    return inner_->Write(escaped_.data(), escaped_.size());
  }

  bool CarrierDetect() override { return inner_->CarrierDetect(); }
  bool ClearToSend() override { return inner_->ClearToSend(); }
  void SetModemControl(bool dtr, bool rts) override { inner_->SetModemControl(dtr, rts); }
  void SetLineFormat(long bitsPerSecond, int dataBits, int parity, int stopBits) override {
    inner_->SetLineFormat(bitsPerSecond, dataBits, parity, stopBits);
  }

 private:
  enum class State { Data, Command, Option, Subnegotiation, SubnegotiationIac };
  // Offered: this side said WILL and waits for the answer, which then needs
  // no answer of its own.
  enum class Side : std::uint8_t { Unknown, On, Off, Offered };

  void Emit(std::uint8_t byte, std::uint8_t* out, std::size_t& kept) {
    if (afterCr_) {
      afterCr_ = false;
      if (byte == 0 || byte == '\n') return;
    }
    out[kept++] = byte;
    if (byte == '\r') afterCr_ = true;
  }

  void Take(std::uint8_t byte, std::uint8_t* out, std::size_t& kept) {
    switch (state_) {
      case State::Data:
        if (byte == kIac)
          state_ = State::Command;
        else
          Emit(byte, out, kept);
        return;
      case State::Command:
        if (byte == kIac) {
          Emit(kIac, out, kept);
          state_ = State::Data;
        } else if (byte >= kWill && byte <= kDont) {
          verb_ = byte;
          state_ = State::Option;
        } else if (byte == kSb) {
          state_ = State::Subnegotiation;
        } else {
          state_ = State::Data;  // NOP, GA, AYT, BRK and the like: nothing to do
        }
        return;
      case State::Option:
        Negotiate(verb_, byte);
        state_ = State::Data;
        return;
      case State::Subnegotiation:
        if (byte == kIac) state_ = State::SubnegotiationIac;
        return;
      case State::SubnegotiationIac:
        state_ = byte == kSe ? State::Data : State::Subnegotiation;
        return;
    }
  }

  // Answers only what changes an option's state, so that two sides that
  // both answer cannot loop.
  void Negotiate(std::uint8_t verb, std::uint8_t option) {
    switch (verb) {
      case kDo:
        if (us_[option] == Side::Offered)
          us_[option] = Side::On;
        else if (WeAccept(option))
          Set(us_[option], Side::On, kWill, option);
        else
          Set(us_[option], Side::Off, kWont, option);
        break;
      case kDont:
        if (us_[option] == Side::Offered)
          us_[option] = Side::Off;
        else
          Set(us_[option], Side::Off, kWont, option);
        break;
      case kWill:
        if (TheyMayDo(option))
          Set(them_[option], Side::On, kDo, option);
        else
          Set(them_[option], Side::Off, kDont, option);
        break;
      case kWont: Set(them_[option], Side::Off, kDont, option); break;
      default: break;
    }
  }

  void Set(Side& side, Side wanted, std::uint8_t answer, std::uint8_t option) {
    if (side == wanted) return;
    side = wanted;
    replies_.insert(replies_.end(), {kIac, answer, option});
  }

  std::unique_ptr<Line> inner_;
  State state_ = State::Data;
  std::uint8_t verb_ = 0;
  bool afterCr_ = false;
  Side us_[256] = {};
  Side them_[256] = {};
  std::vector<std::uint8_t> replies_;
  std::vector<std::uint8_t> escaped_;
};

}  // namespace

std::unique_ptr<Line> MakeTelnetLine(std::unique_ptr<Line> inner) {
  return std::make_unique<TelnetLine>(std::move(inner));
}

}  // namespace fm
