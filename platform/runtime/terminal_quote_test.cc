/*
 * Runs a table of names through QuoteForTerminal, without and with quoting asked for, and compares
 * the exact text.
 */
#include "platform/runtime/terminal_quote.h"

#include <gtest/gtest.h>

namespace {

TEST(TerminalQuote, PrintsNamesAsLsDoesOnATerminal) {
  // The two results differ only for names that are printable throughout; one bad byte brings shell
  // quoting either way. Neighbouring bad bytes share one $'...', as \a and \033 do in the fifth
  // row. In the C1 row both bytes are escaped: \xc2\x9b is refused as a sequence, and \x9b alone
  // begins none.
  const struct {
    std::string_view Name;
    const char* Shown;   // as the drive table prints it
    const char* Quoted;  // inside a message
  } kCases[] = {
      {"/home/user", "/home/user", "'/home/user'"},
      {"/mnt/caf\xc3\xa9 disk", "/mnt/caf\xc3\xa9 disk", "'/mnt/caf\xc3\xa9 disk'"},
      {"/mnt/it's", "/mnt/it's", "'/mnt/it'\\''s'"},
      {"a\nb", "'a'$'\\n''b'", "'a'$'\\n''b'"},
      {"/m/\x1b]0;t\x07\x1b[2J", "'/m/'$'\\033'']0;t'$'\\a\\033''[2J'",
       "'/m/'$'\\033'']0;t'$'\\a\\033''[2J'"},
      {"it's\x1b", "'it'\\''s'$'\\033'", "'it'\\''s'$'\\033'"},
      {"x\x7fy", "'x'$'\\177''y'", "'x'$'\\177''y'"},
      {"\t", "$'\\t'", "$'\\t'"},
      {"bad\xffz", "'bad'$'\\377''z'", "'bad'$'\\377''z'"},
      {"c1\xc2\x9bq", "'c1'$'\\302\\233''q'", "'c1'$'\\302\\233''q'"},   // a C1 CSI
      {"cut\xc3", "'cut'$'\\303'", "'cut'$'\\303'"},                     // a sequence cut short
      {"long\xc0\xaf", "'long'$'\\300\\257'", "'long'$'\\300\\257'"},   // an overlong "/"
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(QuoteForTerminal(c.Name), c.Shown);
    EXPECT_EQ(QuoteForTerminal(c.Name, true), c.Quoted);
  }
}

}  // namespace
