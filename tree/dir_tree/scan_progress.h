// The progress of a long directory scan. Once a scan has run for a third of a
// second, the middle row of the window that was current at its start shows,
// in that window's text colours, how many directories have been read and the
// path being read, a few times a second. When the scan ends every cell it
// wrote is put back; cursor, window and TextAttribute are never changed. A
// shorter scan shows nothing and touches nothing.
#ifndef HALVEX_TREE_DIR_TREE_SCAN_PROGRESS_H_
#define HALVEX_TREE_DIR_TREE_SCAN_PROGRESS_H_

#include <string_view>

/// A scan begins in the current window.
void StartScanProgress();
/// One more directory, Path, is about to be read. The clock is read once
/// (a few nanoseconds) and break is checked: a scan is long disk work.
void CountScannedDirectory(std::string_view path);
/// The scan has ended: what the display covered is put back and shown.
void EndScanProgress();

#endif  // HALVEX_TREE_DIR_TREE_SCAN_PROGRESS_H_
