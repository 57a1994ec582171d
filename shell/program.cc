/*
 * Defines the two drive globals and three functions without effect.
 */
#include "shell/program.h"

int64_t DiskFreeBytes = -1;
BoundedString<1> CurrentDrive;

void ShowTitle() {}
void RunProgram() {}
void FreeProgramState() {}
