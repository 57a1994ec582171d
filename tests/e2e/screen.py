#!/usr/bin/env python3
"""Reads a tmux capture (capture-pane -p -e -N) into cells of a character and
DOS colours, and checks it against expectations.

  screen.py show CAPTURE            text rows, then fg/bg rows in hex
  screen.py check CAPTURE EXPECT... exit 0 when every cell is as expected,
                                    else 1 and the first cells that differ
  screen.py runs CAPTURE Y X1 X2    the cells X1 to X2 of row Y as runs of one
                                    look, a line each: the look's letters
                                    (b bold, k blink, r reverse, u underline;
                                    - none), a colon, the run's text

Expectations paint an expected screen in order, later ones over earlier ones;
then every cell is compared. Colours are DOS numbers (fg 0-15, plus 16 when
blinking; bg 0-7) or "d" for the terminal's default colour.

  fill X1 Y1 X2 Y2 FG BG    blanks in these colours
  text X Y FG BG STRING     the string from (X, Y) on
  bg X1 Y1 X2 Y2 BG         only the background is checked
  any X1 Y1 X2 Y2           nothing is checked

Coordinates count from 1, x column, y row, corners included. The screen is
the capture's size, at least 80 x 25; cells that no expectation paints must
be blanks in the default colours.
"""

import re
import sys

COLUMNS, ROWS = 80, 25
DEFAULT = "d"
# Terminal colour numbers 0-7 as DOS colours: the two orders differ.
DOS_OF_TERMINAL = [0, 4, 2, 6, 1, 5, 3, 7]


def dos_colour(terminal):
    return DOS_OF_TERMINAL[terminal & 7] + (terminal & 8)


class Pen:
    def __init__(self):
        self.reset()

    def reset(self):
        self.fg = DEFAULT
        self.bg = DEFAULT
        self.bold = False
        self.blink = False
        self.reverse = False
        self.underline = False

    def apply(self, params):
        codes = [int(p) if p else 0 for p in params.split(";")] if params else [0]
        i = 0
        while i < len(codes):
            c = codes[i]
            if c == 0:
                self.reset()
            elif c == 1:
                self.bold = True
            elif c == 22:
                self.bold = False
            elif c == 4:
                self.underline = True
            elif c == 24:
                self.underline = False
            elif c in (5, 6):
                self.blink = True
            elif c == 25:
                self.blink = False
            elif c == 7:
                self.reverse = True
            elif c == 27:
                self.reverse = False
            elif 30 <= c <= 37:
                self.fg = dos_colour(c - 30)
            elif 90 <= c <= 97:
                self.fg = dos_colour(c - 90 + 8)
            elif 40 <= c <= 47:
                self.bg = dos_colour(c - 40)
            elif 100 <= c <= 107:
                self.bg = dos_colour(c - 100 + 8)
            elif c == 39:
                self.fg = DEFAULT
            elif c == 49:
                self.bg = DEFAULT
            elif c in (38, 48) and i + 1 < len(codes):
                colour, used = self.extended(codes[i + 1:])
                if c == 38:
                    self.fg = colour
                else:
                    self.bg = colour
                i += used
            i += 1

    @staticmethod
    def extended(rest):
        """38;5;N or 38;2;R;G;B: a colour and the number of codes used."""
        if rest[0] == 5 and len(rest) > 1:
            n = rest[1]
            return (dos_colour(n) if n < 16 else "x%d" % n), 2
        if rest[0] == 2 and len(rest) > 3:
            return "rgb%d,%d,%d" % tuple(rest[1:4]), 4
        return "?", len(rest)

    def cell(self, char):
        fg, bg = self.fg, self.bg
        if self.bold and isinstance(fg, int) and fg < 8:
            fg += 8  # eight-colour terminals show bright foregrounds in bold
        if self.reverse:
            fg, bg = bg, fg
        if self.blink and isinstance(fg, int):
            fg += 16
        return (char, fg, bg, self.look())

    def look(self):
        """The attributes as letters, for terminals without colours."""
        flags = [(self.bold, "b"), (self.blink, "k"), (self.reverse, "r"), (self.underline, "u")]
        return "".join(letter for on, letter in flags if on) or "-"


# The DEC line-drawing set that a terminal switches to with SO (and back with
# SI), as the terminal's own line characters show.
DEC_GRAPHICS = dict(zip("jklmnqtuvwx,+.-0`afg~yz{|}h",
                        "┘┐┌└┼─├┤┴┬│←→↓↑█◆▒°±·≤≥π≠£░"))
SHIFT_OUT, SHIFT_IN = "\x0e", "\x0f"

SGR = re.compile(r"\x1b\[([0-9;:]*)m")
OTHER_ESCAPE = re.compile(r"\x1b(\[[0-9;:?]*[@-~]|\][^\x07\x1b]*(\x07|\x1b\\)|[()][0-9A-Za-z]|.)")


BLANK = (" ", DEFAULT, DEFAULT, "-")


def parse(text):
    """The capture as rows of (char, fg, bg) cells, at least ROWS rows of
    COLUMNS. The pen carries over from one line to the next: the capture is
    one stream, and so does the line-drawing set."""
    pen = Pen()
    graphics = False
    rows = []
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    for line in lines:
        row = []
        i = 0
        while i < len(line):
            if line[i] == "\x1b":
                m = SGR.match(line, i)
                if m:
                    pen.apply(m.group(1).replace(":", ";"))
                    i = m.end()
                    continue
                m = OTHER_ESCAPE.match(line, i)
                i = m.end() if m else i + 1
                continue
            if line[i] in (SHIFT_OUT, SHIFT_IN):
                graphics = line[i] == SHIFT_OUT
            else:
                char = DEC_GRAPHICS.get(line[i], line[i]) if graphics else line[i]
                row.append(pen.cell(char))
            i += 1
        rows.append(row)
    width = max([COLUMNS] + [len(row) for row in rows])
    rows += [[] for _ in range(ROWS - len(rows))]
    return [row + [BLANK] * (width - len(row)) for row in rows]


def colour_arg(text):
    return DEFAULT if text == DEFAULT else int(text)


def expected_screen(args, width, height):
    """Paints the expectations into a grid of (char, fg, bg); None is 'any'."""
    grid = [[BLANK] * width for _ in range(height)]

    def paint(x1, y1, x2, y2, value):
        for y in range(y1, y2 + 1):
            for x in range(x1, x2 + 1):
                grid[y - 1][x - 1] = value

    i = 0
    while i < len(args):
        kind = args[i]
        if kind == "fill":
            x1, y1, x2, y2 = map(int, args[i + 1:i + 5])
            paint(x1, y1, x2, y2, (" ", colour_arg(args[i + 5]), colour_arg(args[i + 6])))
            i += 7
        elif kind == "text":
            x, y = int(args[i + 1]), int(args[i + 2])
            fg, bg, string = colour_arg(args[i + 3]), colour_arg(args[i + 4]), args[i + 5]
            for n, ch in enumerate(string):
                grid[y - 1][x - 1 + n] = (ch, fg, bg)
            i += 6
        elif kind == "bg":
            x1, y1, x2, y2 = map(int, args[i + 1:i + 5])
            paint(x1, y1, x2, y2, (None, None, colour_arg(args[i + 5])))
            i += 6
        elif kind == "any":
            x1, y1, x2, y2 = map(int, args[i + 1:i + 5])
            paint(x1, y1, x2, y2, None)
            i += 5
        else:
            raise SystemExit("screen.py: unknown expectation %r" % kind)
    return grid


def describe(cell):
    char, fg, bg = cell[:3]
    shown = "any" if char is None else repr(char)
    return "%s fg %s bg %s" % (shown, "any" if fg is None else fg, bg)


def differences(cells, grid):
    found = []
    for y in range(len(cells)):
        for x in range(len(cells[y])):
            want, got = grid[y][x], cells[y][x]
            if want is None:
                continue
            if all(w is None or w == g for w, g in zip(want, got)):
                continue
            found.append("(%d,%d): want %s, got %s" % (x + 1, y + 1, describe(want), describe(got)))
    return found


def hex_colour(c):
    if c == DEFAULT:
        return "."
    return "%x" % (c & 15) if isinstance(c, int) else "?"


def show(cells):
    lines = ["".join(c[0] for c in row) for row in cells]
    lines.append("-- foreground (. default; blinking cells are listed below)")
    lines += ["".join(hex_colour(c[1]) for c in row) for row in cells]
    lines.append("-- background")
    lines += ["".join(hex_colour(c[2]) for c in row) for row in cells]
    blinking = ["(%d,%d)" % (x + 1, y + 1) for y, row in enumerate(cells)
                for x, c in enumerate(row) if isinstance(c[1], int) and c[1] >= 16]
    if blinking:
        lines.append("-- blinking: " + " ".join(blinking[:40]))
    return "\n".join(lines)


def runs(cells):
    """Runs of cells of one look: "look:text" lines."""
    lines = []
    for char, _, _, look in cells:
        if lines and lines[-1][0] == look:
            lines[-1][1] += char
        else:
            lines.append([look, char])
    return "\n".join("%s:%s" % (look, text) for look, text in lines)


def main(argv):
    if len(argv) < 3 or argv[1] not in ("show", "check", "runs"):
        raise SystemExit(__doc__)
    with open(argv[2], encoding="utf-8", errors="replace") as f:
        cells = parse(f.read())
    if argv[1] == "show":
        print(show(cells))
        return 0
    if argv[1] == "runs":
        y, x1, x2 = map(int, argv[3:6])
        print(runs(cells[y - 1][x1 - 1:x2]))
        return 0
    try:
        grid = expected_screen(argv[3:], len(cells[0]), len(cells))
    except IndexError:
        # A terminal just made larger may not have drawn its new cells yet.
        print("the expectations reach beyond the screen of %d x %d" % (len(cells[0]), len(cells)))
        return 1
    found = differences(cells, grid)
    if not found:
        return 0
    print("%d cells differ:" % len(found))
    print("\n".join(found[:20]))
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
