// The screen model as an SVG image: a grid of 10 x 20 pixel cells in the
// sixteen text colours, the line characters drawn as lines and the blocks as
// rectangles, every other character as text in a monospace font. Blinking
// is not shown.
#ifndef HALVEX_TOOLS_SCREEN_SVG_H_
#define HALVEX_TOOLS_SCREEN_SVG_H_

#include <string>

#include "platform/console/cp437.h"

#include "platform/console/console.h"

inline int CellForeground(Cell c) { return c.Attr & 15; }
inline int CellBackground(Cell c) { return (c.Attr >> 4) & 7; }


/// The whole screen as an SVG document.
std::string ScreenSvg(const Cell (&screen)[kScreenRows][kScreenColumns]);

#endif  // HALVEX_TOOLS_SCREEN_SVG_H_
