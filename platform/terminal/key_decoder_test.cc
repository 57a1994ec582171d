/*
 * Checks the decoder from terminal input to PC key codes, and the reader that finds where a
 * control string ends. A table gives each input's expected result plain and after Esc, written as
 * text by Show() so that a failure reads easily. The control string tests feed characters one by
 * one, as a caller would: StartControlString first, then ContinueControlString until it returns
 * false. No terminal is needed, since Char() and Key() build the inputs directly.
 */
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TermInput Char(char32_t c) { return TermInput{false, c, {}}; }
TermInput Key(std::string_view name) { return TermInput{true, 0, name}; }

// Codes are joined by blanks, so {0, 30} becomes "0 30". The other kinds show as a word, which
// keeps "none" apart from a key with codes.
std::string Show(const DecodedKey& key) {
  switch (key.Kind) {
    case KeyKind::Break: return "break";
    case KeyKind::Suspend: return "suspend";
    case KeyKind::None: return "none";
    case KeyKind::Codes: break;
  }
  std::string text;
  for (uint8_t code : key.Codes)
    text += std::string(text.empty() ? "" : " ") + std::to_string(code);
  return text;
}

struct Case {
  TermInput In;
  const char* Plain;  // DecodeKey
  const char* Alt;    // DecodeAltKey: after Esc within the escape delay
};

// An Alt column that begins with 27 marks a key without an Alt code: DecodeAltKey then puts Esc
// before the plain codes, so Ctrl-A gives "27 1", and a key that has no plain code either gives
// "27" alone. Break and suspend come back unchanged. Function keys count up from the first of
// their row: F10 is 59 + 9 = 68, and with Alt 104 + 9 = 113.
const Case kCases[] = {
    // Printable keys are their code; Alt gives the key's Alt scan code.
    {Char('a'), "97", "0 30"},
    {Char('A'), "65", "0 30"},
    {Char('z'), "122", "0 44"},
    {Char('m'), "109", "0 50"},
    {Char('1'), "49", "0 120"},
    {Char('!'), "33", "0 120"},
    {Char('0'), "48", "0 129"},
    {Char('='), "61", "0 131"},
    {Char('/'), "47", "0 53"},
    {Char(' '), "32", "32"},
    // Letters and symbols outside ASCII come back as code page 437 codes.
    {Char(U'\u00e9'), "130", "27 130"},
    {Char(U'\u00c7'), "128", "27 128"},
    {Char(U'\u00a0'), "255", "27 255"},
    {Char(U'\u20ac'), "none", "27"},
    // Control keys.
    {Char(13), "13", "0 28"},
    {Char(27), "27", "0 1"},
    {Char(8), "8", "0 14"},
    {Char(127), "8", "0 14"},
    {Char(9), "9", "0 165"},
    {Char(1), "1", "27 1"},
    {Char(4), "4", "27 4"},
    {Char(6), "6", "27 6"},
    {Char(10), "10", "27 10"},
    {Char(19), "19", "27 19"},
    {Char(17), "17", "27 17"},
    {Char(0), "0 3", "27 0 3"},
    {Char(3), "break", "break"},
    {Char(26), "suspend", "suspend"},
    {Char(28), "none", "27"},
    // Cursor block.
    {Key("KEY_UP"), "0 72", "0 152"},
    {Key("KEY_DOWN"), "0 80", "0 160"},
    {Key("KEY_LEFT"), "0 75", "0 155"},
    {Key("KEY_RIGHT"), "0 77", "0 157"},
    {Key("KEY_PPAGE"), "0 73", "0 153"},
    {Key("KEY_NPAGE"), "0 81", "0 161"},
    {Key("KEY_HOME"), "0 71", "0 151"},
    {Key("KEY_END"), "0 79", "0 159"},
    {Key("KEY_IC"), "0 82", "0 162"},
    {Key("KEY_DC"), "0 83", "0 163"},
    {Key("KEY_FIND"), "0 71", "0 151"},
    {Key("KEY_SELECT"), "0 79", "0 159"},
    {Key("KEY_SR"), "0 72", "0 152"},
    {Key("KEY_SNEXT"), "0 81", "0 161"},
    {Key("kLFT5"), "0 115", "27 0 115"},
    {Key("kUP3"), "0 152", "27 0 152"},
    {Key("KEY_BTAB"), "0 15", "27 0 15"},
    {Key("KEY_BACKSPACE"), "8", "0 14"},
    {Key("KEY_ENTER"), "13", "0 28"},
    // Function keys: F1-F10, F11, F12, and with Shift, Ctrl and Alt.
    {Key("KEY_F(1)"), "0 59", "0 104"},
    {Key("KEY_F(10)"), "0 68", "0 113"},
    {Key("KEY_F(11)"), "0 133", "0 139"},
    {Key("KEY_F(12)"), "0 134", "0 140"},
    {Key("KEY_F(13)"), "0 84", "27 0 84"},
    {Key("KEY_F(22)"), "0 93", "27 0 93"},
    {Key("KEY_F(23)"), "0 135", "27 0 135"},
    {Key("KEY_F(24)"), "0 136", "27 0 136"},
    {Key("KEY_F(25)"), "0 94", "27 0 94"},
    {Key("KEY_F(34)"), "0 103", "27 0 103"},
    {Key("KEY_F(36)"), "0 138", "27 0 138"},
    {Key("KEY_F(37)"), "none", "27"},
    {Key("KEY_F(48)"), "none", "27"},
    {Key("KEY_F(49)"), "0 104", "27 0 104"},
    {Key("KEY_F(58)"), "0 113", "27 0 113"},
    {Key("KEY_F(59)"), "0 139", "27 0 139"},
    {Key("KEY_F(60)"), "0 140", "27 0 140"},
    {Key("KEY_F(61)"), "none", "27"},
    {Key("KEY_F(0)"), "none", "27"},
    // Keys with no PC code.
    {Key("KEY_MOUSE"), "none", "27"},
    {Key("KEY_F(x)"), "none", "27"},
};

TEST(KeyDecoder, MapsTerminalInputToPcCodes) {
  for (const Case& c : kCases) {
    // Characters are named by number, since many of them are control codes that would not print.
    std::string what = c.In.Function ? std::string(c.In.Name) : "char " + std::to_string(c.In.Char);
    EXPECT_EQ(Show(DecodeKey(c.In)), c.Plain) << what;
    EXPECT_EQ(Show(DecodeAltKey(c.In)), c.Alt) << "Esc, " << what;
  }
}

TEST(KeyDecoder, EveryLetterHasItsOwnAltCode) {
  std::string seen;
  for (char c = 'a'; c <= 'z'; ++c) {
    DecodedKey key = DecodeAltKey(Char(static_cast<char32_t>(c)));
    ASSERT_EQ(key.Codes.size(), 2u) << c;
    // The size alone proves little: a letter missing from the Alt table would come back as Esc and
    // the letter, also two codes. The leading 0 tells a scan code from that.
    EXPECT_EQ(key.Codes[0], 0) << c;
    EXPECT_EQ(seen.find(static_cast<char>(key.Codes[1])), std::string::npos) << c;
    seen += static_cast<char>(key.Codes[1]);
  }
}

// Control strings that the terminal sends on its own, each as the bytes after
// Esc: read to their last byte, not one beyond (here "x", a key typed next).
TEST(KeyDecoder, ControlStringsAreReadToTheirEnd) {
  const struct {
    const char* What;
    std::u32string Bytes;
  } kStrings[] = {
      {"focus in", U"[I"},
      {"focus out", U"[O"},
      {"cursor position report", U"[5;10R"},
      {"device attributes", U"[?64;1;2;6c"},
      {"X10 mouse report", U"[M !!"},
      {"X10 mouse report of bytes that are keys", U"[M#ab"},
      {"SGR mouse press", U"[<0;10;5M"},
      {"SGR mouse release", U"[<0;10;5m"},
      {"urxvt mouse report", U"[32;10;5M"},
      {"CSI with an intermediate", U"[1 q"},
      {"SS3 key", U"OP"},
      {"SS3 with modifiers", U"O5R"},
      {"OSC ended by BEL", U"]0;title\a"},
      {"OSC ended by ST", U"]11;rgb:0000/0000/0000\x1b\\"},
      {"OSC with a UTF-8 title", U"]2;caf\u00e9\a"},
      {"DCS", U"P1$r0m\x1b\\"},
      {"APC", U"_payload\x1b\\"},
      {"PM ended by C1 ST", U"^note\u009c"},
      {"SOS", U"Xtext\a"},
  };
  for (const auto& k : kStrings) {
    ControlString string;
    ASSERT_TRUE(StartControlString(string, Char(k.Bytes[0]))) << k.What;
    // The introducer went to StartControlString, so only what follows it is fed here.
    std::u32string rest = k.Bytes.substr(1) + U"x";
    size_t taken = 0;
    while (taken < rest.size() && ContinueControlString(string, Char(rest[taken]))) ++taken;
    EXPECT_EQ(taken + 1, rest.size() - 1) << k.What << ": the string ends at its last byte";
  }
  // A function key that the terminal matched ends a string too.
  ControlString string;
  ASSERT_TRUE(StartControlString(string, Char('[')));
  EXPECT_TRUE(ContinueControlString(string, Char('1')));
  // This holds for parameters; within the three raw bytes of an X10 mouse report the byte count
  // decides first.
  EXPECT_FALSE(ContinueControlString(string, Key("KEY_UP")));
}

TEST(KeyDecoder, OnlyTheIntroducersBeginAControlString) {
  // One object serves every call, because StartControlString resets it before looking at the
  // input.
  ControlString string;
  for (char32_t c : std::u32string(U"[O]P_^X"))
    EXPECT_TRUE(StartControlString(string, Char(c))) << static_cast<char>(c);
  for (char32_t c : std::u32string(U"ao1;\x1b\r\u00e9"))
    EXPECT_FALSE(StartControlString(string, Char(c))) << static_cast<uint32_t>(c);
  // A function key is turned down before its Char, which is 0 here, is looked at.
  EXPECT_FALSE(StartControlString(string, Key("KEY_UP")));
}

}  // namespace
