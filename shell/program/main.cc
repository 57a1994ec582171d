// The program entry: the host options, the drive table, the terminal, the
// run, and the same cleanup on every way out.
#include <cstdio>
#include <string>

#include "platform/console/console.h"
#include "platform/disk/disk.h"
#include "platform/disk/drives.h"
#include "platform/console/seams.h"
#include "platform/clock/host_clock.h"
#include "platform/options/host_options.h"
#include "platform/speaker/sound_speaker.h"
#include "platform/terminal/terminal.h"
#include "shell/program/program.h"
#include "shell/program/way_out.h"

namespace {

HostOptions options;

int Fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  return 2;
}

// The directory chosen with C, for the shell that started the program; 0 or
// errno. Safe in a signal handler.
int LeaveChosenDir() {
  return options.CwdFile.empty() ? 0 : WriteCwdFile(options.CwdFile.c_str(), ChosenHostDir());
}

// A second ending signal while the program is busy: what must not be left.
void EndInHandler() {
  RemoveTemporaries();
  LeaveChosenDir();
}

// The terminal first, so that a report lands on the normal screen; then the
// speaker, half-written copies, what an early end left, and the directory
// for the shell. False when the cwd file could not be written.
bool EndRun(bool early) {
  CloseTerminal();
  CloseSoundSpeaker();
  RemoveTemporaries();
  if (early) FreeProgramState();
  int err = LeaveChosenDir();
  if (err != 0) std::fprintf(stderr, "%s\n", CwdFileError(options.CwdFile, err).c_str());
  return err == 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  if (!ParseHostOptions(argc, argv, &options, &error)) return Fail(error);
  if (options.Help) {
    std::fputs(HostUsage().c_str(), stdout);
    return 0;
  }
  if (options.Version) {
    std::puts("halvex " HALVEX_VERSION);
    return 0;
  }
  if (!MapHostDrives(options, &error)) return Fail(error);
  if (options.ListDrives) {
    std::fputs(DriveTableText().c_str(), stdout);
    return 0;
  }
  StartDrives();
  if (!OpenTerminal(&error)) return Fail(error);
  SetEmergencyEnd(EndInHandler);
  SpeakerEnd* speaker = options.Quiet ? nullptr : OpenSoundSpeaker();
  InstallEnds(TerminalKeyboard(), TerminalScreen(), speaker, HostClock());
  InitConsole();
  return RunToTheEnd(RunProgram, EndRun);
}
