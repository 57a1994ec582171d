/*
 * Checks drive mapping, the choice of the starting drive and the printed table against real host
 * directories. The drive table, the working directory and the free-space source belong to the
 * whole process, so order matters: drives are mapped first, then the process changes directory,
 * and only then does StartDrives read where it stands.
 */
#include "platform/disk/drives.h"

#include <sstream>

#include "platform/disk/drive_seam.h"
#include "tests/disk_fixture.h"

namespace {

// The letters and host directories of the drive table, "C: /dir" each.
Strings TableDirs() {
  Strings rows;
  std::istringstream text(DriveTableText());
  std::string line;
  while (std::getline(text, line)) {
    std::istringstream fields(line);
    std::string letter, free, dir;
    // The figure is read only to step over it. It has to be one word: of "not ready", the second
    // word would end up in front of the directory.
    fields >> letter >> free;
    // Takes the rest of the line, so a directory with blanks in its name stays whole.
    std::getline(fields >> std::ws, dir);
    rows.push_back(letter + " " + dir);
  }
  return rows;
}

}  // namespace

TEST_F(DiskTest, DriveOptionsAreCheckedWithOneLineMessages) {
  Dir("ok");
  File("plain");
  struct Case {
    std::vector<DriveSpec> Specs;
    std::string Message;
  } cases[] = {
      {{{'1', Host("ok")}}, "--drive 1=" + Host("ok") + ": the drive letter must be A to Z"},
      {{{'c', Host("ok")}, {'C', Host("ok")}},
       "--drive C=" + Host("ok") + ": drive C: is given twice"},
      {{{'D', Host("nope")}}, "--drive D=" + Host("nope") + ": No such file or directory"},
      {{{'E', Host("plain")}}, "--drive E=" + Host("plain") + ": not a directory"},
  };
  // In the case of the double letter, 'c' is already mapped as C when the second entry fails, so
  // the empty table shows that earlier drives are dropped too.
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(MapDrives(c.Specs, &error));
    EXPECT_EQ(error, c.Message);
    EXPECT_EQ(DriveTableText(), "");  // nothing stays mapped
  }
  std::string error;
  // Two letters may share a directory. The rows follow the letters, not the order given, so B
  // comes before Q.
  ASSERT_TRUE(MapDrives({{'q', Host("ok")}, {'B', Root + "/ok/../ok/"}}, &error)) << error;
  EXPECT_EQ(TableDirs(), (Strings{"B: " + Host("ok"), "Q: " + Host("ok")}));
}

TEST_F(DiskTest, TheDefaultTableLettersDiskFilesystemsByMountPoint) {
  for (const char* d : {"zeta/inner", "alpha", "with space", "snap", "tmp", "bind"}) Dir(d);
  File("file");
  std::string table = Root + "/mounts";
  // Left out are proc and tmp (source not under /dev/), snap (an image type), bind (its source
  // already has C:), file (not a directory) and gone (missing). Of the two mounts of /dev/sdb1,
  // zeta sorts before zeta/inner and takes the letter.
  std::ofstream(table) << "/dev/vda1 / ext4 rw 0 0\n"
                       << "proc /proc proc rw 0 0\n"
                       << "/dev/sdb1 " << Host("zeta") << " ext4 rw 0 0\n"
                       << "/dev/sdc1 " << Host("alpha") << " xfs rw 0 0\n"
                       << "/dev/loop3 " << Host("snap") << " squashfs ro 0 0\n"
                       << "/dev/sdb1 " << Host("zeta/inner") << " ext4 rw 0 0\n"
                       << "/dev/sdd1 " << Host("file") << " ext4 rw 0 0\n"
                       << "tmpfs " << Host("tmp") << " tmpfs rw 0 0\n"
                       << "/dev/sde1 " << Root << "/with\\040space vfat rw 0 0\n"
                       << "/dev/vda1 " << Host("bind") << " ext4 rw 0 0\n"
                       << "/dev/sdf1 " << Host("gone") << " ext4 rw 0 0\n";
  std::string error;
  ASSERT_TRUE(MapDefaultDrives(table, &error)) << error;
  // A skipped mount uses up no letter, so the three that remain get D, E and F without a gap.
  EXPECT_EQ(TableDirs(), (Strings{"C: /", "D: " + Host("alpha"), "E: " + Host("with space"),
                                  "F: " + Host("zeta")}));
  EXPECT_FALSE(MapDefaultDrives(Root + "/no-such-table", &error));
  EXPECT_NE(error.find("no-such-table"), std::string::npos);
}

TEST_F(DiskTest, StartingInADriveTakesItsDosForm) {
  Dir("C/Program Files/tools");
  Dir("C/nested/D/inside");
  std::string error;
  ASSERT_TRUE(
      MapDrives({{'C', Host("C")}, {'D', Host("C/nested/D")}, {'F', Host("C/nested")}}, &error));
  struct Case {
    std::string Cwd;
    std::string Current;  // QueryCurrentDir(0)
    std::string Host;     // where the process then is
  } cases[] = {
      {Host("C/Program Files/tools"), "C:\\PROGRA~1\\TOOLS", Host("C/Program Files/tools")},
      {Host("C/nested/D/inside"), "D:\\INSIDE", Host("C/nested/D/inside")},  // the deepest drive
      {Host("C/nested"), "F:\\", Host("C/nested")},
      {"/", "C:\\", Host("C")},  // held by no drive: the lowest letter, at its root
  };
  for (const Case& c : cases) {
    ASSERT_EQ(chdir(c.Cwd.c_str()), 0);
    // Each start first puts all drives back at their roots, so no case inherits the directory of
    // the one before.
    StartDrives();
    EXPECT_EQ(QueryCurrentDir(0), c.Current) << c.Cwd;
    EXPECT_EQ(CurrentHostDir(), c.Host) << c.Cwd;
    char cwd[PATH_MAX];
    // The process itself has moved: the case that starts in "/" ends in the directory of C:.
    EXPECT_EQ(std::string(getcwd(cwd, sizeof cwd)), c.Host);
  }
  EXPECT_EQ(QueryCurrentDir(4), "D:\\");  // every other drive at its root
}

TEST_F(DiskTest, AStartTooDeepForDosKeepsTheDeepestAncestorThatFits) {
  std::string rel;
  for (int i = 0; i < 10; ++i) rel += std::string(rel.empty() ? "" : "/") + "level" + char('0' + i);
  Dir(rel);  // 10 levels of 7 characters in DOS form: 63 up to level8, 70 in all
  MapC();
  ASSERT_EQ(chdir(Host(rel).c_str()), 0);
  // Names are dropped from the end until the DOS path fits: 70 characters are too many, and
  // without level9 the 63 left are accepted.
  StartDrives();
  EXPECT_EQ(QueryCurrentDir(0),
            "C:\\LEVEL0\\LEVEL1\\LEVEL2\\LEVEL3\\LEVEL4\\LEVEL5\\LEVEL6\\LEVEL7\\LEVEL8");
}

TEST_F(DiskTest, AStartOnAnotherFilesystemInsideTheDriveIsNotHeld) {
  Dir("C");
  Dir("D");
  TmpfsMount mounted(Host("C/mnt"), "size=64k");
  if (!mounted.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  std::string error;
  ASSERT_TRUE(MapDrives({{'D', Host("D")}, {'C', Host("C")}}, &error));
  // The path lies below C:, but the tmpfs has a device number of its own, so no drive holds it and
  // the start falls back to the lowest letter at its root.
  ASSERT_EQ(chdir(Host("C/mnt").c_str()), 0);
  StartDrives();
  EXPECT_EQ(QueryCurrentDir(0), "C:\\");
  ASSERT_EQ(chdir("/"), 0);
}

TEST_F(DiskTest, TheDriveTableShowsFreeBytes) {
  Dir("C");
  Dir("D");
  std::string error;
  ASSERT_TRUE(MapDrives({{'C', Host("C")}, {'D', Host("D")}}, &error));
  // The first figure does not fit in 32 bits, so it would come out wrong if it were narrowed on
  // its way to the table.
  SetFreeSpaceSource([](char letter) { return letter == 'C' ? int64_t{12345678901} : int64_t{7}; });
  EXPECT_EQ(DriveTableText(), "C:           12345678901  " + Host("C") +
                                  "\nD:                     7  " + Host("D") + "\n");
  // Readiness is looked at before the source is asked, so D: loses its figure although the source
  // would still answer 7. It keeps its letter and its row.
  std::filesystem::remove(Host("D"));
  EXPECT_EQ(DriveTableText(), "C:           12345678901  " + Host("C") +
                                  "\nD:             not ready  " + Host("D") + "\n");
}
