// The menu bar on the first row of the tree panel, with the current drive and
// its free space in thousands of bytes.
#ifndef HALVEX_SHELL_STATUS_LINE_STATUS_LINE_H_
#define HALVEX_SHELL_STATUS_LINE_STATUS_LINE_H_

#include <cstdint>

#include "platform/runtime/bounded_string.h"

/// Free bytes on the current drive; -1 when they cannot be read.
extern int64_t DiskFreeBytes;
/// The current drive's letter.
extern BoundedString<1> CurrentDrive;

/// Draws row 1 of the current window; leaves the colours blue on green.
void DrawStatusLine();

#endif  // HALVEX_SHELL_STATUS_LINE_STATUS_LINE_H_
