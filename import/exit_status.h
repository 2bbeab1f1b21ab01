// import/exit_status.h: how the importer ends.
#pragma once

enum ImportStatus : int {
  ImportDone = 0,     // every device written (or listed, with -n), or help shown
  ImportPartial = 1,  // a source or a device not imported, each reported; the others written
  ImportTrouble = 2,  // a command-line error, or an output directory that cannot be made or written
};
