// Internal: the open memo file of a work area and the block-level file work
// shared by the memo operations (reading, writing, copying, packing).
#pragma once
#include <cstdint>
#include <string>

#include "platform/files.h"

// The open memo file of one work area (TableDescriptor::memo_file), taken
// from the accounted heap by the open hook and dropped by the close hook.
struct OpenMemoFile {
  pc::Handle handle = -1;  // open read-write
  std::string name;        // full name, up to 79 characters
};

namespace memoio {

// The memo file of work area `area` (1..35), or nullptr.
OpenMemoFile* AreaMemo(uint8_t area);
// The memo file of the current area, or nullptr.
OpenMemoFile* CurrentMemo();
// The current area's table name (empty when the area is empty).
std::string TableName();
// True when the current area has a memo file; otherwise raises 1019 with the
// table name + " No Memo Field [" + op + "]" and returns false.
bool MemoFieldCheck(const std::string& op);

// Moves to the place of a new memo at the end of the file: a fresh 513-byte
// file is written from byte 512, any other file is first padded with zeros
// to a block boundary. Returns the new block number, or -1 after raising the
// DOS code with context.
int32_t PositionForNewMemo(OpenMemoFile& m, const std::string& context);
// Header update after a write: next free block := file size in blocks
// rounded up; adds `superseded` to the superseded count. False after raising
// the DOS code with context.
bool UpdateHeader(OpenMemoFile& m, uint32_t superseded, const std::string& context);
// Writes n bytes at the current position; false after raising the DOS code
// (or 1005 for a short write) with context.
bool WriteAll(pc::Handle h, const void* data, uint32_t n, const std::string& context);
// Copies the memo at `block` of source into dest at dest's current position,
// in 512-byte pieces up to and including the piece holding the first 1A (a
// text that runs to the end of the file without 1A gets one). With
// `cut_at_end` each piece is written only up to its 1A. False after raising.
bool CopyMemoText(OpenMemoFile& source, int32_t block, pc::Handle dest, bool cut_at_end, const std::string& context);

// Forgets the view of ViewMemoTexts when it is m's: called before m's handle
// is closed.
void DropMemoView(const OpenMemoFile* m);

// Pieces the most recent ReadMemo took (its old text's block count); added
// to the superseded count by the next write, then cleared.
extern uint32_t LastReadBlocks;

// Finishes or undoes a pack of memo file `memo_name` that was cut off
// (memo/pack.cpp); a journal that belongs to other files than these is
// deleted unapplied. Called by the open hook, with the table open in the
// current area, before the memo file is opened. False after raising an error
// (the pack could not be finished; the memo file must not be used yet).
bool RecoverInterruptedPack(const std::string& memo_name);

// Creates (or replaces) file as an empty memo file of 513 bytes (the header
// with next free block 1, then one end mark). 0, or the DOS error of the
// create (*created false) or of the write or close (*created true; 101 for a
// short write). Serves CreateMemoFile and the table engine's CreateDbf.
int WriteNewMemoFile(const std::string& file, bool* created);

}  // namespace memoio
