/*
 * Checks how host names get 8.3 names and keep them, first on the tables alone and then through
 * searches, opens and directory changes on a mapped drive. The tables are state of the whole
 * process, so the tests that work on them directly call ForgetShortNames before asking for a root
 * table. AssignShortNames only proposes names; BindName is what makes one last, and several tests
 * bind first to see what a later naming must respect. The DiskTest cases create real host files,
 * call MapC and compare what a search lists with what the same names then open.
 */
#include "platform/short_names/short_names.h"

#include <fcntl.h>

#include <set>

#include "platform/disk/drive_seam.h"
#include "tests/disk_fixture.h"

TEST(ShortNameRules, ValidNames) {
  for (const char* good :
       {"A", "README", "READ.ME", "AUTOEXEC.BAT", "X~1", "$$$.{}", "12345678.123"})
    EXPECT_TRUE(IsShortName(good)) << good;
  // IsShortName splits at the first dot only. "A." fails because the part after the dot is empty,
  // ".A" because the part before it is, and "A.B.C" because the rest, "B.C", holds a dot, which is
  // no legal character. "readme" fails since nothing is capitalised on the caller's behalf.
  for (const char* bad : {"", ".", "..", "readme", "A B", "123456789", "A.1234", "A.", ".A",
                          "A.B.C", "A+B", "\xc3\xa9T\xc3\xa9"})
    EXPECT_FALSE(IsShortName(bad)) << bad;
}

TEST(ShortNameRules, AssignmentTable) {
  struct Case {
    std::vector<std::string_view> Hosts;  // in byte order
    std::vector<std::string> Expected;
  };
  // A candidate that fails leads to a generated name. "x." gives the candidate "X.", whose
  // extension is empty, so it becomes X~1. "..." has nothing left after its leading dots, so its
  // basis falls back to "_". In "caf\xc3\xa9" the two bytes of the last letter give a single "_",
  // because continuation bytes are skipped.
  const Case cases[] = {
      {{"readme.txt"}, {"README.TXT"}},
      {{"README.TXT", "readme.txt"}, {"README.TXT", "README~1.TXT"}},
      {{"Program Files"}, {"PROGRA~1"}},
      {{"a very long name.html"}, {"A_VERY~1.HTM"}},
      {{".bashrc", ".config"}, {"BASHRC~1", "CONFIG~1"}},
      {{"archive.tar.gz"}, {"ARCHIV~1.GZ"}},
      {{"FOO~1", "foo 1"}, {"FOO~1", "FOO_1~1"}},
      {{"caf\xc3\xa9.txt"}, {"CAF_~1.TXT"}},
      {{"..."}, {"_~1"}},
      {{"x.", "x.y"}, {"X~1", "X.Y"}},
  };
  for (const Case& c : cases) {
    ForgetShortNames();
    uint32_t table = RootTable("/nowhere");
    std::vector<NameString> got = AssignShortNames(table, c.Hosts);
    ASSERT_EQ(got.size(), c.Expected.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].Str(), c.Expected[i]) << c.Hosts[i];
  }
  ForgetShortNames();
}

TEST(ShortNameRules, ADirectorysNameNeverHasAnExtension) {
  struct Case {
    std::vector<std::string_view> Hosts;  // in byte order
    std::vector<bool> Directories;
    std::vector<std::string> Expected;
  };
  // The candidate has its dots replaced before its length is checked: "lib.so.d" becomes LIB_SO_D,
  // exactly 8 characters, and is taken as it is, while "my.project" becomes MY_PROJECT, 10
  // characters, and needs a number. The first character is exempt from the replacement, so
  // ".config" keeps its dot, is no valid candidate and gets CONFIG~1.
  const Case cases[] = {
      {{"conf.d"}, {true}, {"CONF_D"}},
      {{"conf.d"}, {false}, {"CONF.D"}},  // a file keeps its extension
      {{"python3.11"}, {true}, {"PYTHON~1"}},
      {{"python3.10", "python3.11"}, {true, true}, {"PYTHON~1", "PYTHON~2"}},
      {{"sources.list.d"}, {true}, {"SOURCE~1"}},
      {{"release-1.2"}, {true}, {"RELEAS~1"}},
      {{"my.project"}, {true}, {"MY_PRO~1"}},
      {{"a.b.c"}, {true}, {"A_B_C"}},
      {{"x."}, {true}, {"X_"}},
      {{".config", ".local.d"}, {true, true}, {"CONFIG~1", "LOCAL_~1"}},  // hidden still
      {{"CONF_D", "conf.d"}, {false, true}, {"CONF_D", "CONF_D~1"}},    // taken by a file
      {{"conf.d", "conf_d"}, {true, false}, {"CONF_D", "CONF_D~1"}},    // byte order decides
      {{"lib.so", "lib.so.d"}, {false, true}, {"LIB.SO", "LIB_SO_D"}},
      {{"README", "docs.v2"}, {true, true}, {"README", "DOCS_V2"}},
  };
  for (const Case& c : cases) {
    ForgetShortNames();
    uint32_t table = RootTable("/nowhere");
    std::vector<NameString> got = AssignShortNames(table, c.Hosts, c.Directories);
    ASSERT_EQ(got.size(), c.Expected.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].Str(), c.Expected[i]) << c.Hosts[i];
  }
  ForgetShortNames();
  // Only a dot after the leading ones makes a directory's name differ.
  for (const char* differs : {"conf.d", ".local.d", "x.", "a..b"})
    EXPECT_TRUE(KindDecidesName(differs)) << differs;
  for (const char* same : {"README", ".config", "..a", "..."})
    EXPECT_FALSE(KindDecidesName(same)) << same;
}

TEST(ShortNameRules, ManyNamesSharingABasis) {
  ForgetShortNames();
  std::vector<std::string> hosts;
  // Counting from 10000 gives every number five digits (up to 11199), so byte order is also
  // numeric order and got[i] is expected to carry the number i + 1.
  for (int i = 0; i < 1200; ++i)
    hosts.push_back("long file name " + std::to_string(10000 + i) + ".text");
  std::sort(hosts.begin(), hosts.end());
  // The views point into the strings of hosts, so they are taken only after the sort, and hosts
  // must stay unchanged while they are used.
  std::vector<std::string_view> views(hosts.begin(), hosts.end());
  std::vector<NameString> got = AssignShortNames(RootTable("/nowhere"), views);
  std::set<std::string> distinct;
  for (const NameString& n : got) {
    EXPECT_TRUE(IsShortName(n.Str())) << n.Str();
    distinct.insert(n.Str());
  }
  EXPECT_EQ(distinct.size(), hosts.size());
  // The name part keeps 8 characters, so each further digit costs one of the basis LONG_FIL: six
  // are left before ~1, five before ~10, four before ~100 and three before ~1000.
  EXPECT_EQ(got[0].Str(), "LONG_F~1.TEX");
  EXPECT_EQ(got[8].Str(), "LONG_F~9.TEX");
  EXPECT_EQ(got[9].Str(), "LONG_~10.TEX");
  EXPECT_EQ(got[98].Str(), "LONG_~99.TEX");
  EXPECT_EQ(got[99].Str(), "LONG~100.TEX");
  EXPECT_EQ(got[999].Str(), "LON~1000.TEX");
  ForgetShortNames();
}

// Names bound before keep their holders and are taken from the others, in
// this table only: another directory's bindings take nothing here.
TEST(ShortNameRules, BoundNamesStayAndAreTakenInTheirTableAlone) {
  struct Case {
    std::vector<std::pair<std::string_view, std::string_view>> Bound;  // host, short name
    std::vector<std::string_view> Hosts;                                // in byte order
    std::vector<std::string> Expected;
  };
  const Case cases[] = {
      {{{"readme", "README"}}, {"README", "readme"}, {"README~1", "README"}},
      {{{"gone", "KEEP"}}, {"keep"}, {"KEEP~1"}},  // held by a host that is not listed
      {{{"x y", "X_Y~1"}}, {"x y", "x_y"}, {"X_Y~1", "X_Y"}},
      {{{"a+b", "A_B~1"}}, {"a b", "a+b"}, {"A_B~2", "A_B~1"}},
      {{{"other", "FOO~1"}}, {"foo bar", "foo~1"}, {"FOO_BA~1", "FOO~1~1"}},
  };
  for (const Case& c : cases) {
    ForgetShortNames();
    uint32_t table = RootTable("/nowhere");
    // The number of this binding doubles as the table of "sub". The expected names are bound there
    // before the naming, so a lookup that ignored the table would find them taken and give other
    // names.
    uint32_t other = BindName(table, "sub", "SUB");
    for (const auto& [host, name] : c.Bound) BindName(table, host, name);
    for (size_t i = 0; i < c.Hosts.size(); ++i) BindName(other, c.Hosts[i], c.Expected[i]);
    std::vector<NameString> got = AssignShortNames(table, c.Hosts);
    ASSERT_EQ(got.size(), c.Expected.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].Str(), c.Expected[i]) << c.Hosts[i];
  }
  ForgetShortNames();
}

// A binding gives its short name back, and is found by it and by its host
// name, however the name was made: kept, or made again from the host name.
TEST(ShortNameRules, EveryBoundNameIsFoundAsBound) {
  struct Case {
    std::string_view Host;
    std::string_view Short;
  };
  std::string longDotted = "long.name.with.dots";
  // The rows cover each way a short name is stored. A generated name is remade from its number
  // only up to 2047, which is what 11 bits hold, so LON~2047 is remade and LON~2048 is kept in the
  // pool. ZERO_~01 reads as number 1, but remaking it gives ZERO_P~1, so it is kept too. M~123456
  // has more digits than NumberOf reads, and FOO~1 does not come from "other" at all.
  const Case cases[] = {
      {"readme", "README"},         {"conf.d", "CONF.D"},          // a file's candidate
      {"conf.v", "CONF_V"},         {"x.", "X_"},                  // a directory's
      {"python3.11", "PYTHON~1"},   {"python3.12", "PYTHON~1.12"},  // as a directory, a file
      {"caf\xc3\xa9.d", "CAF__D~1"}, {"caf\xc3\xa9.txt", "CAF_~1.TXT"},  // UTF-8
      {".config", "CONFIG~1"},      {".local.d", "LOCAL_~1"},      {"...", "_~1"},
      {"..a.b", "A~1.B"},           {"a very long name", "A_VERY~1"},
      {"long file 10", "LONG_~10"}, {"long file 999", "LONG~999"},  // numbers of more digits
      {"long file 2047", "LON~2047"}, {"long file 2048", "LON~2048"},
      {"long file 9999", "LON~9999"}, {"many long file", "M~123456"},
      {"a~b~c d", "A~B~C_~1"},      {"a~b", "A~B"},                {"a~1 b", "A~1_B~1"},
      {"other", "FOO~1"},           {"zero pad", "ZERO_~01"},     {"plus+", "PLUS_"},
      {longDotted, "LONG_N~3"},     {"up.tar.gz", "UP_TAR~1.GZ"},
  };
  ForgetShortNames();
  uint32_t table = RootTable("/nowhere");
  std::vector<uint32_t> bound;
  for (const Case& c : cases) bound.push_back(BindName(table, c.Host, c.Short));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(BoundShort(bound[i]).View(), c.Short) << c.Host;
    EXPECT_EQ(BoundHost(bound[i]), c.Host) << c.Host;
    EXPECT_EQ(FindShortName(table, c.Short), bound[i]) << c.Host;
    EXPECT_EQ(FindHostName(table, c.Host), bound[i]) << c.Host;
    // Binding a host again must return its first binding and add no second record.
    EXPECT_EQ(BindName(table, c.Host, c.Short), bound[i]) << c.Host;
  }
  for (std::string_view none : {"CONF_D", "PYTHON~2", "PYTHON~1.11", "README~1", "LON~204"})
    EXPECT_EQ(FindShortName(table, none), kNoBinding) << none;
  // "CONF.D" is the short name of "conf.d" but no host name here. FindHostName does reach that
  // binding by way of the candidate, and must reject it because the host name stored there
  // differs.
  for (std::string_view none : {"python3.1", "conf.w", "CONF.D", "long file 2046"})
    EXPECT_EQ(FindHostName(table, none), kNoBinding) << none;
  // A later naming of the same directory keeps every name as bound.
  std::vector<std::string_view> hosts;
  for (const Case& c : cases) hosts.push_back(c.Host);
  std::sort(hosts.begin(), hosts.end());
  std::vector<NameString> again = AssignShortNames(table, hosts);
  for (size_t i = 0; i < hosts.size(); ++i)
    EXPECT_EQ(again[i], BoundShort(FindHostName(table, hosts[i]))) << hosts[i];
  ForgetShortNames();
}

TEST(ShortNameRules, BindingsAreCompact) {
  ForgetShortNames();
  uint32_t table = RootTable("/nowhere");
  // Each short name is its host name in capitals, so the pool holds only the host name and the
  // index by host name gets no entry for it. The limit below therefore also guards against storing
  // such names twice.
  for (int i = 0; i < 100000; ++i) {
    std::string host = "dir" + std::to_string(i);
    BindName(table, host, UpperCase(host));
  }
  EXPECT_LT(ShortNameBytes(), 100000u * 80);
  EXPECT_EQ(BoundHost(FindShortName(table, "DIR99999")), "dir99999");
  ForgetShortNames();
}

// Inodes of any width are held as noted, those noted before a wide one and
// after it alike; a binding never noted holds 0.
TEST(ShortNameRules, EachBindingHoldsTheInodeNotedLast) {
  ForgetShortNames();
  uint32_t table = RootTable("/nowhere");
  // The order matters: the first two values fit in 32 bits, so no high halves exist until the
  // third is noted. The earlier bindings must then read a high half of 0, and 7, noted afterwards,
  // must get one of its own.
  std::vector<uint64_t> inodes{12, 0xFFFFFFFF, uint64_t{1} << 32, 7, UINT64_MAX, 0x123456789A};
  std::vector<uint32_t> bindings;
  for (size_t i = 0; i < inodes.size(); ++i) {
    bindings.push_back(BindName(table, "d" + std::to_string(i), "D" + std::to_string(i)));
    NoteInode(bindings.back(), inodes[i]);
  }
  // Bound last and never noted, its number lies past the end of the inode array, where BoundInode
  // must answer 0 instead of reading.
  uint32_t unnoted = BindName(table, "never", "NEVER");
  for (size_t i = 0; i < inodes.size(); ++i) EXPECT_EQ(BoundInode(bindings[i]), inodes[i]) << i;
  EXPECT_EQ(BoundInode(unnoted), 0u);
  // Going from a wide inode to a narrow one must clear the high half too; left alone, it would
  // read back as 0xFFFFFFFF00000005.
  NoteInode(bindings[4], 5);
  EXPECT_EQ(BoundInode(bindings[4]), 5u);
  ForgetShortNames();
}

TEST_F(DiskTest, SearchGivesShortNamesThatResolveToTheirHostFiles) {
  File("readme.txt", "lower");
  File("README.TXT", "upper");
  File("A Long Document.text", "long");
  File("notes.md", "md");
  MapC();
  // The listing follows the byte order of the host names, not of the short ones: "README.TXT"
  // comes before "notes.md" and "readme.txt", which is also why the capital twin gets the plain
  // name.
  EXPECT_EQ(Names("\\*.*"), (Strings{"A_LONG~1.TEX", "README.TXT", "NOTES.MD", "README~1.TXT"}));
  struct Case {
    const char* Dos;
    const char* Content;
  } cases[] = {{"\\README.TXT", "upper"}, {"\\readme~1.txt", "lower"}, {"\\a_long~1.tex", "long"},
               {"notes.MD", "md"}};
  for (const Case& c : cases) {
    EXPECT_EQ(ReadThrough(c.Dos), c.Content) << c.Dos;
    EXPECT_EQ(TakeIoResult(), 0) << c.Dos;
  }
}

TEST_F(DiskTest, DottedDirectoriesAreReachedByNamesWithoutExtension) {
  Dir("conf.d");
  File("conf.d/main.cf", "main");
  Dir("python3.11");
  File("notes.txt");
  std::filesystem::create_directory_symlink("python3.11", Host("link.d"));
  // The second round uses the names without listing the directory first, so resolving a path has
  // to arrive at the same names as a search does.
  for (bool searchFirst : {true, false}) {
    SCOPED_TRACE(searchFirst ? "after a search" : "named before any search");
    ResetDrives();
    MapC();
    if (searchFirst) {
      EXPECT_EQ(Names("\\*.*"), (Strings{"CONF_D", "LINK_D", "NOTES.TXT", "PYTHON~1"}));
      // The pattern "*." matches only names without an extension, so NOTES.TXT drops out while the
      // dotted directories and the link to one stay.
      EXPECT_EQ(Names("\\*."), (Strings{"CONF_D", "LINK_D", "PYTHON~1"}));
    }
    ChangeDir("\\python~1");
    ASSERT_EQ(TakeIoResult(), 0);
    EXPECT_EQ(QueryCurrentDir(0), "C:\\PYTHON~1");
    EXPECT_EQ(std::filesystem::current_path(), Host("python3.11"));
    EXPECT_EQ(ReadThrough("\\CONF_D\\MAIN.CF"), "main");
    EXPECT_EQ(TakeIoResult(), 0);
    ChangeDir("\\");
    EXPECT_EQ(TakeIoResult(), 0);
  }
  // CONF_D stays with conf.d for the run: a file that would now be CONF_D
  // gets another name, and the gone directory's name reaches nothing.
  std::filesystem::remove_all(Host("conf.d"));
  File("CONF_D", "a file");
  EXPECT_EQ(Names("\\*.*"), (Strings{"CONF_D~1", "LINK_D", "NOTES.TXT", "PYTHON~1"}));
  ChangeDir("\\CONF_D");
  EXPECT_EQ(TakeIoResult(), 3);
}

TEST_F(DiskTest, AStaleNameNeverNamesAnotherFile) {
  File("abc", "first");
  MapC();
  EXPECT_EQ(Names("\\*.*"), (Strings{"ABC"}));
  // The host file goes, and a file that would now be ABC appears.
  std::filesystem::remove(Host("abc"));
  File("ABC", "second");
  EXPECT_EQ(Names("\\*.*"), (Strings{"ABC~1"}));
  FileVar f;
  BindFile(f, "\\ABC");
  OpenFile(f, 1);
  EXPECT_EQ(TakeIoResult(), 2);
  // The first file comes back under its own name: it is ABC again.
  File("abc", "back");
  // Both bindings still stand, so the newer file keeps ABC~1 although "ABC" sorts before "abc".
  EXPECT_EQ(Names("\\*.*"), (Strings{"ABC~1", "ABC"}));
  BindFile(f, "\\ABC");
  OpenFile(f, 1);
  ASSERT_EQ(TakeIoResult(), 0);
  char buf[8];
  int done;
  ReadBlock(f, buf, sizeof buf, done);
  // The block read adds no terminating zero, so the string takes its length from done.
  EXPECT_EQ(std::string(buf, done), "back");
}

TEST_F(DiskTest, ANewCaseTwinDoesNotTakeAGivenName) {
  File("mixed", "old");
  MapC();
  EXPECT_EQ(Names("\\*.*"), (Strings{"MIXED"}));
  File("MIXED", "new");  // sorts first in byte order, but MIXED is taken
  EXPECT_EQ(Names("\\*.*"), (Strings{"MIXED~1", "MIXED"}));
}

TEST_F(DiskTest, NamesAreDeterministicForAGivenContent) {
  // The files are created out of byte order, so the numbers must come from the sorted names:
  // "Alpha One", "alpha one" and "alpha two" share the first six characters ALPHA_ and take 1, 2
  // and 3.
  for (const char* n : {"zeta one", "alpha one", "alpha two", "Alpha One"}) File(n);
  MapC();
  Strings first = Names("\\*.*");
  ResetDrives();
  MapC();
  EXPECT_EQ(Names("\\*.*"), first);
  EXPECT_EQ(first, (Strings{"ALPHA_~1", "ALPHA_~2", "ALPHA_~3", "ZETA_O~1"}));
}

TEST_F(DiskTest, AHundredThousandEntryDirectory) {
  Dir("big");
  for (int i = 0; i < 100000; ++i) {
    int fd = open(Host("big/entry with a long name " + std::to_string(i)).c_str(),
                  O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // Closed at once, since 100,000 open descriptors would run into the usual limit of a process.
    close(fd);
  }
  File("big/plain.txt", "x");
  MapC();
  SearchRecord r;
  size_t count = 0;
  std::set<std::string> names;
  for (FindFirstEntry("\\BIG\\*.*", kAttrAll, r); SearchStatus == 0; FindNextEntry(r)) {
    ++count;
    names.insert(r.Name.Str());
  }
  EXPECT_EQ(count, 100003u);  // with . and ..
  // The set would be smaller than the count if two entries shared a name. The long names have one
  // basis, so their numbers reach 100000, where a single letter of it is left: E~100000.
  EXPECT_EQ(names.size(), 100003u);
  EXPECT_TRUE(names.count("PLAIN.TXT"));
}
