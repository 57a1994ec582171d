// Screenshots of halvex: the real program, run headless over a fixed fixture
// with scripted keys, and the screen model it leaves drawn as an SVG image
// (a grid of cells in the sixteen text colours, line characters as lines).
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
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/drives.h"
#include "tests/scenario.h"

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

// ---- Cells as UTF-8.

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

int Foreground(Cell c) { return c.Attr & 15; }
int Background(Cell c) { return (c.Attr >> 4) & 7; }
bool Blinking(Cell c) { return (c.Attr & 128) != 0; }

// ---- Expectations: one run of cells of the same colours per "text".

// Prints one argument a line: "text X Y FG BG STRING" for every run of cells
// of one row that share their colours (a blinking foreground counts 16 more).
void PrintExpectations() {
  for (int y = 0; y < kScreenRows; ++y) {
    for (int x = 0; x < kScreenColumns;) {
      Cell first = ScreenBuffer[y][x];
      int fg = Foreground(first) + (Blinking(first) ? 16 : 0);
      std::string text;
      int start = x;
      for (; x < kScreenColumns && ScreenBuffer[y][x].Attr == first.Attr; ++x)
        AppendUtf8(text, kCp437ToUnicode[ScreenBuffer[y][x].Char]);
      std::printf("text\n%d\n%d\n%d\n%d\n%s\n", start + 1, y + 1, fg, Background(first),
                  text.c_str());
    }
  }
}

// ---- The SVG image.

constexpr int kCellWidth = 10, kCellHeight = 20, kFontSize = 16, kBaseline = 15;

// The sixteen text colours of the PC's colour display.
constexpr const char* kPalette[16] = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};

// The line characters 179-218 as their arms up, down, left and right:
// 0 none, 1 single line, 2 double line.
constexpr const char* kLineArms[40] = {
    "1100", "1110", "1120", "2210", "0210", "0120", "2220", "2200", "0220", "2020",  // 179-188
    "2010", "1020", "0110", "1001", "1011", "0111", "1101", "0011", "1111", "1102",  // 189-198
    "2201", "2002", "0202", "2022", "0222", "2202", "0022", "2222", "1022", "2011",  // 199-208
    "0122", "0211", "2001", "1002", "0102", "0201", "2211", "1122", "1010", "0101",  // 209-218
};

bool IsLineChar(uint8_t c) { return c >= 179 && c <= 218; }
bool IsBlockChar(uint8_t c) { return (c >= 176 && c <= 178) || (c >= 219 && c <= 223); }

void AppendEscaped(std::string& out, char32_t c) {
  switch (c) {
    case '&': out += "&amp;"; return;
    case '<': out += "&lt;"; return;
    case '>': out += "&gt;"; return;
  }
  AppendUtf8(out, c);
}

// The background: one rectangle for every run of cells of one colour.
void DrawBackgrounds(std::ostringstream& svg) {
  for (int y = 0; y < kScreenRows; ++y)
    for (int x = 0; x < kScreenColumns;) {
      int bg = Background(ScreenBuffer[y][x]), start = x;
      while (x < kScreenColumns && Background(ScreenBuffer[y][x]) == bg) ++x;
      svg << "<rect x=\"" << start * kCellWidth << "\" y=\"" << y * kCellHeight
          << "\" width=\"" << (x - start) * kCellWidth << "\" height=\"" << kCellHeight
          << "\" fill=\"" << kPalette[bg] << "\"/>\n";
    }
}

// A line character: each arm from the cell's centre to its edge, a double arm
// as two lines.
void DrawLineChar(std::ostringstream& svg, int x, int y, uint8_t c, const char* colour) {
  const char* arms = kLineArms[c - 179];
  double cx = x * kCellWidth + kCellWidth / 2.0, cy = y * kCellHeight + kCellHeight / 2.0;
  const struct {
    double Dx, Dy;
  } kDirections[4] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
  for (int arm = 0; arm < 4; ++arm) {
    int kind = arms[arm] - '0';
    if (kind == 0) continue;
    double dx = kDirections[arm].Dx, dy = kDirections[arm].Dy;
    double ex = cx + dx * kCellWidth / 2.0, ey = cy + dy * kCellHeight / 2.0;
    for (double offset : kind == 1 ? std::vector<double>{0} : std::vector<double>{-2, 2}) {
      // A double arm: two lines beside the arm's axis, reaching past the centre.
      double ox = dy != 0 ? offset : 0, oy = dx != 0 ? offset : 0;
      double sx = cx - (kind == 2 ? dx * 2 : dx), sy = cy - (kind == 2 ? dy * 2 : dy);
      svg << "<line x1=\"" << sx + ox << "\" y1=\"" << sy + oy << "\" x2=\"" << ex + ox
          << "\" y2=\"" << ey + oy << "\" stroke=\"" << colour << "\"/>\n";
    }
  }
}

// Shades and half blocks as rectangles.
void DrawBlockChar(std::ostringstream& svg, int x, int y, uint8_t c, const char* colour) {
  double left = x * kCellWidth, top = y * kCellHeight, width = kCellWidth, height = kCellHeight;
  double opacity = 1;
  if (c <= 178) opacity = (c - 175) * 0.25;
  if (c == 220) top += height / 2;
  if (c == 220 || c == 223) height /= 2;
  if (c == 222) left += width / 2;
  if (c == 221 || c == 222) width /= 2;
  svg << "<rect x=\"" << left << "\" y=\"" << top << "\" width=\"" << width << "\" height=\""
      << height << "\" fill=\"" << colour << "\" fill-opacity=\"" << opacity << "\"/>\n";
}

// Text: one element for every run of visible characters of one colour, each
// character placed on its own cell.
void DrawText(std::ostringstream& svg, int y) {
  auto plain = [](Cell c) {
    return c.Char != ' ' && c.Char != 0 && c.Char != 255 && !IsLineChar(c.Char) &&
           !IsBlockChar(c.Char);
  };
  for (int x = 0; x < kScreenColumns;) {
    Cell first = ScreenBuffer[y][x];
    if (!plain(first)) {
      ++x;
      continue;
    }
    std::string xs, text;
    for (; x < kScreenColumns && plain(ScreenBuffer[y][x]) &&
           Foreground(ScreenBuffer[y][x]) == Foreground(first);
         ++x) {
      if (!xs.empty()) xs += ' ';
      xs += std::to_string(x * kCellWidth);
      AppendEscaped(text, kCp437ToUnicode[ScreenBuffer[y][x].Char]);
    }
    svg << "<text x=\"" << xs << "\" y=\"" << y * kCellHeight + kBaseline << "\" fill=\""
        << kPalette[Foreground(first)] << "\">" << text << "</text>\n";
  }
}

std::string ScreenSvg() {
  std::ostringstream svg;
  int width = kScreenColumns * kCellWidth, height = kScreenRows * kCellHeight;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\""
      << height << "\" viewBox=\"0 0 " << width << " " << height << "\">\n"
      << "<g shape-rendering=\"crispEdges\">\n";
  DrawBackgrounds(svg);
  svg << "</g>\n<g stroke-width=\"2\" shape-rendering=\"crispEdges\">\n";
  for (int y = 0; y < kScreenRows; ++y)
    for (int x = 0; x < kScreenColumns; ++x) {
      Cell c = ScreenBuffer[y][x];
      if (IsLineChar(c.Char)) DrawLineChar(svg, x, y, c.Char, kPalette[Foreground(c)]);
      if (IsBlockChar(c.Char)) DrawBlockChar(svg, x, y, c.Char, kPalette[Foreground(c)]);
    }
  svg << "</g>\n<g font-family=\"DejaVu Sans Mono, Menlo, Consolas, monospace\" font-size=\""
      << kFontSize << "\">\n";
  for (int y = 0; y < kScreenRows; ++y) DrawText(svg, y);
  svg << "</g>\n</svg>\n";
  return svg.str();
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
  out << ScreenSvg();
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
