/*
 * Draws the bar on a scenario's screen and reads the cells back as text and colour attributes.
 * Each test creates the Scenario and selects the tree window before drawing, and sets CurrentDrive
 * and DiskFreeBytes itself, since DrawStatusLine takes its drive and number from those globals.
 */
#include "shell/status_line/status_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/console/console.h"
#include "shell/program/program.h"
#include "tests/scenario.h"
#include "tests/tree_outline.h"

namespace {

// The status line sits on screen row 10, from screen column 10.
std::string StatusText(int column, int len) { return Scenario::Text(9 + column, 10, len); }
uint8_t StatusAttr(int column) { return Scenario::Attr(9 + column, 10); }

TEST(StatusLine, MenuInBlueOnGreenWithWhiteKeyLettersAcrossThePanel) {
  Scenario s;
  UseTreeWindow();
  CurrentDrive = "C";
  DiskFreeBytes = 12'333'333;
  DrawStatusLine();
  EXPECT_EQ(StatusText(1, 61),
            "Open   Change   Remove   Make   Drive       C:  12333K       ");
  for (int x = 1; x <= 61; ++x) {
    // Each item starts where the previous word and its three blanks end: "Open   " fills 1 to 7,
    // so C stands at 8.
    bool key = x == 1 || x == 8 || x == 17 || x == 26 || x == 33;
    // Background times 16 plus foreground: 2 * 16 + 15 = 0x2F, 2 * 16 + 1 = 0x21.
    EXPECT_EQ(StatusAttr(x), key ? 0x2F : 0x21) << "column " << x;
  }
  EXPECT_EQ(Scenario::Attr(71, 10), 0x07);  // nothing beyond the panel
  EXPECT_EQ(Scenario::Attr(10, 11), 0x30);  // nor on the row below
  EXPECT_EQ(TextAttribute, 0x21);           // left blue on green
}

struct FreeSpace {
  int64_t Bytes;
  const char* Shown;  // from column 45
};

class StatusLineFreeSpace : public ::testing::TestWithParam<FreeSpace> {};

TEST_P(StatusLineFreeSpace, ShowsThousandsInAFieldOfSixThatGrows) {
  Scenario s;
  UseTreeWindow();
  CurrentDrive = "D";
  DiskFreeBytes = GetParam().Bytes;
  DrawStatusLine();
  EXPECT_EQ(StatusText(45, 17), GetParam().Shown);
  // A longer number grows to the right into the blanks, so the menu keeps columns 1 to 37.
  EXPECT_EQ(StatusText(1, 37), "Open   Change   Remove   Make   Drive");
}

// 999'999'999 still fits six digits; 1'000'000'000 needs seven and takes one trailing blank. At
// 5'000'000'000'000 even the quotient exceeds 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatusLineFreeSpace,
    ::testing::Values(FreeSpace{999'999, "D:    999K       "},
                      FreeSpace{999'999'999, "D: 999999K       "},
                      FreeSpace{1'000'000'000, "D: 1000000K      "},
                      FreeSpace{2'147'483'647, "D: 2147483K      "},
                      FreeSpace{5'000'000'000'000, "D: 5000000000K   "},
                      FreeSpace{999, "D:      0K       "},
                      FreeSpace{0, "D:      0K       "},
                      FreeSpace{-1, "D:      0K       "}));

}  // namespace
