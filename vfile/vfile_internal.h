// Internal: what the records layer (records.cpp) needs of the storage layer
// (storage.cpp) beyond the public operations.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "vfile/vfile.h"

namespace vfile_detail {

// True from the program-end handler on: closing a virtual file then gives
// back only heap room (the handler has returned every page already).
extern bool VFilesEnding;
// True while a whole virtual file is given back record by record (the EMS
// free list's high-water mark stays where it was).
extern bool VFilesEmptying;

// Puts records (size, address) of extended memory on the XMS free list in one
// page exchange (as many as it has room for).
void FreeXmsRecords(const std::vector<std::pair<uint16_t, StorageAddress>>& records, const std::string& alias);
// Gives back every page of a paged kind and empties its free list. REQUIRES:
// no open virtual file of that kind holds records.
void ReleaseKind(uint8_t kind, const std::string& alias);

}  // namespace vfile_detail
