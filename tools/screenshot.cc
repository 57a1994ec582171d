// Screenshots of halvex: the real program, run headless over a fixed fixture
// with scripted keys, and the screen model it leaves drawn as an SVG image
// (tools/screen_svg.h).
//
//   screenshot keys SCREEN          the keys of SCREEN, one tmux key name a line
//   screenshot fixture DIR          writes the fixture's directories and files to DIR
//   screenshot svg SCREEN FILE      the screen as an SVG image
//   screenshot expect SCREEN FREE   the screen as expectations of tests/e2e/screen.py,
//                                   with FREE bytes free on the drive
//
// SCREEN is "tree" or "files". The image shows a fixed free space, so that it
// does not depend on the machine; an end-to-end test compares the expectations
// with the same fixture and keys in tmux.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/cp437.h"
#include "platform/disk/drive_seam.h"
#include "platform/disk/drives.h"
#include "tests/scenario.h"
#include "tools/screen_svg.h"

namespace {

// ---- The fixture: a home directory with a few projects.

struct FixtureFile {
  const char* Path;  // relative, "/" separated; a trailing "/" makes a directory
  int Size;
};

constexpr FixtureFile kFixture[] = {
    {"docs/letters/", 0},
    {"docs/manuals/", 0},
    {"games/chess/", 0},
    {"games/tetris/", 0},
    {"music/", 0},
    {"projects/halvex/src/", 0},
    {"projects/halvex/tests/", 0},
    {"projects/halvex/readme.md", 2361},
    {"projects/halvex/cmakelists.txt", 1874},
    {"projects/halvex/license", 1069},
    {"projects/halvex/install.sh", 412},
    {"projects/halvex/halvex.1", 9815},
    {"projects/halvex/changelog", 5120},
    {"projects/halvex/screenshot-of-the-tree.svg", 48213},
    {"projects/halvex/todo", 96},
    {"projects/web/", 0},
    {"tmp/", 0},
};

void MakeFixture(const std::filesystem::path& dir) {
  for (const FixtureFile& f : kFixture) {
    std::string path = f.Path;
    if (path.back() == '/') {
      std::filesystem::create_directories(dir / path);
      continue;
    }
    std::filesystem::create_directories((dir / path).parent_path());
    std::ofstream out(dir / path, std::ios::binary);
    out << std::string(static_cast<size_t>(f.Size), 'x');
  }
}

// ---- The screens: keys by their tmux names, from the start of the program.

struct ScreenKeys {
  std::string_view Name;
  std::vector<std::string_view> Keys;
};

const std::vector<ScreenKeys> kScreens = {
    // The tree with the cursor on \PROJECTS\HALVEX.
    {"tree", {"Enter", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down"}},
    // Its file list with two files marked and the cursor on a third.
    {"files",
     {"Enter", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "o",
      "Down", "Enter", "Down", "Down", "Enter"}},
};

const ScreenKeys* FindScreen(std::string_view name) {
  for (const ScreenKeys& s : kScreens)
    if (s.Name == name) return &s;
  return nullptr;
}

// Types one tmux key name into the scenario; false for a name it does not know.
bool TypeKey(Scenario& s, std::string_view key) {
  const struct {
    std::string_view Name;
    uint8_t Code;
    bool Extended;
  } kNamed[] = {{"Enter", kEnter, false},    {"Escape", kEsc, false},
                {"Up", scan::Up, true},       {"Down", scan::Down, true},
                {"Left", scan::Left, true},   {"Right", scan::Right, true},
                {"PPage", scan::PgUp, true},  {"NPage", scan::PgDn, true}};
  for (const auto& named : kNamed) {
    if (named.Name != key) continue;
    if (named.Extended)
      s.Ext(named.Code);
    else
      s.Key(named.Code);
    return true;
  }
  if (key.size() != 1 || key[0] < 33 || key[0] > 126) return false;
  s.Key(static_cast<uint8_t>(key[0]));
  return true;
}

// Runs the program over a fresh copy of the fixture until it waits for a key
// after the screen's keys; the screen model then holds the screen.
bool RunScreen(Scenario& s, const ScreenKeys& screen, int64_t freeBytes) {
  MakeFixture(s.MapDrive('C', "home"));
  s.StartIn('C');
  SetFreeSpaceSource([freeBytes](char) { return freeBytes; });
  for (std::string_view key : screen.Keys)
    if (!TypeKey(s, key)) {
      std::fprintf(stderr, "screenshot: unknown key '%.*s'\n", static_cast<int>(key.size()),
                   key.data());
      return false;
    }
  int code = s.RunProgram();
  if (code == -1) return true;
  std::fprintf(stderr, "screenshot: the program ended (exit code %d) before the last key\n",
               code);
  return false;
}

// ---- Expectations: one run of cells of the same colours per "text".

// Prints one argument a line: "text X Y FG BG STRING" for every run of cells
// of one row that share their colours (a blinking foreground counts 16 more).
void PrintExpectations() {
  for (int y = 0; y < kScreenRows; ++y) {
    for (int x = 0; x < kScreenColumns;) {
      Cell first = ScreenBuffer[y][x];
      int fg = CellForeground(first) + (first.Attr & 128 ? 16 : 0);
      std::string text;
      int start = x;
      for (; x < kScreenColumns && ScreenBuffer[y][x].Attr == first.Attr; ++x)
        AppendUtf8(text, kCp437ToUnicode[ScreenBuffer[y][x].Char]);
      std::printf("text\n%d\n%d\n%d\n%d\n%s\n", start + 1, y + 1, fg, CellBackground(first),
                  text.c_str());
    }
  }
}

// ---- The command line.

// The free space the images show: about 734 MB.
constexpr int64_t kShownFreeBytes = 734003200;

int Usage() {
  std::fputs(
      "Usage: screenshot keys SCREEN\n"
      "       screenshot fixture DIR\n"
      "       screenshot svg SCREEN FILE\n"
      "       screenshot expect SCREEN FREE_BYTES\n"
      "SCREEN: tree or files\n",
      stderr);
  return 2;
}

int WriteSvg(const ScreenKeys& screen, const std::string& name) {
  // The run changes the working directory to the fixture's drive.
  std::string file = std::filesystem::absolute(name).string();
  Scenario s;
  if (!RunScreen(s, screen, kShownFreeBytes)) return 1;
  std::ofstream out(file, std::ios::binary);
  out << ScreenSvg(ScreenBuffer);
  out.close();
  if (out) return 0;
  std::fprintf(stderr, "screenshot: cannot write %s\n", file.c_str());
  return 1;
}

int PrintExpect(const ScreenKeys& screen, const std::string& freeBytes) {
  char* end = nullptr;
  long long bytes = std::strtoll(freeBytes.c_str(), &end, 10);
  if (freeBytes.empty() || *end != '\0') return Usage();
  Scenario s;
  if (!RunScreen(s, screen, bytes)) return 1;
  PrintExpectations();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "fixture") {
    MakeFixture(args[1]);
    return 0;
  }
  const ScreenKeys* screen = args.size() >= 2 ? FindScreen(args[1]) : nullptr;
  if (screen == nullptr) return Usage();
  if (args.size() == 2 && args[0] == "keys") {
    for (std::string_view key : screen->Keys)
      std::printf("%.*s\n", static_cast<int>(key.size()), key.data());
    return 0;
  }
  if (args.size() == 3 && args[0] == "svg") return WriteSvg(*screen, args[2]);
  if (args.size() == 3 && args[0] == "expect") return PrintExpect(*screen, args[2]);
  return Usage();
}
