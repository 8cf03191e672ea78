// The memo store: memo files beside tables and everything done with memo
// texts - reading a memo into a line list, writing a list back as a new memo,
// editing (through the text editor), memo text streams, copying memos between
// tables and packing the memo file. Showing a memo in a window of the screen
// (DisplayMemo, SetMemoWindow) lives with the editor, above both the memo
// store and the screen kernel; the memo window setting it draws is kept here.
//
// A table with memo fields keeps their texts in the table's name with the
// extension DBT (layout in memo/memo_format.h); a memo field holds the number
// of the 512-byte block where its text starts (0 = no memo). The memo store
// owns the open memo file of each work area (TableDescriptor::memo_file) from
// USE to the closing of the area, and is reached from the table engine
// through the hooks that InitMemo installs.
//
// All operations work on the current work area. EditMemo, DisplayMemo,
// CopyMemoFrom, AssignMemo and PackMemoFile first check (CheckMemoField)
// that the area's table has a memo file (else error 1019, table name +
// " No Memo Field [op]").
// Failures are raised through RaiseError and never returned: 1003 invalid
// memo address, 1004 disk full, 1005 memo write error, 1007 memo file already
// open, 1012 no disk space to pack, 1019 no memo field, 217 no memory, and
// the file system's (DOS) codes. After a failure the memo file holds
// everything written before it; a failed memo write leaves the block number
// as it was.
//
// Invariants:
//  1. A changed memo always goes to the end of the file; texts already in
//     the file are never overwritten (only a fresh file's lone 1A byte is).
//  2. The header's next free block is the file size in blocks, rounded up,
//     after every write.
//  3. PackMemoFile never leaves a moment without a complete memo file whose
//     memos match the table's memo fields (see memo/pack.cpp).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

// ---- Engine-wide settings -----------------------------------------------------

extern int MemoMaxLines;   // capacity of a line list; default 1024
extern bool MemoWordWrap;  // set by the editor: soft line ends, reflow; off
extern bool MemoMode;      // on while the editor works on a memo
extern bool MemoShowOnly;  // on while EditMemo runs with "SHOW"
// Left by the editor: 0 = text changed and to be saved, 2 = text to be
// erased, anything else = leave the memo as it was. Writing a list that is
// empty sets it to 1.
extern uint8_t MemoEditorStatus;

// The box DisplayMemo draws (absolute columns and rows from 1); set by
// SetMemoWindow (editor/editor.h).
struct MemoWindowSetting {
  uint8_t left = 1, top = 1, right = 80, bottom = 25;
  uint8_t style = 1;  // DrawBox style byte; low four bits 0 = no frame
  std::string title;  // up to 80 characters
};
extern MemoWindowSetting MemoWindow;

// The text editor in memo mode, installed by the editor: edits MemoLines
// with the option text and leaves MemoEditorStatus. Nil until installed.
extern void (*MemoEditor)(const std::string& options);

// ---- Memo line list -------------------------------------------------------------
// The in-memory form of one memo, shared with the editor: up to `capacity`
// slots, each nil or a counted string of up to 255 characters on the heap
// (pc::HeapAlloc: length + 16 rounded down to a multiple of 16 bytes), and
// the line count. The slot array is taken only when more than capacity x 4
// + 10,000 bytes are free; a line is stored only while more than 1,000 bytes
// stay free, otherwise out_of_memory is set.
struct MemoLineList {
  uint8_t** slots = nullptr;  // capacity entries from pc::HeapAlloc, or nil
  int capacity = 0;
  int count = 0;  // lines in use (at least 1 after a read)
  bool out_of_memory = false;
  int used = 0;  // the slots from this one on are all nil
};
// The list EditMemo hands to the editor.
extern MemoLineList MemoLines;

// Takes the slot array (MemoMaxLines slots, all nil, count 0). False, with
// nothing taken, when the free heap is too small. REQUIRES: list not taken.
bool TakeLineList(MemoLineList& list);
// Frees every line and the slot array; the list is empty afterwards.
void GiveBackLineList(MemoLineList& list);
// Frees every line; count 0, mark cleared; the slot array stays.
void EmptyLineList(MemoLineList& list);
// Line n (from 1); empty for a nil slot or n outside 1..capacity.
std::string LineAt(const MemoLineList& list, int n);
// Line n as LineAt gives it, without a copy: the bytes stay valid until slot
// n is stored again or freed.
std::string_view LineView(const MemoLineList& list, int n);
// Stores text (cut to 255) in slot n (1..capacity), freeing what was there;
// count grows to n. False (slot unchanged) when n is outside the slots or the
// memory is missing (then out_of_memory is set).
bool StoreLine(MemoLineList& list, int n, const std::string& text);
// Inserts text as line n (1..count+1), moving the lines from n on down one
// slot. False when the list is full or the memory is missing.
bool InsertLine(MemoLineList& list, int n, const std::string& text);
// Removes line n (1..count), moving the lines below it up.
void DeleteLine(MemoLineList& list, int n);

// ---- Reading and writing memos of the current area ----------------------------

// Reads memo `block` of the current area's memo file into the list (which
// must be taken): every line ended by 0D, 8D or 1A, cut to 255 characters;
// the bytes after the last line end form one more line. count >= 1. Block 0
// gives an empty list. Errors 1003 (block outside the file), 217 (a line
// could not be stored), 1019 (no memo file), DOS codes.
void ReadMemo(MemoLineList& list, int32_t block);
// For a long walk (a report): on, ReadMemo takes the texts of the current
// area's memo file from a read-only view of the file as it is now
// (pc::FileView), which shows every write to it, instead of reading them;
// off ends it, as does closing the file. A text beyond the view (written
// meanwhile), or a file that cannot be mapped, is read.
void ViewMemoTexts(bool on);
// The bytes of the current area's memo file from block on (*size of them, to
// the end of the file) as the view of ViewMemoTexts shows them, or nullptr
// when there is no view or the block lies outside it. For looking ahead.
const uint8_t* ViewedMemo(int32_t block, int64_t* size);
// Writes lines 1..count as a new memo at the end of the file and puts its
// number into block. A list of no text (one empty line) writes nothing:
// block := 0 and MemoEditorStatus := 1. On failure block stays as it was.
// Errors 1004 (disk full), 1019, DOS codes.
void WriteMemo(const MemoLineList& list, int32_t& block);
// Writes many texts (each the lines of one memo; a line is cut to 255
// characters, as a line list stores it) as new memos at the end of the file,
// in order, and puts the number of texts[i] into blocks[i] (blocks grows to
// the number of texts). The file ends up byte for byte as after one WriteMemo
// per text, header included: a text of no text (no lines, or one empty line)
// writes nothing and gets 0 (MemoEditorStatus := 1). The texts go out through
// one buffer, after one free-space check for the whole batch, with one header
// update at the end; when the disk cannot take the whole batch they are
// written one by one, so that those that fit are in the file and the first
// that does not fails with WriteMemo's error. On a failure the texts that
// reached the file in full before it keep their numbers (the header counts
// them); the entries of the others stay as they were. Errors 1004 (disk
// full), 1005, 1019, DOS codes, with WriteMemo's context texts.
void WriteMemos(const std::vector<const std::vector<std::string>*>& texts, std::vector<int32_t>& blocks);
// Full name of the current area's memo file; empty when it has none.
std::string MemoFileName();

// Word-wrap reflow for a width w (DisplayMemo uses the text area's width
// minus one), line by line from the first: trailing blanks go; a line shorter
// than w takes whole words from the start of the next non-empty line (joined
// by one blank; a used-up next line is removed); a line longer than w is
// broken after the blanks behind the last word ending within the first w + 1
// characters (hard after w characters when there is none) and the rest
// becomes the next line. Empty lines are never joined.
void ReflowMemoLines(MemoLineList& list, int w);

// ---- Operations -------------------------------------------------------------------

// Start-up: memo window columns 1-80, rows 1-25, frame 1, no title; installs
// the table engine's memo hooks (OpenMemo, CloseMemo, PackMemo, WriteTextMemo,
// CopyMemo, CreateMemoFile, EditMemo) and MemoStorePresent. Call after
// InitTableEngine.
void InitMemo();

// Lets the user edit (or, with "SHOW", only view) memo `block` of the
// current record in the editor (MemoEditor); status 0 writes the text as a
// new memo and updates block, status 2 sets block to 0, else block stays.
// The caller stores block in the memo field and writes the record. 220 when
// no editor is installed; 217 without memory for the line list.
void EditMemo(const std::string& options, int32_t& block);

// True when the current area has a memo file; otherwise raises 1019 with the
// table name + " No Memo Field [" + op + "]" and returns false. The check
// every memo operation starts with (DisplayMemo in the editor's too).
bool CheckMemoField(const std::string& op);

// Copies memo `block` of work area `area`'s memo file verbatim to the end of
// the current area's memo file; returns the new block number (0 for block 0).
// Errors 1019, DOS codes with " [AppendFrom/CopyTo]".
int32_t CopyMemoFrom(uint8_t area, int32_t block);

// Creates an empty memo file: name with the extension DBT in place of its
// own, 513 bytes (replacing a file of that name).
void CreateMemoFile(const std::string& name);

// Rewrites the current area's memo file without superseded texts: every memo
// field of every record is copied in record order into a fresh file, which
// then replaces the memo file in one atomic rename, and the memo fields are
// set to the new numbers. A pack that was cut off (the process ended, or a
// memo field could not be written) is finished or undone when the table is
// next opened (USE) or packed; an open that cannot finish it raises the
// error and leaves the memo file closed. Errors 1012 (not enough disk
// space), 1003, 1005, 1019, DOS codes.
void PackMemoFile();

// The blocks among `blocks` (ascending, each the first block of a memo of the
// current area's memo file) whose text holds `text` (upper case, not empty)
// in one of its lines as a stream reads them (a line ends at a hard or soft
// CR; a list keeps MemoMaxLines lines), each line cut to line_length
// characters (at most the 255 ReadMemo keeps; a stream delivers 253) and
// upper-cased with Upper. The file is read in ascending order, a megabyte at
// a time. A read error is raised (the hits so far returned).
std::vector<int32_t> MemoTextsContaining(const std::vector<int32_t>& blocks, const std::string& text,
                                         size_t line_length);

// ---- Memo text streams (AssignMemo) ------------------------------------------
// A text stream over one memo of the work area current at AssignMemo. Read
// mode delivers the lines (cut to 253 characters) each followed by CR LF;
// write mode starts an empty text, append mode continues after the memo's
// last line; written characters are collected into lines at each CR, line
// feeds are dropped. Closing a written stream writes the text as a new memo
// and stores its number in the bound block variable.
// I/O results (MemoIoResult): 104 reading a stream not open for input, 102
// stream not open, 101 no room for another line (or the write failed), 100
// the memo was not readable, 8 no memory for the line list. While a result is
// pending, the stream operations do nothing.
enum : uint8_t { kMemoStreamClosed = 0, kMemoStreamInput, kMemoStreamOutput, kMemoStreamAppend };
struct MemoStream {
  uint8_t mode = kMemoStreamClosed;
  bool assigned = false;
  uint8_t area = 0;          // work area current at AssignMemo
  int32_t* block = nullptr;  // the bound block variable
  MemoLineList list;         // owned while open
  int line = 1;              // read position: line and column (from 0)
  int column = 0;            // column length+0 = CR, +1 = LF of the line
  std::string pending;       // written characters since the last CR
  bool written = false;      // characters were written
  uint16_t io_result = 0;
};
// Binds the stream to memo *block of the current area. REQUIRES: the stream
// is closed; block outlives the stream's use.
void AssignMemo(MemoStream& f, int32_t& block);
void MemoReset(MemoStream& f);    // open for reading
void MemoRewrite(MemoStream& f);  // open for writing (empty text)
void MemoAppend(MemoStream& f);   // open for appending
// Reads up to the next CR LF (not included), cut to 253; empty at the end.
std::string MemoReadLn(MemoStream& f);
// Reads one character; 1A at the end of the text.
char MemoReadChar(MemoStream& f);
bool MemoEof(MemoStream& f);  // every line has been delivered
void MemoWrite(MemoStream& f, const std::string& text);
void MemoWriteLn(MemoStream& f, const std::string& text = "");
// Closes: a written stream becomes a new memo (*block updated); the list is
// given back in every mode.
void MemoClose(MemoStream& f);
// The pending I/O result, cleared.
uint16_t MemoIoResult(MemoStream& f);
