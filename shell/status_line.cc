/*
 * DrawStatusLine has an empty body here: a call leaves screen, cursor and colours unchanged.
 */
#include "shell/status_line.h"

void DrawStatusLine() {}
