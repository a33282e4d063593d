// The plain texts, drawn without a panel: the ANSI gate's notice, the exit
// credits, the wait for a data file, the sysop menu's number entry and the
// line's facts on the sysop's console.
#include <string>
#include <string_view>

#include "base/format.h"
#include "door/output.h"
#include "door/session.h"
#include "platform/platform.h"
#include "screens/screens.h"
#include "text/say.h"

namespace fm {
namespace {

constexpr std::string_view kCompileDate = "03/01/95";
constexpr std::string_view kCreditLine = "- six dice, one jackpot, and thanks for playing!";
constexpr char kHorizontalLine = '\xC4';
constexpr int kCreditRuleLength = 55;
constexpr int kCreditsPauseMilliseconds = 250;

}  // namespace

void ShowAnsiRequired() {
  ScreenReset();
  SayBlankLines(3);
  SayLine(CentreText("I'm sorry, you MUST have Ansi to play FlintMARLIN."));
  SayLine(CentreText("If possible, change your setup in the BBS to Ansi and"));
  SayLine(CentreText("re-enter the door"));
  SayBlankLines(2);
  SayRepeat(" ", 33);
  PauseKey();
}

void ShowWaitingFor(std::string_view fileName) {
  SayBlankLine();
  DoorSetColor(kYellow, kBlack);
  SayLine(std::string("Waiting to access ") + std::string(fileName));
}

void ShowNumberPrompt(const std::string& lineShownFirst, std::string_view prompt) {
  DoorGotoXY(1, 20);
  DoorSetColor(kLightBlue, kBlack);
  SayLine(CentreText(lineShownFirst));
  SayRepeat(" ", 20);
  DoorSetColor(kCyan, kBlack);
  Say(prompt);
  DoorSetColor(kWhite, kBlack);
  Say(": ");
  DoorSetColor(kLightCyan, kBlack);
}

void ShowSysopInfo(std::int32_t playerCount) {
  DoorSetColor(kLightGrey, kBlack);
  LocalAnsiWrite("Comport                   : " + IntegerText(Session().info.ComPortNumber) + "\r\n");
  LocalAnsiWrite("Locked Port Rate          : " + IntegerText(Session().info.LockedRate) + "\r\n");
  LocalAnsiWrite("Total Players in DataBase : " + IntegerText(playerCount) + "\r\n");
}

void ShowExitCredits() {
  const std::string rule(1, kHorizontalLine);
  SayBlankLines(2);
  DoorSetColor(kDarkGrey, kBlack);
  SayLineRepeat(rule, kCreditRuleLength);
  DoorSetColor(kCyan, kBlack);
  Say(std::string(kProductName) + " ");
  DoorSetColor(kLightCyan, kBlack);
  Say(std::string(kVersion) + " ");
  DoorSetColor(kCyan, kBlack);
  SayLine(kCreditLine);
  DoorSetColor(kCyan, kBlack);
  Say("Compiled ");
  DoorSetColor(kWhite, kBlack);
  Say(": ");
  DoorSetColor(kLightCyan, kBlack);
  SayLine(kCompileDate);
  DoorSetColor(kDarkGrey, kBlack);
  SayLineRepeat(rule, kCreditRuleLength);
  SayBlankLines(2);
  Session().platform.Delay(kCreditsPauseMilliseconds);
}

}  // namespace fm
