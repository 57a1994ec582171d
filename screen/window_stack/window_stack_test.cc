/*
 * Opens, paints and closes windows on the in-memory screen, then reads cells, cursor and attribute
 * straight from the console's globals. The fixture resets console and stack before each test and
 * frees what a failed test left open. Window coordinates count from 1 and ScreenBuffer indexes
 * from 0, so column x, row y is read at [y - 1][x - 1].
 */
#include "screen/window_stack/window_stack.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class WindowStackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitConsole();
    InitWindows();
  }
  void TearDown() override { ReleaseWindows(); }
};

TEST_F(WindowStackTest, CloseRestoresEveryCellAndTheWindow) {
  SetBackground(2);
  WriteText("before the pop-up");
  Cell before[kScreenRows][kScreenColumns];
  std::memcpy(before, ScreenBuffer, sizeof before);
  OpenWindow(3, 3, 78, 23);
  FillWindow(13);
  MoveCursor(1, 1);
  SetWindow(1, 1, 80, 25);  // writes outside the pop-up are undone too
  WriteText("scribble");
  OpenWindow(10, 10, 70, 20);
  EXPECT_EQ(WindowDepth, 2);
  CloseWindow();
  EXPECT_EQ(CurrentWindow.X2, 80);  // the window current at the open
  CloseWindow();
  EXPECT_EQ(WindowDepth, 0);
  EXPECT_EQ(std::memcmp(before, ScreenBuffer, sizeof before), 0);
  EXPECT_EQ(CurrentWindow.X1, 1);
  EXPECT_EQ(CurrentWindow.Y2, 25);
  EXPECT_EQ(CursorX, 1);  // at (1, 1), not where it was before the open
  EXPECT_EQ(CursorY, 1);
}

TEST_F(WindowStackTest, OpenDoesNotPaintAndKeepsColours) {
  SetForeground(15);
  SetBackground(4);
  OpenWindow(5, 3, 39, 7);
  // Column 5, row 3 is the window's first cell; it keeps attribute 7 although the current colours
  // are already 0x4F.
  EXPECT_EQ(ScreenBuffer[2][4], (Cell{' ', 7}));
  EXPECT_EQ(TextAttribute, 0x4F);
  EXPECT_EQ(CursorX, 5);
  EXPECT_EQ(CursorY, 3);
  CloseWindow();
}

TEST_F(WindowStackTest, ColoursAreLeftAsThePopUpSetThem) {
  OpenWindow(14, 9, 54, 11);
  SetForeground(15);
  SetBackground(4);
  CloseWindow();
  EXPECT_EQ(TextAttribute, 0x4F);
}

TEST_F(WindowStackTest, FillingAOneRowWindow) {
  OpenWindow(14, 9, 54, 9);
  FillWindow(15);
  for (int x = 14; x <= 54; ++x) ASSERT_EQ(ScreenBuffer[8][x - 1], (Cell{' ', 0x70}));
  // Columns 13 and 55 lie just outside the window on either side and must keep the old attribute.
  EXPECT_EQ(ScreenBuffer[8][12], (Cell{' ', 7}));
  EXPECT_EQ(ScreenBuffer[8][54], (Cell{' ', 7}));
  EXPECT_EQ(CursorX, 14);
  EXPECT_EQ(CursorY, 9);
  CloseWindow();
}

TEST_F(WindowStackTest, FillEndsOnTheLastRowInTheNewColours) {
  OpenWindow(10, 10, 70, 20);
  SetForeground(14);
  FillWindow(3);
  // Colour 3 is odd, so it gives background 3 and foreground 0; the 14 set before is lost.
  EXPECT_EQ(TextAttribute, 0x30);
  for (int y = 10; y <= 20; ++y)
    for (int x = 10; x <= 70; ++x) ASSERT_EQ(ScreenBuffer[y - 1][x - 1], (Cell{' ', 0x30}));
  EXPECT_EQ(CursorX, 10);
  EXPECT_EQ(CursorY, 20);
  CloseWindow();
}

TEST_F(WindowStackTest, EvenColourBlanksInTheCurrentColours) {
  SetForeground(14);
  SetBackground(1);
  OpenWindow(2, 2, 4, 3);
  // Colour 2 is even and is ignored: background 1 and foreground 14 stay, which makes 0x1E.
  FillWindow(2);
  for (int y = 2; y <= 3; ++y)
    for (int x = 2; x <= 4; ++x) ASSERT_EQ(ScreenBuffer[y - 1][x - 1], (Cell{' ', 0x1E}));
  CloseWindow();
}

TEST_F(WindowStackTest, BackgroundsTakeTheLowThreeBits) {
  OpenWindow(1, 1, 2, 1);
  // 13 is 8 + 5, and the background keeps the 5, hence 0x50.
  FillWindow(13);
  EXPECT_EQ(ScreenBuffer[0][0].Attr, 0x50);
  FillWindow(15);
  EXPECT_EQ(ScreenBuffer[0][0].Attr, 0x70);
  CloseWindow();
}

TEST_F(WindowStackTest, InvalidRectangleKeepsTheWindowButStillCounts) {
  OpenWindow(10, 10, 70, 20);
  // Left 50 is past right 40, so the current window stays 10 to 70. The block is pushed all the
  // same, and each open still needs its own close.
  OpenWindow(50, 5, 40, 9);
  EXPECT_EQ(WindowDepth, 2);
  EXPECT_EQ(CurrentWindow.X1, 10);
  CloseWindow();
  EXPECT_EQ(CurrentWindow.X1, 10);
  CloseWindow();
  EXPECT_EQ(CurrentWindow.X1, 1);
}

}  // namespace
