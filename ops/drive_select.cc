/*
 * Gives SelectDrive an empty body, leaving all three arguments unchanged.
 */
#include "ops/drive_select.h"

void SelectDrive(DirEntry*&, DirEntry*&, int&) {}
