// Coupling hooks of the table engine.
//
// The table engine reaches the index engine, the memo store and the
// virtual-file manager only through these procedure pointers, which each of
// them installs at its own start-up (after InitTableEngine, which clears them),
// together with its "present" flag. The table engine calls a hook only while
// the flag is set and the pointer is not nil. Every hook works on the current
// work area: when the table engine closes an area that is not current (at
// program end, CloseDatabases) it makes that area current around the call.
//
// In the other direction the table engine publishes TableService (filled by
// InitTableEngine) for the index engine.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/services.h"

struct TableDescriptor;

// ---- Index engine ---------------------------------------------------------------
struct IndexHooks {
  bool (*IndexActive)() = nullptr;      // the current area has a controlling index
  int32_t (*FindFirstRec)() = nullptr;  // first key's record number
  int32_t (*FindLastRec)() = nullptr;   // last key's record number
  int32_t (*FindNextRec)() = nullptr;   // next key; the same number again at the end
  int32_t (*FindPrevRec)() = nullptr;   // previous key; the same number at the start
  bool (*IndexAtTop)() = nullptr;
  bool (*IndexAtBottom)() = nullptr;
  void (*SetIndexAtTop)() = nullptr;
  void (*SetIndexAtBottom)() = nullptr;
  void (*IndexGo)() = nullptr;           // controlling index agrees with the record read
  void (*SaveIndexKeys)() = nullptr;     // after every completed move, Append, Replace
  void (*AddIndexKeys)() = nullptr;      // Append, after the new record is written
  void (*ReplaceIndexKeys)() = nullptr;  // Replace, after the record is rewritten
  void (*REINDEX)() = nullptr;           // Pack: rebuild every open index of the area
  bool (*HasIndexes)() = nullptr;        // the current area has open indexes
  void (*CloseIndexes)() = nullptr;      // closes the current area's indexes
  // For BROWSE and others (active slot n; 1 = controlling index).
  void (*FindKey)(const std::string& key) = nullptr;
  std::string (*(*IndexKeyMaker)(uint8_t slot))() = nullptr;
  bool (*IndexAscending)(uint8_t slot) = nullptr;
  bool (*IndexSoundex)(uint8_t slot) = nullptr;
  std::string (*IndexFileName)(uint8_t slot) = nullptr;
};
extern bool IndexEnginePresent;
extern IndexHooks IndexHook;
// The FIND result flag, published by the index engine (nil until then);
// RunRelation saves and restores it around a relation.
extern bool* FindResultFlag;

// ---- Memo store -------------------------------------------------------------------
struct MemoHooks {
  // USE of a table with a memo file: table_name is the full name without
  // extension; the memo store opens table_name + ".DBT" for the current area.
  void (*OpenMemo)(const std::string& table_name) = nullptr;
  void (*CloseMemo)() = nullptr;  // closing the current area
  // The table engine started again with the current area still open: closes
  // its memo file without a write and frees what the store holds for it
  // (counted false: that memory is no longer in the heap count, the platform
  // having started afresh).
  void (*DropMemo)(bool counted) = nullptr;
  void (*PackMemo)() = nullptr;  // Pack: rewrite without superseded texts
  // Appends text + 0x1A as a new memo of the current area; its block (0 for
  // an empty or blank text).
  int32_t (*WriteTextMemo)(const std::string& text) = nullptr;
  // Copies memo `block` of work area `area` to the end of the current area's
  // memo file; the new block number.
  int32_t (*CopyMemo)(uint8_t area, int32_t block) = nullptr;
  void (*CreateMemoFile)(const std::string& name) = nullptr;
  // CreateDbf of a table with memo fields: creates (or replaces) the empty
  // memo file `file` (its name as given). 0, or the DOS error of the create
  // (*created false) or of the write or close (*created true; 101 for a
  // short write). Without the memo store no memo file is made.
  int (*NewMemoFile)(const std::string& file, bool* created) = nullptr;
  void (*EditMemo)(const std::string& options, int32_t& block) = nullptr;
};
extern bool MemoStorePresent;
extern MemoHooks MemoHook;

// ---- Virtual files -------------------------------------------------------------------
// Serves the request in d.vf_operation (kVfClose .. kVfEmpty of table.h) for
// record d.vf_record on the virtual file d.
extern bool VirtualFilesPresent;
extern void (*VirtualFileHandler)(TableDescriptor& d);

// ---- Services for other subsystems (not cleared by InitTableEngine) -----------------
// RecordReadProgress, EscapeEnabledHook and RowColOrderHook live in the
// runtime (runtime/services.h), where the screen and form code reach them.

// ---- Table services published for the index engine --------------------------------
struct TableServices {
  int32_t (*RecNo)() = nullptr;
  int32_t (*RecCount)() = nullptr;
  void (*LoadRecord)(int32_t& r) = nullptr;
  std::string (*DbfName)() = nullptr;
  bool (*RecordVisible)() = nullptr;
  void (*SpinnerTick)() = nullptr;
};
extern TableServices TableService;
