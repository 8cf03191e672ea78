// The index engine: index files of its own binary-tree format, keyed lookup
// and walking, key upkeep on every change, building and orders.
//
// Each work area 1..34 has 16 order slots. Set_Index_To opens an index file
// into a slot; the index of the current order is the controlling index, whose
// key order GoTop, GoBottom, SKIP and GO follow. The table engine reaches this
// engine only through the hooks that InitIndexEngine installs (table/hooks.h).
//
// Failures are raised through RaiseError (runtime/errors.h). Every public
// operation and hook is guarded: an error raised inside it returns from that
// operation at once, with ErrorNumber and ContextText set; with the error
// screen on the error screen is shown when the operation returns.
//
// Index file: records of R = L + 21 bytes (L = key length 1..100), all
// integers little-endian and signed. Record 0 is the header, records 1, 2, ...
// are the nodes; a node's number is its record number. No trailer.
//
//   Header (record 0; bytes 21..R-1 are zero):
//   | Offset | Width | Content                                              |
//   |--------|-------|------------------------------------------------------|
//   | 0      | 2     | signature 0x5431 (bytes 0x31 0x54)                   |
//   | 2      | 4     | first record: record of the smallest key (0 = empty) |
//   | 6      | 4     | last record: record of the largest key (0 = empty)   |
//   | 10     | 1     | key length L                                         |
//   | 11     | 2     | reserved, zero                                       |
//   | 13     | 4     | record count of the table                            |
//   | 17     | 4     | reserved, zero                                       |
//
//   Node (records 1 ...):
//   | Offset | Width | Content                                              |
//   |--------|-------|------------------------------------------------------|
//   | 0      | 4     | record number (0 only in the root of an empty index) |
//   | 4      | 4     | node number (the node's own record number)           |
//   | 8      | 4     | greater child: keys >= this key; 0 = none            |
//   | 12     | 4     | lesser child: keys < this key; 0 = none              |
//   | 16     | 4     | parent; 0 for the root (always node 1)               |
//   | 20     | 1     | key length L                                         |
//   | 21     | L     | stored key (unsigned byte order)                     |
//
// Stored key: the KeyMaker text; with " DESCENDING" every byte xor 0xFF; with
// " SOUNDEX" the four-character sound code (not xored).
//
// Memory per open index: the open-index record, its current key (L + 1
// bytes) and a 4,096-byte read-ahead block of consecutive nodes (the nodes of
// a subtree of a built file lie close together); per area with slot 1 open a
// scratch node and, unless " NOCACHE", a node cache of 256 nodes (30,976
// bytes) holding the nodes of the top eight levels of the controlling index
// as descents meet them. Every node write goes straight to the file (and
// into the block and cache copies), and each change of the keys (append,
// replace) ends with the header written when it changed, so the file's
// record count, first and last record are current after every change.
//
// Every record number read from a node is checked against the table's
// count before it is used: a node naming a record the table does not have
// is index damage (222, "Index file corrupted." and the file's name).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "table/table.h"

// A caller's routine returning the key text of the current record of the
// current work area; for an open index exactly L characters.
using KeyMaker = KeyMakerProc;

// ---- Engine-wide settings ---------------------------------------------------
extern bool Found;            // result of the last FIND (published as FindResultFlag)
extern bool ExactMatch;       // FIND pads with blanks and compares whole keys; off
extern bool FlushAfterWrite;  // commit after every node write, header after changes; off
extern bool IndexProgress;    // Index_On writes its progress on the console; off
extern bool Indexing;         // true while Index_On builds (read by progress displays)
extern bool IndexNoCache;     // engine-wide no-cache setting; off
// Key upkeep remembers where runs of equal keys end and which node holds each
// record, instead of walking a run node by node; on. Off, it walks. The files
// come out byte for byte the same either way.
extern bool IndexRunHints;
// Index_On sorts all keys in one array when the heap has room for them
// beyond the historical sort memory (589,824 bytes in page buffers, spilling
// to the sort file); on. Off, or with too little heap, it keeps to the page
// buffers. The files come out byte for byte the same either way.
extern bool IndexSortMemory;
extern uint8_t SoundexLength;  // length of SOUNDEX keys: 4
extern bool IndexEngineReady;  // set by InitIndexEngine

// Start-up: empties every order slot of every area, resets the settings,
// installs the hooks in the table engine, publishes the FIND result flag and
// adds the exit handler that closes the indexes of areas 1..34. Call after
// InitTableEngine (which clears the hooks); tests call it after each
// StartTestPlatform / InitTableEngine.
void InitIndexEngine();

// ---- Searching --------------------------------------------------------------
// Prefix search of the controlling index of the current area: on a match the
// first visible record whose key begins with key (cut to L) becomes current
// and Found is true; otherwise the area is at end-of-file and Found is false.
// An empty key does nothing. 215 without table, 221 without index.
void FIND(const std::string& key);
// The record numbers of the current area in the key order of its controlling
// index (what GoTop and SKIP(1) visit when every record is visible), read
// from the index file in large blocks; the area does not move. False (records
// empty) without a controlling index, on a read error (its error number is
// set) or when the file does not hold a sound tree.
bool OrderRecords(std::vector<int32_t>& records);

// ---- Building and orders ----------------------------------------------------
// Builds the index file text (name plus " SOUNDEX" / " DESCENDING"; ".IND"
// added) over every record of the current table, closes it. The current
// record is the same afterwards. 214, 215, 216, 217, 220, 254, I/O errors.
void Index_On(const std::string& text, KeyMaker key_maker);
// One index build of Index_On_All: the text and key maker of an Index_On.
struct IndexBuild {
  std::string text;
  KeyMaker key_maker;
};
// Builds the indexes as Index_On of each in turn builds them (the same
// files, errors, error screens and spinner), but reads the table once for
// all of them and sorts their keys at the same time, when the heap has room
// for all their keys and no progress display is on; otherwise it is Index_On
// of each in turn.
void Index_On_All(const std::vector<IndexBuild>& builds);
// Declares the fields key_maker reads: numbers (1-based) of the fields of
// the records it keys, as they lie in the user buffer. While Index_On (also
// in REINDEX) generates the keys of that key maker, each record is decoded
// into the user buffer for these fields only; the others keep what the
// buffer held until the build reads the current record again at its end.
// The keys, and so the files, are the same as with every field decoded. An
// empty list, or none declared, or a number beyond the table's fields:
// every field is decoded. InitIndexEngine forgets every declaration.
void SetKeyFields(KeyMaker key_maker, const std::vector<uint8_t>& fields);
// Opens the index file text (options " NOCACHE", " SOUNDEX", " DESCENDING")
// as order n (1..16) of the current area; an empty name only closes slot n.
// Slot 1 positions the table on its first visible key. 215, 216, 217, 220,
// 222, 223, I/O errors; a failure leaves the slot empty.
void Set_Index_To(const std::string& text, uint8_t n, KeyMaker key_maker);
// Makes the index opened as order n the controlling index; the current
// record stays (at end-of-file the area stays there). 215, 220, 221.
void SET_ORDER_TO(uint8_t n);
// The current order number, 0 when the area has no open index. 215.
uint8_t CurrentOrder();
// Rebuilds every open index of the current area and reopens it with the
// same options, slot and KeyMaker; the current order stays. 215, 221.
void REINDEX();
// Closes all order slots of the current area (headers written when changed);
// the current order becomes 1.
void CloseIndexes();
// Closes the indexes of every work area 1..34 (program end).
void CloseAllIndexes();

// ---- Walking the controlling index (also installed as hooks) -----------------
// For a long walk (a report): on, the walk takes the nodes of the current
// area's controlling index from a read-only view of its file as it is now
// (pc::FileView), which shows every write to it, instead of reading them;
// off ends it, as do closing and rebuilding the file. A node beyond the view
// (added meanwhile), or a file that cannot be mapped, is read.
// With a routine, a forward walk (FindNextRec) also names to it the records
// of the places a few steps ahead of it in key order, each once, as the walk
// comes near them, so that their bytes can be fetched ahead; the routine
// only looks, and a record it was told of may not be reached.
void ViewIndexNodes(bool on, void (*ahead)(int32_t rec) = nullptr);
bool IndexActive();      // the current area has a controlling index
int32_t FindFirstRec();  // positions on the first key; its record number
int32_t FindLastRec();   // positions on the last key
int32_t FindNextRec();   // next key; the same number again at the end
int32_t FindPrevRec();   // previous key; the same number at the start
bool IndexAtTop();
bool IndexAtBottom();
void SetIndexAtTop();
void SetIndexAtBottom();
// Puts the controlling index on the record just read (end-of-file: the
// scratch position after the last key). 212 when the record's key is missing.
void IndexGo();

// ---- Key upkeep (hooks) -------------------------------------------------------
// Every open index remembers the current record's key; at the end position
// (record count + 1, no record) no key is made.
void SaveIndexKeys();
void AddIndexKeys();      // inserts the appended record into every open index
void ReplaceIndexKeys();  // moves the rewritten record's node where its key changed

// ---- Questions about active slot n (1 = controlling index) ---------------------
KeyMaker IndexKeyMaker(uint8_t slot);  // nil when the slot is empty
bool IndexAscending(uint8_t slot);     // not descending
bool IndexSoundex(uint8_t slot);
std::string IndexFileName(uint8_t slot);  // empty when the slot is empty

// ---- Key transformations ------------------------------------------------------
// The sound code of text (SoundexLength characters; "0000" for an empty text).
std::string Soundex(const std::string& text);
