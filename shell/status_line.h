// The menu bar on the first row of the tree panel, with the current drive and
// its free space in thousands of bytes.
#ifndef HALVEX_SHELL_STATUS_LINE_H_
#define HALVEX_SHELL_STATUS_LINE_H_

/// Draws row 1 of the current window; leaves the colours blue on green.
void DrawStatusLine();

#endif  // HALVEX_SHELL_STATUS_LINE_H_
