#include "shell/error_box/error_box.h"

#include <string_view>

#include "platform/console/console.h"
#include "screen/window_stack/window_stack.h"

namespace {

struct IoMessage {
  int Code;
  std::string_view Text;
};

// The operating system's codes, the file layer's, then the hardware conditions.
constexpr IoMessage kIoMessages[] = {
    {2, "File Not Found"},
    {3, "Path Not Found"},
    {4, "Too Many Open Files"},
    {5, "File Access Denied"},
    {6, "Invalid File Handle"},
    {12, "Invalid Fiel Access Code"},
    {15, "Invalid Drive"},
    {16, "Cannot Remove Current Directory"},
    {17, "Cannot Rename Across Drives"},
    {100, "Disk Read Error"},
    {101, "Disk Write Error"},
    {102, "File Not Assigned"},
    {103, "File Not Open"},
    {104, "File Not Open For Input"},
    {105, "File Not Open For Output"},
    {106, "Invalid Numeric Format"},
    {150, "Disk is Write-Protected"},
    {151, "Unknown Unit"},
    {152, "Drive Not Ready"},
    {153, "Unknown Command"},
    {154, "CRC Error In Data"},
    {155, "Bad Drive Request Structure Length"},
    {156, "Disk Seek Error"},
    {157, "Unknown Media Type"},
    {158, "Sector Not Found"},
    {159, "Printer Out Of Paper"},
    {160, "Device Write Fault"},
    {161, "Hardware Failure"},
};

// Writes the message of code at the cursor; a code without one writes nothing.
void WriteIoMessage(int code) {
  for (const IoMessage& m : kIoMessages) {
    if (m.Code == code) {
      WriteText(m.Text);
      return;
    }
  }
}

}  // namespace

void ShowIoError(int code) {
  // The box is not painted: only the cells of the message change.
  OpenWindow(5, 3, 39, 7);
  MoveCursor(1, 1);
  SetForeground(15);
  SetBackground(4);
  SoundTone(50, 750);
  WriteIoMessage(code);
  // Any key closes the box; an extended key's scan code must not reach the
  // caller as a command letter (Left arrow would read as K).
  GetWholeKey();
  CloseWindow();
}
