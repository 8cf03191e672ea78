// Internal helpers shared by the table engine's source files.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/text.h"
#include "table/hooks.h"
#include "table/table.h"
#include "table/userbuf.h"

namespace table_detail {

extern uint8_t current_area;       // 1..35
extern uint16_t file_mode;         // DOS sharing/access mode for opens (default 2)
extern void (*search_progress)();  // Set_SearchProgress_To

// ASCII upper case of a text.
// True when the last path component of name has a '.'.
bool HasExtension(const std::string& name);
// name with ".DBF" added when it has no extension.
std::string WithDbfExtension(const std::string& name);
// name with its extension (if any) replaced by ext (ext given with its dot).
std::string ReplaceExtension(const std::string& name, const std::string& ext);
// name without directory and extension.
std::string BareName(const std::string& name);
std::string Quote(const std::string& s);  // "s" with double-quote characters
std::string IntText(long long v);

// Heap that the engine accounts: nullptr unless more than n bytes are free.
void* TakeHeap(size_t n);
void GiveHeap(void* p, size_t n);

// The index engine may be asked: present and IndexActive true.
bool Indexed();
// True when the area's open indexes should be asked about (present and any index).
bool AreaHasIndexes();

// The read-ahead block of sequential record reads (dbf.cpp). Every write to
// a table file outside PutDbfRecord, WriteDeletionFlag and the header upkeep
// must be reported: n bytes of data written at offset of d's file (ok false
// when the write failed, so what is on disk is unknown).
void NoteTableWrite(const TableDescriptor& d, int64_t offset, const void* data, uint32_t n, bool ok);
// The table a search scans (nullptr when none), and the writes NoteTableWrite
// saw to its file.
extern const TableDescriptor* watched_table;
extern uint64_t watched_writes;
// Forgets the block when it belongs to d or d's file handle, and d's place in
// a sequential read; nullptr forgets it whatever table it belongs to (for a
// file replaced or re-created under a name that may be open).
void DropReadAhead(const TableDescriptor* d);

// Puts today's date and the record count into the header copy (the bytes
// the header update writes: 0-7 of a dBASE III header, 1-5 of a dBASE II one).
void StampHeader(TableDescriptor& d);
// Where the counted records end: header length + count x record length.
int64_t CountedEnd(const TableDescriptor& d);
// Cuts off the bytes behind the counted records of a table opened with an
// uncounted tail and puts the end mark there; false after raising the error
// with the context. Every write to the table's records calls it first.
bool CutUncountedTail(TableDescriptor& d, const std::string& context);
// The pack's work file beside the table: the table's name with the
// extension $$D. Pack writes the packed table there and renames it over the
// table; one that is left over (the program was ended during a pack) is
// removed by the next USE of the table and at program end.
std::string PackWorkName(const std::string& table_file);
void RemovePackLeftover();

// Reads record r of the current table into the buffers; false on error.
bool ReadRecord(TableDescriptor& d, int32_t r, const std::vector<bool>* only = nullptr);
// RecordToBuffer; with only, just the fields n with (*only)[n] set (the
// deletion flag always), the others keep what the user buffer held.
void DecodeRecord(const std::vector<bool>* only);
// End position: current = count + 1, at end, user buffer blank.
void GoEndPosition(TableDescriptor& d);
// Sends a request to the virtual-file handler (1101 when none is installed).
void VirtualRequest(TableDescriptor& d, uint8_t op, int32_t record);

void ResetNavigation();  // no relation running
void ResetSpinner();     // spinner off, cell at column 80, row 1

// Date texts of the current format.
std::string BlankDateTemplate();
std::string RawDateToText(const char* raw8);
void DateTextToRaw(const std::string& text, char* raw8);

// Fixed-point text of v with dec decimals (rounded at the precision of a
// 48-bit real), without padding; '.' as decimal point.
std::string FixedText(double v, int dec);
// Right-aligns text in width; '*' x width when it does not fit.
std::string FitRight(const std::string& text, int width);
// Parses a numeric field text (leading/trailing blanks allowed); 0 for blank
// or malformed text.
double ParseNumber(const char* p, int n);
// A number as a 32-bit integer field takes it: truncated, clamped, 0 when not finite.
int32_t ToInt32(double v);

// The user-buffer size of a field entry.
inline uint16_t UserSizeOf(const FieldEntry& f) { return UserFieldSize(f.type, f.length, f.decimals); }

}  // namespace table_detail
