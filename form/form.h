// Data-entry forms: SAY/GET fields bound to program variables, the READ loop,
// pictures, templates, ranges and the national settings.
//
// A form is built the dBASE way: each SayGet writes a prompt and registers a
// GET bound to a variable of a given type and width; the refining calls right
// after it (PICTURE, SetGetRange, SetGetValid, SetGetWhen, SetGetRequired,
// SetGetSkip, SetGetAutoClear) act on the last GET of the current level;
// ReadGets lets the user move through the GETs of the level and edit them,
// writes each edited value back into its variable when the user leaves the
// field, and finally discards the GETs.
//
// Levels. GETs live in up to 6 nested levels of up to 128 GETs each. Level 1
// exists from InitForms on. A when or valid procedure runs one level deeper,
// so it may build and read a form of its own; that level is cleared when the
// procedure returns.
//
// Variables. SayGet keeps a pointer to the caller's variable; the variable
// must outlive the READ. Its layout by type:
//
//   | Type | Name          | Variable                                          |
//   |------|---------------|---------------------------------------------------|
//   | 1    | logical       | 8 bits, 0 = false (bool or uint8_t)               |
//   | 2    | byte          | uint8_t                                           |
//   | 3    | character     | one char                                          |
//   | 4    | date          | counted string (length byte + characters)         |
//   | 5    | time          | counted string                                    |
//   | 6    | real          | 48-bit real (6 bytes, Real48 of runtime/record.h) |
//   | 7    | string        | counted string                                    |
//   | 8    | word          | uint16_t                                          |
//   | 9    | integer       | int16_t                                           |
//   | 10   | short integer | int8_t                                            |
//   | 11   | long integer  | int32_t                                           |
//   | 12   | memo          | int32_t memo block number, 0 = none               |
//   | 13   | fixed string  | counted string, shown and visited, never changed  |
//
// A counted string is byte 0 = length, then the characters (CountedString<N>
// of runtime/record.h has this layout). The room must hold at least the GET's
// width: a date, time or string GET stores exactly width characters.
//
// Errors go through RaiseError (runtime/errors.h). Invalid input is never an
// error: a refused key rings the bell, a failed range check shows the range
// message on the message row.
#pragma once
#include <bitset>
#include <cstdint>
#include <string>

// ---- GET types ----------------------------------------------------------------
enum : uint8_t {
  kGetNone = 0,
  kGetLogical = 1,
  kGetByte = 2,
  kGetChar = 3,
  kGetDate = 4,
  kGetTime = 5,
  kGetReal = 6,
  kGetString = 7,
  kGetWord = 8,
  kGetInteger = 9,
  kGetShortInt = 10,
  kGetLongInt = 11,
  kGetMemo = 12,
  kGetFixedString = 13,
};

// ---- ReadResult values --------------------------------------------------------
enum : uint8_t {
  kReadNormal = 0,       // forward past the last GET, or Ctrl-End / Ctrl-W
  kReadCtrlQ = 1,        // Ctrl-Q: written back, no checks
  kReadEscape = 2,       // Esc with EnableEscape: written back, no checks
  kReadBackward = 0xFE,  // backwards out of the first GET, or PgUp
  kReadExit = 0xFF,      // PgDn, an exit key, or an end requested by a procedure
};

// A when or valid procedure: no arguments, talks to READ through the public
// variables below.
using GetProc = void (*)();

// ---- Public variables of the READ ---------------------------------------------
extern uint8_t ReadResult;  // how the last READ ended (values above)
// Last key READ read, after translation to its control code (Up 05h, Down 18h,
// Left 13h, Right 04h, Home 0Bh, End 0Fh, PgUp 10h, PgDn 0Eh, Ins 16h, Del 07h,
// Ctrl-End 17h, Ctrl-Home 0Ch); an extended exit key as 128 + scan code.
extern uint8_t LastReadKey;
extern bool ReadUpdated;        // a character was typed or deleted in the field
extern uint8_t CurrentGet;      // number (1..128) of the GET being edited
extern uint8_t CurrentGetType;  // its type code
// The edit buffer of the GET being edited, exactly the field's width long
// while a procedure runs; a procedure may change it (an emptied buffer is
// refilled with blanks). Owned by READ; valid only during a GET procedure.
extern std::string* GetBuffer;
extern bool GetValidOK;       // set before a valid procedure; false = stay
extern uint8_t SGNextField;   // non-zero: the GET READ visits next (or starts on)
extern bool ReadExitRequest;  // a procedure asks READ to end (ReadResult FFh)
extern bool GetSkipRequest;   // a when procedure asks READ to pass the GET
extern bool RedisplayGets;    // a procedure asks for every GET to be redrawn
// Keys that end READ at once (ReadResult FFh, field written back, no checks):
// a plain key by its character, an extended key as 128 + scan code, or a
// translated control code. Assign directly: ReadExitKeys.set(128 + 0x3C).
extern std::bitset<256> ReadExitKeys;

// ---- Form settings ------------------------------------------------------------
extern bool EscapeEndsRead;        // Esc ends READ (EnableEscape); off at start
extern bool ClearGetsOnRead;       // READ repaints its GETs as SAYs at its end; on
extern bool ReadInsertMode;        // typed characters are inserted (Ins); off
extern uint16_t ReadNormalCursor;  // cursor shape: 0607h colour, 0C0Dh mono
extern uint16_t ReadInsertCursor;  // in insert mode: 0407h colour, 070Dh mono

// Memo editing: READ calls this on Ctrl-Home in a memo GET with the GET's
// picture as the option text (empty when it has none) and the variable's
// block number, which the editor may change. While it is nil READ calls the
// memo store's EditMemo hook (MemoHook.EditMemo of table/hooks.h, when
// MemoStorePresent); with neither, Ctrl-Home on a memo GET does nothing.
extern void (*MemoEditHook)(const std::string& options, int32_t& block);
// True when the memo store is part of the program (the default here). A
// program built without it sets this false; SayGet then refuses memo GETs
// with error 220.
extern bool MemoUnitLinked;

// ---- National settings (follow SetCountry) -------------------------------------
extern uint8_t NationalCode;             // 0..6
extern std::string TrueLetters;          // upper-case letters that write true ("TY")
extern std::string FalseLetters;         // letters that write false (" FN")
extern std::string LogicalInputLetters;  // letters typed in logical GETs ("FNTY")
extern std::string LogicalDisplay;       // false letter, true letter shown ("NY")

// NationalCode := code (outside 0..6 counts as 0); SetDateFormat(code); then
// the four tables above and DecimalChar / ThousandsChar (runtime/dos.h) from
// the row of that code. Code 1 changes only the codes.
void SetCountry(int code);
// DateFormat (runtime/dates.h) := code when it is 0..6, else 0.
void SetDateFormat(int code);

// ---- Defining GETs -----------------------------------------------------------
// Writes prompt at (col, row) in the standard attribute and registers a GET
// bound to variable, with the field after the prompt (one column further when
// a left delimiter is set), shown in its say form; the cursor is left two
// columns after the field. Positions are in the current convention of the
// screen kernel (column first from 1, or row first from 0), relative to the
// text window. Widths: logical and character 1, memo 4, date 8 (10 with
// four-digit years), time 5 when 5 is given else 8, always; width 0 gives
// byte 3, word 5, integer 6, short integer 3, long integer 11, string and
// fixed string the variable's current length. Numeric GETs get the range
// their width allows. For a string GET decimals != 0 is the trim flag (the
// value is trimmed at both ends when written back); for a time GET it is the
// hours flag; for a real GET the number of decimals. Date, time and real
// GETs get their default picture at once.
// Errors: type 0 or memo without the memo store: 220; no heap: 217 "[SayGet]".
// More than 6 levels or a 129th GET: the text "SayGet nesting limit exceeded"
// / "Too many GETs" is written at (col, row) and no GET is made.
// REQUIRES: InitForms has run; variable has the layout of the type.
void SayGet(int col, int row, const std::string& prompt, void* variable, uint8_t type, int width, int decimals);

// Attaches a picture to the last GET: a template ("99-9999"), or "@" + a
// function letter (K clear on typing, E cursor at end, M multiple choice,
// R required, Z blank when zero; any other letter fills the field with that
// template character), optionally followed by a blank and a template (for M
// the choices separated by ";"). On date, time and real GETs only the hours
// flag (time: a picture starting with H) or Z (real: second character Z) is
// taken. No heap: 217 "[PICTURE]", the GET keeps no picture.
void PICTURE(const std::string& picture);
// Range texts of the last GET of type 2..6 or 8..11: for numbers, dates and
// times the value must lie between low and high; for a character GET low is
// the list of allowed first characters. Numeric bounds beyond the type's
// limits are clamped to them. A time bound that is no time raises 239..242.
void SetGetRange(const std::string& low, const std::string& high);
void SetGetRequired();           // READ keeps the user in a blank or invalid field
void SetGetSkip();               // display only: READ passes over the GET
void SetGetAutoClear();          // the first typed character blanks the field
void SetGetValid(GetProc proc);  // called when the user leaves the GET
void SetGetWhen(GetProc proc);   // called before the user edits the GET

// ---- Display settings ----------------------------------------------------------
// One character each (extra characters are ignored); empty = no delimiter.
// Applies to GETs defined from now on.
void SetGetDelimiters(const std::string& left, const std::string& right);
// The delimiters as SetGetDelimiters left them ("" = none), for a caller that
// saves and restores them around its own work (BROWSE clears them).
std::string GetDelimiterLeft();
std::string GetDelimiterRight();
void ClearGetsOn();                 // READ repaints its fields in their say colour at its end
void ClearGetsOff();                // READ leaves its fields shown as GETs
void EnableEscape(bool on = true);  // Esc ends READ with ReadResult 2

// ---- Bell ------------------------------------------------------------------------
// Tone of the bell: frequency (Hz), count (0 counts as 1), duration (ms).
// Initial 550, 0, 100.
void SetBell(int frequency, int count, int duration);
// Sounds the tone count times with pauses of the duration between.
void Bell();

// ---- Reading --------------------------------------------------------------------
// The READ over the GETs of the current level; results in the variables
// above. Returns at once when the level has no GET. Afterwards the level's
// GETs are gone. SGNextField above the count: 212 and READ ends.
void ReadGets();
// Discards the GETs of the current level without reading (redrawing them as
// GETs first when clear GETs is off).
void ClearGets();

// Current GET level (1..6) and the number of GETs in it.
int CurrentGetLevel();
int GetsInLevel();

// ---- Time texts --------------------------------------------------------------------
// Seconds from the time text start to stop ("HH:MM" or "HH:MM:SS").
// A text without its colons raises 239, a non-digit 240, minutes or seconds
// above 59 241, a leading "-" 242; stop before start raises 243
// "TimeDiff result negative". The result is 0 after an error.
long TimeDiff(const std::string& start, const std::string& stop);

// ---- Start-up -------------------------------------------------------------------
// Allocates the level-1 GET table (no heap: 217 "For GET table [SAYGET4]" and
// the program ends), resets levels, settings and procedure slots, clear GETs
// on, active-GET colour 0, SetCountry(DateFormat as ReadCountry derived it),
// cursor shapes by adapter; installs the table engine's EscapeEnabledHook
// (returns EscapeEndsRead); at program exit every level is cleared and the
// cursor shape restored. May be called again (tests) to start afresh.
void InitForms();
