/*
 * Tests the command-line parser, the usage text and the cwd-file writer of the host layer by
 * calling them directly. Parse puts a program name before a test's arguments and hands back the
 * result, the options and the error together, so that a test can look at whichever it needs. The
 * expected messages are written out in full, so a change of wording in the parser or in
 * CwdFileError has to be made here too. The writer tests touch the real file system: one file in
 * the temporary directory, and paths that the system refuses.
 */
#include "platform/options/host_options.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Ok has no initial value; Parse sets it before the struct is read.
struct Parsed {
  bool Ok;
  HostOptions Options;
  std::string Error;
};

Parsed Parse(std::vector<const char*> args) {
  // The parser expects the program name at index 0, as main gets it. No null pointer ends this
  // array, unlike main's argv, so the parser has to stop by argc.
  args.insert(args.begin(), "halvex");
  Parsed p;
  p.Ok = ParseHostOptions(static_cast<int>(args.size()), args.data(), &p.Options, &p.Error);
  return p;
}

std::string DriveList(const HostOptions& o) {
  std::string text;
  // The ';' after each drive makes the order and the number of drives show in a single comparison.
  for (const DriveSpec& d : o.Drives) text += std::string(1, d.Letter) + "=" + d.HostDir + ";";
  return text;
}

TEST(HostOptions, NoArgumentsMeansDefaults) {
  Parsed p = Parse({});
  ASSERT_TRUE(p.Ok);
  EXPECT_TRUE(p.Options.Drives.empty());
  EXPECT_EQ(p.Options.CwdFile, "");
  EXPECT_FALSE(p.Options.Quiet || p.Options.ListDrives || p.Options.Help || p.Options.Version);
}

TEST(HostOptions, ReadsEveryOption) {
  // Mixes both ways to give a value: as the next argument and after '='. The letter c comes back
  // as C, and only the first '=' divides a drive, so the second directory is "/var/x=y".
  Parsed p = Parse({"--drive", "c=/tmp", "--drive=D=/var/x=y", "--cwd-file", "/tmp/cwd",
                    "--quiet", "--drives", "--help", "--version"});
  ASSERT_TRUE(p.Ok) << p.Error;
  EXPECT_EQ(DriveList(p.Options), "C=/tmp;D=/var/x=y;");
  EXPECT_EQ(p.Options.CwdFile, "/tmp/cwd");
  EXPECT_TRUE(p.Options.Quiet && p.Options.ListDrives && p.Options.Help && p.Options.Version);
  EXPECT_EQ(Parse({"--cwd-file=/tmp/a b"}).Options.CwdFile, "/tmp/a b");
}

TEST(HostOptions, ShortHelpAndVersionAsEveryPeerTakesThem) {
  Parsed help = Parse({"-h"});
  ASSERT_TRUE(help.Ok) << help.Error;
  // Each short form must set its own flag and leave the other alone, which catches the two being
  // swapped.
  EXPECT_TRUE(help.Options.Help);
  EXPECT_FALSE(help.Options.Version);
  Parsed version = Parse({"-V"});
  ASSERT_TRUE(version.Ok) << version.Error;
  EXPECT_TRUE(version.Options.Version);
  EXPECT_FALSE(version.Options.Help);
  // Only these two: the other options have no short form, nor is -v -V.
  for (const char* other : {"-v", "-H", "-hV", "-d"}) EXPECT_FALSE(Parse({other}).Ok) << other;
}

TEST(HostOptions, RefusesWhatItDoesNotKnow) {
  struct Bad {
    std::vector<const char*> Args;
    const char* Error;
  };
  // A flag refuses a value (--quiet=1), and a drive needs exactly one ASCII letter: \xc3\xa9 is
  // one letter in UTF-8 but two bytes. In the last row the good options before the bad one do not
  // save the parse.
  const Bad kBad[] = {
      {{"--bogus"}, "halvex: unknown argument '--bogus' (see halvex --help)"},
      {{"-q"}, "halvex: unknown argument '-q' (see halvex --help)"},
      {{"C=/tmp"}, "halvex: unknown argument 'C=/tmp' (see halvex --help)"},
      {{"--quiet=1"}, "halvex: unknown argument '--quiet=1' (see halvex --help)"},
      {{"--drive"}, "halvex: --drive needs X=DIR (see halvex --help)"},
      {{"--drive", "C"}, "halvex: --drive needs a letter, '=' and a directory, not 'C' "
                         "(see halvex --help)"},
      {{"--drive", "C="}, "halvex: --drive needs a letter, '=' and a directory, not 'C=' "
                          "(see halvex --help)"},
      {{"--drive", "1=/tmp"}, "halvex: --drive needs a letter, '=' and a directory, not "
                              "'1=/tmp' (see halvex --help)"},
      {{"--drive", "CD=/tmp"}, "halvex: --drive needs a letter, '=' and a directory, not "
                               "'CD=/tmp' (see halvex --help)"},
      {{"--drive", "\xc3\xa9=/tmp"}, "halvex: --drive needs a letter, '=' and a directory, "
                                     "not '\xc3\xa9=/tmp' (see halvex --help)"},
      {{"--cwd-file"}, "halvex: --cwd-file needs a file name (see halvex --help)"},
      {{"--cwd-file="}, "halvex: --cwd-file needs a file name (see halvex --help)"},
      {{"--quiet", "--help", "--nope"}, "halvex: unknown argument '--nope' (see halvex --help)"},
  };
  for (const Bad& bad : kBad) {
    Parsed p = Parse(bad.Args);
    EXPECT_FALSE(p.Ok) << bad.Error;
    EXPECT_EQ(p.Error, bad.Error);
    EXPECT_EQ(p.Error.find('\n'), std::string::npos);
  }
}

TEST(HostOptions, UsageNamesEveryOption) {
  std::string usage = HostUsage();
  // The texts are looked for anywhere in the usage, so its layout and order may change freely.
  for (const char* option : {"--drive X=DIR", "--cwd-file FILE", "--quiet", "--drives",
                             "-h, --help", "-V, --version"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
}

// A new user learns from --help how to leave and what the keys of the tree and
// the file list are, and where to read more; the summary is the end of it.
TEST(HostOptions, UsageEndsWithTheKeysAndTheManual) {
  std::string usage = HostUsage();
  // The two newlines are part of the search: the keys must form a paragraph of their own. Without
  // a match keys is npos and substr below would throw, hence the ASSERT.
  size_t keys = usage.find("\n\nKeys: Esc leaves halvex");
  ASSERT_NE(keys, std::string::npos) << usage;
  std::string summary = usage.substr(keys);
  for (const char* key : {"O file list", "C make current", "R remove", "M make a subdirectory",
                          "D drive", "Enter mark", "C copy", "M move", "D delete", "K invert"})
    EXPECT_NE(summary.find(key), std::string::npos) << key;
  // Takes the last line. The search starts at size - 2 to step over the final newline: in
  // "a\nb\n", of size 4, it starts at 2, finds the newline at 1, and substr(2) gives "b\n".
  EXPECT_EQ(summary.substr(summary.rfind('\n', summary.size() - 2) + 1),
            "Every key is in the manual page halvex(1): man halvex\n");
  EXPECT_EQ(summary.find("--"), std::string::npos) << "no option after the keys";
}

}  // namespace

namespace {

TEST(HostOptions, ARelativeCwdFileIsTakenFromTheStart) {
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(Parse({"--cwd-file", "rel.txt"}).Options.CwdFile, std::string(cwd) + "/rel.txt");
  // The ".." must stay as written: if sub is a symbolic link, removing "sub/.." from the text
  // could name another file.
  EXPECT_EQ(Parse({"--cwd-file=sub/../x"}).Options.CwdFile, std::string(cwd) + "/sub/../x");
}

// A file that cannot be opened also reads as "", so a check for empty contents relies on the
// result 0 of the write before it.
std::string Contents(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(HostOptions, CwdFileHoldsTheChosenDirectoryOrNothing) {
  std::string file = ::testing::TempDir() + "halvex_cwd_file_test";
  EXPECT_EQ(WriteCwdFile(file.c_str(), "/home/a b"), 0);
  EXPECT_EQ(Contents(file), "/home/a b\n");
  // This text is shorter than the one before, 5 bytes against 10, so a file not emptied first
  // would show the old tail.
  EXPECT_EQ(WriteCwdFile(file.c_str(), "/tmp"), 0);  // replaces what was there
  EXPECT_EQ(Contents(file), "/tmp\n");
  EXPECT_EQ(WriteCwdFile(file.c_str(), ""), 0);  // C never used: nothing
  EXPECT_EQ(Contents(file), "");
  std::remove(file.c_str());
}

TEST(HostOptions, CwdFileThatCannotBeWrittenIsAnError) {
  // The failures come at different steps: the missing directory and /tmp, a directory itself, fail
  // when opened for writing, while /dev/full opens and refuses the data. The writer must therefore
  // report errors of both steps.
  const struct {
    const char* File;
    int Err;
  } kCases[] = {{"/nonexistent-dir/cwd", ENOENT}, {"/dev/full", ENOSPC}, {"/tmp", EISDIR}};
  for (const auto& c : kCases) EXPECT_EQ(WriteCwdFile(c.File, "/tmp"), c.Err) << c.File;
  EXPECT_EQ(CwdFileError("/nonexistent-dir/cwd", ENOENT),
            "halvex: cannot write the cwd file /nonexistent-dir/cwd: No such file or directory");
  // A newline in the path must not break the message in two, so the path appears in shell quoting,
  // while the plain path above stays bare.
  EXPECT_EQ(CwdFileError("/tmp/a\nb", EISDIR),
            "halvex: cannot write the cwd file '/tmp/a'$'\\n''b': Is a directory");
}

}  // namespace
