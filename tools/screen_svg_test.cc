/*
 * Compares pieces of the generated SVG text with values worked out by hand from the cell size and
 * the palette. Each test puts characters on a blank screen, draws the whole screen and searches
 * the result, so the expected strings depend on the exact order and spelling of the attributes.
 */
#include "tools/screen_svg.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct SvgTest : ::testing::Test {
  Cell screen[kScreenRows][kScreenColumns];
  SvgTest() {
    for (auto& row : screen)
      for (Cell& cell : row) cell = Cell{' ', 0x07};
  }
  // Writes text from (x, y), 1-based, in one attribute.
  void Put(int x, int y, std::string_view text, uint8_t attr) {
    // The text must fit in its row, as x is not wrapped. The cast keeps codes above 127 positive
    // where char is signed.
    for (char c : text) screen[y - 1][x++ - 1] = Cell{static_cast<uint8_t>(c), attr};
  }
  std::string Svg() { return ScreenSvg(screen); }
};

TEST_F(SvgTest, ARowOfOneBackgroundIsOneRectangle) {
  Put(1, 2, std::string(80, ' '), 0x1e);
  std::string svg = Svg();
  EXPECT_NE(svg.find("<rect x=\"0\" y=\"20\" width=\"800\" height=\"20\" fill=\"#0000aa\"/>"),
            std::string::npos);
  // Row 1 keeps its own rectangle: runs do not continue from one row to the next.
  EXPECT_NE(svg.find("<rect x=\"0\" y=\"0\" width=\"800\" height=\"20\" fill=\"#000000\"/>"),
            std::string::npos);
}

TEST_F(SvgTest, TextStandsOnItsCellsInItsColourAndBlanksSplitIt) {
  Put(3, 1, "A<B &C", 0x4e);  // yellow on red
  std::string svg = Svg();
  // Column 3 is cell 2, so the letters stand at 20, 30 and 40; the blank at 50 is left out and the
  // next run starts at 60.
  EXPECT_NE(svg.find("<text x=\"20 30 40\" y=\"15\" fill=\"#ffff55\">A&lt;B</text>"),
            std::string::npos);
  EXPECT_NE(svg.find("<text x=\"60 70\" y=\"15\" fill=\"#ffff55\">&amp;C</text>"),
            std::string::npos);
}

TEST_F(SvgTest, CodePage437IsShownAsItsGlyphs) {
  // Both codes are control characters in ASCII, but the screen shows them as an arrow and a heart.
  Put(1, 25, "\x1b\x03", 0x0f);
  EXPECT_NE(Svg().find(">\u2190\u2665</text>"), std::string::npos);
}

TEST_F(SvgTest, LineCharactersAreLinesNotText) {
  struct Case {
    uint8_t Char;
    // For example, 216 has single arms up and down and double arms left and right: 1 + 1 + 2 + 2 =
    // 6.
    int Lines;  // one a single arm, two a double one
  } cases[] = {{179, 2}, {192, 2}, {195, 3}, {197, 4}, {205, 4}, {206, 8}, {216, 6}};
  for (const Case& c : cases) {
    // Every case overwrites the same cell, so the count is that of one character.
    Put(40, 12, std::string(1, static_cast<char>(c.Char)), 0x3e);
    std::string svg = Svg();
    size_t lines = 0;
    for (size_t at = svg.find("<line "); at != std::string::npos; at = svg.find("<line ", at + 1))
      ++lines;
    EXPECT_EQ(lines, static_cast<size_t>(c.Lines)) << int(c.Char);
    EXPECT_EQ(svg.find("<text"), std::string::npos) << int(c.Char);
    EXPECT_NE(svg.find("stroke=\"#ffff55\""), std::string::npos) << int(c.Char);
  }
}

TEST_F(SvgTest, ACornerReachesTheEdgesOfItsCell) {
  Put(1, 1, "\xc0", 0x07);  // up and right from the centre (5, 10)
  std::string svg = Svg();
  // The arms start 1 pixel behind the centre, at y 11 and x 4, to close the corner.
  EXPECT_NE(svg.find("<line x1=\"5\" y1=\"11\" x2=\"5\" y2=\"0\""), std::string::npos) << svg;
  EXPECT_NE(svg.find("<line x1=\"4\" y1=\"10\" x2=\"10\" y2=\"10\""), std::string::npos) << svg;
}

TEST_F(SvgTest, BlocksAreRectanglesInTheForeground) {
  // 219 fills its cell; 220 is the lower half, so its rectangle starts at y 10.
  Put(2, 1, "\xdb\xdc", 0x0c);
  std::string svg = Svg();
  EXPECT_NE(svg.find("<rect x=\"10\" y=\"0\" width=\"10\" height=\"20\" fill=\"#ff5555\""),
            std::string::npos);
  EXPECT_NE(svg.find("<rect x=\"20\" y=\"10\" width=\"10\" height=\"10\" fill=\"#ff5555\""),
            std::string::npos);
}

TEST_F(SvgTest, ABlankScreenHasNoText) {
  std::string svg = Svg();
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // prefix test.
  EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"800\" height=\"500\"", 0),
            0u);
  EXPECT_EQ(svg.find("<text"), std::string::npos);
}

}  // namespace
