// The index files of a table at start-up: opened when sound, built again
// when one is missing or damaged.
#pragma once
#include <string>
#include <vector>

#include "table/table.h"

struct IndexFile {
  const char* file;  // file name on disk, opened as the order
  const char* name;  // name given to Index_On
  KeyMakerProc key_maker;
};

// Opens the files as orders 1..n of the current work area. An index file
// that fails its open checks (unreadable, a record count that is not the
// table's, not an index file, keys of another length, a damaged tree met on
// the way to the first key) cannot be used: it is set aside as <name>.BAD
// (replacing an older one) and counts as missing. When one is missing, all
// are built again ("Indexing database...") and opened; the damaged ones are
// then told in a press-any-key message. Any other failure is shown as usual.
void OpenOrBuildIndexes(const std::vector<IndexFile>& files);
