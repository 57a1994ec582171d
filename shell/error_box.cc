/*
 * Accepts any result code and does nothing with it.
 */
#include "shell/error_box.h"

void ShowIoError(int) {}
