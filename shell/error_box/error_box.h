// The error message box: a low buzz, one line in white on red at the top left
// of the screen, and a wait for one key.
#ifndef HALVEX_SHELL_ERROR_BOX_ERROR_BOX_H_
#define HALVEX_SHELL_ERROR_BOX_ERROR_BOX_H_

/// Shows the message of an I/O result code; a code without one shows nothing.
void ShowIoError(int code);

#endif  // HALVEX_SHELL_ERROR_BOX_ERROR_BOX_H_
