/*
 * Appends parts to a string of at most six characters and compares it with one assigned the joined
 * text, so cutting at every step must equal cutting once.
 */
#include "platform/runtime/bounded_string.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Appending keeps what assigning the joined text would: its first Max characters.
TEST(BoundedString, AppendingKeepsTheFirstCharactersOfTheWhole) {
  struct Case {
    std::string Start;
    std::vector<std::string> Parts;
  };
  // With "abcde", the "f" fills the string and the "g" finds no room, leaving "abcdef".
  std::vector<Case> cases{{"", {}},           {"", {"ab"}},          {"C:", {"\\", "DIR"}},
                          {"ab", {"cdef"}},   {"abcde", {"f", "g"}}, {"abcdef", {"x"}},
                          {"abc", {"", "de"}}};
  for (const Case& c : cases) {
    BoundedString<6> appended(c.Start);
    std::string whole = c.Start;
    for (const std::string& part : c.Parts) {
      appended.Append(part);
      whole += part;
    }
    EXPECT_EQ(appended.View(), BoundedString<6>(whole).View()) << whole;
  }
}

}  // namespace
