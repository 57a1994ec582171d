// Program start and shutdown: the title screen, the tree panel, the scan of
// the current drive, the chime, the tree browser, and the way back to the
// screen as it was before the start.
#ifndef HALVEX_SHELL_PROGRAM_PROGRAM_H_
#define HALVEX_SHELL_PROGRAM_PROGRAM_H_

/// Draws the title screen in the current window and waits for one key.
void ShowTitle();

/// The whole run, from the title screen to the restored screen with the
/// cursor on row 25. Returns normally on Esc (exit code 0); an early end
/// unwinds as a ProgramEnd.
void RunProgram();

/// Frees every tree, list and saved screen still held (after an early end).
void FreeProgramState();

#endif  // HALVEX_SHELL_PROGRAM_PROGRAM_H_
