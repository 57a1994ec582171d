/*
 * Drives program routines from a queued script of keys, breaks, checks and gates, over temporary
 * host directories mapped as drives. Run calls a routine, whose key waits and polls consume that
 * queue from the front, while tones and pauses are recorded against a simulated clock for the test
 * to inspect. Setup and teardown both reset the global console, window and drive state, and the
 * drive list is file-level too, so only one scenario can live at a time. Mapping must precede
 * StartIn, which Run calls for the first mapped drive if the test has not.
 */
#include "tests/scenario.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <variant>

#include "platform/console/cp437.h"
#include "platform/disk/disk.h"
#include "platform/disk/drive_seam.h"
#include "platform/disk/drives.h"
#include "platform/console/seams.h"
#include "platform/runtime/run_time_error.h"
#include "screen/window_stack/window_stack.h"
#include "shell/program/program.h"

namespace fs = std::filesystem;

// ---- temporary directories ----

TempDir::TempDir() {
  // mkdtemp overwrites the six X characters in place, so the template has to be a mutable string.
  std::string tmpl = (fs::temp_directory_path() / "halvex-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  Path = tmpl;
}

TempDir::~TempDir() {
  // The error code keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(Path, ec);
}

std::string TempDir::operator/(std::string_view rel) const { return Path + "/" + std::string(rel); }

void TempDir::MakeDirs(std::string_view rel) const { fs::create_directories(*this / rel); }

void TempDir::WriteFile(std::string_view rel, std::string_view content) const {
  fs::path p = *this / rel;
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string TempDir::ReadFile(std::string_view rel) const {
  std::ifstream in(*this / rel, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool TempDir::Exists(std::string_view rel) const {
  std::error_code ec;
  // The entry itself is examined, not its target, so a dangling symbolic link still counts as
  // existing.
  return fs::symlink_status(*this / rel, ec).type() != fs::file_type::not_found && !ec;
}

std::string CellDifference(int x, int y, const Cell& want, const Cell& got) {
  char line[64];
  std::snprintf(line, sizeof line, "(%d,%d) want %d/%d got %d/%d\n", x, y, want.Char, want.Attr,
                got.Char, got.Attr);
  return line;
}

// ---- code page 437 ----

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  // The unsigned loop variable matters: bytes from 128 up would otherwise become negative indexes
  // into the table.
  for (unsigned char b : bytes) AppendUtf8(out, kCp437ToUnicode[b]);
  return out;
}

std::string Utf8ToCp437(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    char32_t c;
    // Expects well-formed UTF-8 of at most three bytes a character. For example E2 94 80 gives
    // 0x2000 | 0x500 | 0 = 0x2500, the horizontal box line.
    int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : 3;
    if (len == 1) {
      c = b;
    } else if (len == 2) {
      c = ((b & 0x1F) << 6) | (text[i + 1] & 0x3F);
    } else {
      c = ((b & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F);
    }
    i += len;
    int code = 0;
    while (code < 256 && kCp437ToUnicode[code] != c) ++code;
    if (c == 0x20) code = 0x20;  // 0 also shows as a blank; a blank is 32
    if (code == 256) throw std::invalid_argument("no CP437 glyph for a character");
    out.push_back(static_cast<char>(code));
  }
  return out;
}

// ---- the scripted and recording ends ----

namespace {

struct ScriptEnd {};  // the program waited for a key after the script ran out

struct KeyItem {
  std::vector<uint8_t> Codes;
};
struct BreakItem {};
struct CheckItem {
  std::function<void()> Check;
};
struct GateItem {
  int Polls;
};
using ScriptItem = std::variant<KeyItem, BreakItem, CheckItem, GateItem>;

}  // namespace

// One object plays all four device roles, so key reads, tones and sleeps share a single script and
// a single clock.
struct Scenario::Ends : KeyboardEnd, TerminalEnd, SpeakerEnd, ClockEnd {
  std::deque<ScriptItem> script;
  std::vector<std::pair<int64_t, int>> toneEvents;  // time, pitch (0 = stop)
  std::vector<ToneHeard> tones;
  std::vector<int> pauses;
  int64_t now = 0;
  // Milliseconds added by each clock reading; at 0, time moves only when the program sleeps.
  int stepOnRead = 0;
  std::function<void()> presentWatch;
  std::function<void()> everyRead;

  void WaitKey(std::deque<uint8_t>& codes, bool* breakKey) override {
    // Runs before the next item is taken, and even when the script is empty, so the hook sees the
    // state in which the program settled to wait.
    if (everyRead) everyRead();
    TakeKey(codes, breakKey);
  }

  // The next key of the script, after the checks that stand before it.
  void TakeKey(std::deque<uint8_t>& codes, bool* breakKey) {
    while (!script.empty()) {
      ScriptItem item = std::move(script.front());
      // The item leaves the queue before its check runs, so a check may queue further keys, and
      // KeysLeft counts just what is still ahead.
      script.pop_front();
      if (auto* key = std::get_if<KeyItem>(&item)) {
        codes.insert(codes.end(), key->Codes.begin(), key->Codes.end());
        return;
      }
      if (std::holds_alternative<BreakItem>(item)) {
        *breakKey = true;
        return;
      }
      // A gate reaching this point is simply dropped: it holds keys back from polls, not from a
      // blocking read.
      if (auto* check = std::get_if<CheckItem>(&item)) check->Check();
    }
    // Unwinds the waiting program up to Run, which turns this into -1.
    throw ScriptEnd{};
  }

  // Never blocks and never runs a check at the front; that waits for a blocking read. With
  // Later(2) before a key, the first poll lowers the count to 1, the second removes the gate, both
  // report nothing, and the third delivers the key.
  void PollKeys(std::deque<uint8_t>& codes, bool* breakKey) override {
    if (script.empty()) return;
    if (auto* gate = std::get_if<GateItem>(&script.front())) {
      if (--gate->Polls <= 0) script.pop_front();
      return;
    }
    if (std::holds_alternative<CheckItem>(script.front())) return;
    TakeKey(codes, breakKey);
  }

  void Start(int hz) override { toneEvents.emplace_back(now, hz); }
  void Stop() override { toneEvents.emplace_back(now, 0); }
  // presentWatch is called without a test for empty, which is why this object becomes the terminal
  // only in OnPresent, once a watch is set.
  void Present(const Cell (&)[25][80], int, int) override { presentWatch(); }

  int64_t NowMs() override { return now += stepOnRead; }
  void SleepMs(int ms) override {
    pauses.push_back(ms);
    now += ms;
  }
};

// ---- the scenario ----

namespace {

std::vector<DriveSpec> mappedDrives;
std::string startDir;
bool drivesStarted = false;
std::string originalCwd;

void ResetEverything() {
  InitConsole();
  InitWindows();
  PendingIoResult = 0;
  ResetDrives();
  SetFreeSpaceSource({});
}

}  // namespace

Scenario::Scenario() : ends_(new Ends) {
  originalCwd = fs::current_path().string();
  mappedDrives.clear();
  startDir.clear();
  drivesStarted = false;
  ResetEverything();
  // No terminal is installed until OnPresent asks for one.
  InstallEnds(ends_, nullptr, ends_, ends_);
}

Scenario::~Scenario() {
  // Program state is released first, while the ends and drive mappings it ran with are still in
  // place.
  FreeProgramState();
  InstallEnds(nullptr, nullptr, nullptr, nullptr);
  ResetEverything();
  // The working directory must leave the temporary tree before the root_ member removes it, after
  // this body. A failure aborts, since later tests would start in the wrong place.
  if (chdir(originalCwd.c_str()) != 0) std::abort();
  delete ends_;
}

std::string Scenario::MapDrive(char letter, std::string_view dir) {
  std::string rel = dir.empty() ? std::string("drive_") + letter : std::string(dir);
  root_.MakeDirs(rel);
  std::string host = root_ / rel;
  // Only recorded here; the mapping takes effect at the next StartIn.
  mappedDrives.push_back(DriveSpec{letter, host});
  return host;
}

void Scenario::StartIn(char letter, std::string_view rel) {
  std::string error;
  if (!MapDrives(mappedDrives, &error)) throw std::runtime_error("MapDrives: " + error);
  for (const DriveSpec& d : mappedDrives)
    if (d.Letter == letter) startDir = rel.empty() ? d.HostDir : d.HostDir + "/" + std::string(rel);
  // A letter never mapped leaves startDir empty on a first call, so chdir fails and this throws.
  if (chdir(startDir.c_str()) != 0) throw std::runtime_error("cannot enter " + startDir);
  StartDrives();
  drivesStarted = true;
}

void Scenario::Keys(std::string_view chars) {
  for (char c : chars) Key(static_cast<uint8_t>(c));
}
void Scenario::Key(uint8_t code) { ends_->script.push_back(KeyItem{{code}}); }
// Both codes form one item, so a single read delivers them together: Up arrives as 0, 72.
void Scenario::Ext(uint8_t scanCode) { ends_->script.push_back(KeyItem{{0, scanCode}}); }
void Scenario::Break() { ends_->script.push_back(BreakItem{}); }
void Scenario::Then(std::function<void()> check) {
  ends_->script.push_back(CheckItem{std::move(check)});
}
void Scenario::Later(int polls) { ends_->script.push_back(GateItem{polls}); }
void Scenario::AdvanceClockOnRead(int ms) { ends_->stepOnRead = ms; }
void Scenario::OnPresent(std::function<void()> watch) {
  ends_->presentWatch = std::move(watch);
  InstallEnds(ends_, ends_, ends_, ends_);
}
void Scenario::EveryKeyRead(std::function<void()> check) { ends_->everyRead = std::move(check); }

int Scenario::RunProgram() { return Run(::RunProgram); }

// Gives 0 if the routine returns, the program's own exit code if it ends itself, with its report
// kept, and -1 if it still wants a key after the script.
int Scenario::Run(const std::function<void()>& routine) {
  if (!drivesStarted && !mappedDrives.empty()) StartIn(mappedDrives.front().Letter);
  try {
    routine();
    return 0;
  } catch (const ProgramEnd& end) {
    report_ = end.Report;
    return end.ExitCode;
  } catch (const ScriptEnd&) {
    return -1;
  }
}

// Columns and rows count from 1, as on the program's screen, while ScreenBuffer counts from 0.
std::string Scenario::Text(int x, int y, int len) {
  std::string bytes;
  for (int i = 0; i < len; ++i) bytes.push_back(static_cast<char>(Char(x + i, y)));
  return Cp437ToUtf8(bytes);
}
std::string Scenario::Row(int y) { return Text(1, y, kScreenColumns); }
uint8_t Scenario::Attr(int x, int y) { return ScreenBuffer[y - 1][x - 1].Attr; }
uint8_t Scenario::Char(int x, int y) { return ScreenBuffer[y - 1][x - 1].Char; }

// The text rows come first, then the same rows as attributes, two hex digits a cell, so 0x1F
// prints as 1f.
std::string Scenario::Dump() {
  std::string out;
  for (int y = 1; y <= kScreenRows; ++y) out += Row(y) + "\n";
  static const char hex[] = "0123456789abcdef";
  for (int y = 1; y <= kScreenRows; ++y) {
    for (int x = 1; x <= kScreenColumns; ++x) {
      out.push_back(hex[Attr(x, y) >> 4]);
      out.push_back(hex[Attr(x, y) & 15]);
    }
    out += "\n";
  }
  return out;
}

const std::vector<ToneHeard>& Scenario::Tones() {
  // A start while sounding changes the pitch: the tone before it ends there.
  ends_->tones.clear();
  int hz = 0;
  int64_t since = 0;
  // Events (0, 440), (100, 880), (150, 0) yield 440 Hz from 0 for 100 ms, then 880 Hz from 100 for
  // 50 ms.
  for (auto [at, pitch] : ends_->toneEvents) {
    if (hz) ends_->tones.push_back(ToneHeard{hz, since, at - since});
    hz = pitch;
    since = at;
  }
  // A tone still sounding is measured up to the present clock, so a later call may report it
  // longer.
  if (hz) ends_->tones.push_back(ToneHeard{hz, since, ends_->now - since});
  return ends_->tones;
}

int64_t Scenario::NowMs() const { return ends_->now; }
bool Scenario::ToneSounding() const {
  return !ends_->toneEvents.empty() && ends_->toneEvents.back().second != 0;
}
const std::vector<int>& Scenario::Pauses() const { return ends_->pauses; }
size_t Scenario::KeysLeft() const {
  size_t n = 0;
  // Breaks, checks and gates are not counted.
  for (const ScriptItem& item : ends_->script) n += std::holds_alternative<KeyItem>(item);
  return n;
}
