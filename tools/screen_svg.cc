/*
 * Turns the screen model into SVG text in three layers: background rectangles, then line and block
 * characters as shapes, then the remaining visible characters as text. SVG paints in document
 * order, so the layers must be written in that order. The character tests decide which layer a
 * cell belongs to, so that no character is drawn both as a shape and as text. All drawing
 * functions append to one stream and take 0-based cell positions, which they scale to pixels.
 */
#include "tools/screen_svg.h"

#include <sstream>
#include <string>
#include <vector>

#include "platform/console/cp437.h"

namespace {

using Screen = Cell[kScreenRows][kScreenColumns];

// SVG places text by its baseline, so kBaseline is measured down from the top of the cell and
// leaves 5 pixels for descenders.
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

// This range is also the bound of kLineArms: its 40 entries belong to 179-218, and DrawLineChar
// indexes it without a further check.
bool IsLineChar(uint8_t c) { return c >= 179 && c <= 218; }
bool IsBlockChar(uint8_t c) { return (c >= 176 && c <= 178) || (c >= 219 && c <= 223); }

// Escapes for element content only; quotes pass unchanged, so the result does not belong in an
// attribute value.
void AppendEscaped(std::string& out, char32_t c) {
  switch (c) {
    case '&': out += "&amp;"; return;
    case '<': out += "&lt;"; return;
    case '>': out += "&gt;"; return;
  }
  AppendUtf8(out, c);
}

// The background: one rectangle for every run of cells of one colour.
void DrawBackgrounds(std::ostringstream& svg, const Screen& screen) {
  for (int y = 0; y < kScreenRows; ++y)
    for (int x = 0; x < kScreenColumns;) {
      // The inner loop moves x on by at least one cell, since the first cell matches itself, and
      // this is what ends the outer loop. A run stops at the end of its row; 80 equal cells give
      // one rectangle 800 wide.
      int bg = CellBackground(screen[y][x]), start = x;
      while (x < kScreenColumns && CellBackground(screen[y][x]) == bg) ++x;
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
  // The digits of an entry and kDirections share the order up, down, left, right. Character 192
  // has "1001": one arm up, where y shrinks, and one to the right.
  for (int arm = 0; arm < 4; ++arm) {
    int kind = arms[arm] - '0';
    if (kind == 0) continue;
    double dx = kDirections[arm].Dx, dy = kDirections[arm].Dy;
    double ex = cx + dx * kCellWidth / 2.0, ey = cy + dy * kCellHeight / 2.0;
    for (double offset : kind == 1 ? std::vector<double>{0} : std::vector<double>{-2, 2}) {
      // A double arm: two lines beside the arm's axis, reaching past the centre.
      double ox = dy != 0 ? offset : 0, oy = dx != 0 ? offset : 0;
      // Each arm starts a little behind the centre, 1 pixel for a single and 2 for a double one,
      // so that arms meeting at a corner overlap instead of leaving a notch. In cell (0,0) the
      // centre is (5,10) and a single arm up runs from y 11 to 0.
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
  // The shades 176, 177 and 178 become opacities 0.25, 0.5 and 0.75 over the background already
  // drawn; the other blocks stay solid.
  if (c <= 178) opacity = (c - 175) * 0.25;
  // The offsets are taken from the full size, so they must come before the halving: 220 moves down
  // 10 pixels and is then 10 high.
  if (c == 220) top += height / 2;
  if (c == 220 || c == 223) height /= 2;
  if (c == 222) left += width / 2;
  if (c == 221 || c == 222) width /= 2;
  svg << "<rect x=\"" << left << "\" y=\"" << top << "\" width=\"" << width << "\" height=\""
      << height << "\" fill=\"" << colour << "\" fill-opacity=\"" << opacity << "\"/>\n";
}

// Text: one element for every run of visible characters of one colour, each
// character placed on its own cell.
void DrawText(std::ostringstream& svg, const Screen& screen, int y) {
  // Codes 0 and 255 look blank like the space. All three end a run, so a text element never holds
  // white space that a viewer might collapse.
  auto plain = [](Cell c) {
    return c.Char != ' ' && c.Char != 0 && c.Char != 255 && !IsLineChar(c.Char) &&
           !IsBlockChar(c.Char);
  };
  for (int x = 0; x < kScreenColumns;) {
    Cell first = screen[y][x];
    if (!plain(first)) {
      ++x;
      continue;
    }
    std::string xs, text;
    // Only the foreground splits a run; a change of background inside a word does not, because
    // backgrounds are a layer of their own.
    for (; x < kScreenColumns && plain(screen[y][x]) &&
           CellForeground(screen[y][x]) == CellForeground(first);
         ++x) {
      // One x for each character keeps the columns exact whatever the advance width of the
      // viewer's font. Cells 2, 3 and 4 give "20 30 40"; an escaped character still counts as one.
      if (!xs.empty()) xs += ' ';
      xs += std::to_string(x * kCellWidth);
      AppendEscaped(text, kCp437ToUnicode[screen[y][x].Char]);
    }
    svg << "<text x=\"" << xs << "\" y=\"" << y * kCellHeight + kBaseline << "\" fill=\""
        << kPalette[CellForeground(first)] << "\">" << text << "</text>\n";
  }
}

}  // namespace

std::string ScreenSvg(const Screen& screen) {
  std::ostringstream svg;
  int width = kScreenColumns * kCellWidth, height = kScreenRows * kCellHeight;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\""
      << height << "\" viewBox=\"0 0 " << width << " " << height << "\">\n"
      << "<g shape-rendering=\"crispEdges\">\n";
  DrawBackgrounds(svg, screen);
  // The lines inherit this stroke width. A double arm's lines lie 2 pixels either side of the
  // axis, which leaves a gap of 2 between them.
  svg << "</g>\n<g stroke-width=\"2\" shape-rendering=\"crispEdges\">\n";
  for (int y = 0; y < kScreenRows; ++y)
    for (int x = 0; x < kScreenColumns; ++x) {
      Cell c = screen[y][x];
      if (IsLineChar(c.Char)) DrawLineChar(svg, x, y, c.Char, kPalette[CellForeground(c)]);
      if (IsBlockChar(c.Char)) DrawBlockChar(svg, x, y, c.Char, kPalette[CellForeground(c)]);
    }
  svg << "</g>\n<g font-family=\"DejaVu Sans Mono, Menlo, Consolas, monospace\" font-size=\""
      << kFontSize << "\">\n";
  for (int y = 0; y < kScreenRows; ++y) DrawText(svg, screen, y);
  svg << "</g>\n</svg>\n";
  return svg.str();
}

