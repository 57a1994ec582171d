// halvex without a terminal, for the fault cases that run the program as
// another user or under strace: the same program and the same ends of a run
// as halvex itself, with keys taken from a script and the screen printed on
// stdout where the script asks for it. Pauses take no time.
//
//   halvex_headless SCRIPT [HOST OPTIONS]
//
// SCRIPT: every character is a key; {Enter} {Esc} {Up} {Down} {Left} {Right}
// {PgUp} {PgDn} {F10} name keys; {screen} prints the 25 screen rows, then a
// line "--", when the program next waits for a key. Once the script has run
// out the screen is printed and the program ends as Ctrl-Break ends it (exit
// code 255): a case ends with the program still waiting.
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/cp437.h"
#include "platform/disk/disk.h"
#include "platform/disk/drives.h"
#include "platform/console/seams.h"
#include "platform/options/host_options.h"
#include "shell/program/program.h"
#include "shell/program/way_out.h"

namespace {

struct ShowScreen {};
using ScriptItem = std::variant<std::vector<uint8_t>, ShowScreen>;

void PrintScreen() {
  std::string text;
  for (const auto& row : ScreenBuffer) {
    for (const Cell& cell : row) AppendUtf8(text, kCp437ToUnicode[cell.Char]);
    text += '\n';
  }
  std::fputs((text + "--\n").c_str(), stdout);
  std::fflush(stdout);
}

// False for a name in braces that is no key.
bool ParseScript(std::string_view script, std::deque<ScriptItem>* items) {
  const struct {
    std::string_view Name;
    std::vector<uint8_t> Codes;
  } kNamed[] = {{"Enter", {13}},   {"Esc", {27}},      {"Up", {0, 72}},    {"Down", {0, 80}},
                {"Left", {0, 75}}, {"Right", {0, 77}}, {"PgUp", {0, 73}},  {"PgDn", {0, 81}},
                {"F10", {0, 68}}};
  while (!script.empty()) {
    size_t close = script.find('}');
    if (script[0] != '{' || close == std::string_view::npos) {
      items->push_back(std::vector<uint8_t>{static_cast<uint8_t>(script[0])});
      script.remove_prefix(1);
      continue;
    }
    std::string_view name = script.substr(1, close - 1);
    script.remove_prefix(close + 1);
    if (name == "screen") {
      items->push_back(ShowScreen{});
      continue;
    }
    bool known = false;
    for (const auto& named : kNamed)
      if (named.Name == name) {
        items->push_back(named.Codes);
        known = true;
      }
    if (!known) return false;
  }
  return true;
}

struct ScriptKeyboard : KeyboardEnd {
  std::deque<ScriptItem> Items;
  void WaitKey(std::deque<uint8_t>& codes, bool* breakKey) override {
    while (!Items.empty()) {
      ScriptItem item = std::move(Items.front());
      Items.pop_front();
      if (auto* keys = std::get_if<std::vector<uint8_t>>(&item)) {
        codes.insert(codes.end(), keys->begin(), keys->end());
        return;
      }
      PrintScreen();
    }
    PrintScreen();
    *breakKey = true;
  }
  void PollKeys(std::deque<uint8_t>& codes, bool* breakKey) override {
    if (!Items.empty() && std::holds_alternative<std::vector<uint8_t>>(Items.front()))
      WaitKey(codes, breakKey);
  }
};

struct InstantClock : ClockEnd {
  int64_t Now = 0;
  int64_t NowMs() override { return Now; }
  void SleepMs(int ms) override { Now += ms; }
};

}  // namespace

int main(int argc, char** argv) {
  ScriptKeyboard keyboard;
  InstantClock clock;
  HostOptions options;
  std::string error;
  if (argc < 2 || !ParseScript(argv[1], &keyboard.Items)) {
    std::fprintf(stderr, "usage: halvex_headless SCRIPT [HOST OPTIONS]\n");
    return 2;
  }
  if (!ParseHostOptions(argc - 1, argv + 1, &options, &error) || !MapHostDrives(options, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  StartDrives();
  InstallEnds(&keyboard, nullptr, nullptr, &clock);
  InitConsole();
  return RunToTheEnd(RunProgram, [](bool early) {
    RemoveTemporaries();
    if (early) FreeProgramState();
    return true;
  });
}
