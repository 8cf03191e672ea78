// The table browser: BROWSE shows the current work area as a table - one row
// per record, one column per field - with a menu line of function keys, a
// header line of column headings, the data rows, a prompt line and a status
// line, inside the browse window. The user moves by record, page and column,
// edits fields in place through the forms, appends, deletes, recalls and
// packs records, goes to a record number, finds a key in the controlling
// index and searches the table for a text.
//
// Browse window rows, from the top (inside the frame when there is one):
//
//   | Row        | Content                                   | Gone with          |
//   |------------|-------------------------------------------|--------------------|
//   | first      | menu line (allowed function keys)         | NOMENU (header up) |
//   | next       | header line: headings, 196 fill, 179 bars | -                  |
//   | ...        | data rows, one record each                | -                  |
//   | last but 1 | prompt line (questions and messages)      | NOPROMPT (data)    |
//   | last       | status line (drive, alias, key, record)   | NOSTATUS (prompt)  |
//
// Options (upper-cased outside double quotes, any order, unknown words
// ignored): FIELDS[name -name "Heading" ...], PLAIN, NOMENU, NOSTATUS,
// NOPROMPT, NOMODIFY, NOAPPEND, NOPACK, NODELETE, NOFOLLOW, COMMAND,
// FREEZE name, LOCK n, FIRSTFIELD=name.
//
// Layering: browse -> form, screen, memo and index (through the table
// engine's hooks), table -> runtime -> platform. Every routine restores the
// selected work area, the colours, the window stack and the text window it
// found. Failures go through RaiseError (runtime/errors.h).
#pragma once
#include <bitset>
#include <cstdint>
#include <string>

#include "table/userbuf.h"

// ---- The data-definition record -------------------------------------------------
// Handed to a work area's data-definition routine (Set_DataDefinition_To)
// through BrowseDefinition: BROWSE zeroes it, sets `column` and calls the
// routine, which fills the rest. Fields in order (procedure pointers take
// the width of a pointer on this machine):
//
//   | Field       | Width         | Meaning                                          |
//   |-------------|---------------|--------------------------------------------------|
//   | column      | 1             | column asked for (1, 2, ...), set by BROWSE       |
//   | heading     | 1 + 80        | heading; empty: the field name                    |
//   | picture     | 1 + 80        | picture for editing (form.h PICTURE); empty: none |
//   | range_low   | 1 + 14        | lower bound for editing (SetGetRange)             |
//   | range_high  | 1 + 14        | upper bound for editing                           |
//   | auto_clear  | 1             | the first typed character clears the field        |
//   | no_edit     | 1             | true: the column is read-only                     |
//   | valid       | pointer       | called when the user leaves the field             |
//   | when        | pointer       | called before the user edits the field            |
//   | reserved1   | 2             | zero                                              |
//   | alias       | 1 + 10        | work area of the field; empty: the current one    |
//   | field       | 1 + 10        | field name                                        |
//   | reserved2   | 1             | zero                                              |
//   | required    | 1             | the field may not be left blank or invalid        |
//   | text        | 1 + 80        | not empty: a computed column showing this text    |
PAGINOR_PACKED_BEGIN
struct DataDefinitionRecord {
  uint8_t column;
  CountedString<80> heading;
  CountedString<80> picture;
  CountedString<14> range_low;
  CountedString<14> range_high;
  bool auto_clear;
  bool no_edit;
  void (*valid)();
  void (*when)();
  uint8_t reserved1[2];
  CountedString<10> alias;
  CountedString<10> field;
  uint8_t reserved2;
  bool required;
  CountedString<80> text;
};
PAGINOR_PACKED_END
static_assert(sizeof(DataDefinitionRecord) == 302 + 2 * sizeof(void (*)()));

// The record a data-definition routine reads and fills (owned by BROWSE;
// valid only while the routine runs).
extern DataDefinitionRecord BrowseDefinition;

// ---- Settings (kept between calls) --------------------------------------------------
// The browse window, absolute columns and rows from 1, frame style (DrawBox
// style byte of the window module; frame number 0 = no frame) and title.
struct BrowseWindowSetting {
  uint8_t left = 1, top = 1, right = 80, bottom = 25;
  uint8_t style = 0;
  std::string title;  // up to 80 characters
};
extern BrowseWindowSetting BrowseWindow;

// Colour pairs of deleted records: the highlighted cell and the rest of the
// row (foreground 0-15, background 0-7), and a reserved pair kept unused.
// Live records use the standard and enhanced colours of the forms.
struct BrowseColorSetting {
  uint8_t cell_fg = 0, cell_bg = 4;
  uint8_t row_fg = 14, row_bg = 4;
  uint8_t spare_fg = 0, spare_bg = 0;
};
extern BrowseColorSetting BrowseColors;

// Characters that leave BROWSE (default Enter and Esc). Callers assign
// directly: BrowseQuitKeys.set('\x17'). The menu names them ("Enter/Esc").
extern std::bitset<256> BrowseQuitKeys;

// The browse nesting counter (PushBrowse / PopBrowse).
extern int BrowseNesting;

// Sets the browse window. Refused (nothing changes) when it is less than 5
// rows high, has no width or does not lie on the screen; the title is cut
// to 80 characters.
void SetBrowseWindow(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, uint8_t style, const std::string& title);
// Sets the deleted-record colours: highlighted cell, row, reserved pair.
void SetBrowseColors(uint8_t cell_fg, uint8_t cell_bg, uint8_t row_fg, uint8_t row_bg, uint8_t spare_fg,
                     uint8_t spare_bg);
// Installs the data-definition routine of the current work area (nil
// removes it). Error 215 " [Set_DataDefinition_To]" when the area is empty.
void Set_DataDefinition_To(void (*routine)());
// One browse level more / less. Popping below zero raises 220 "Mis-matched
// PopBrowse" and leaves the counter at zero.
void PushBrowse();
void PopBrowse();

// ---- The browser -------------------------------------------------------------------
// Runs the table view of the current work area under the options until the
// user presses a quit key or a pack leaves the table empty. Returns at once
// without drawing when the area is empty, the table has no records or the
// area stands at its end. The current record stays where the user left it;
// colours, GET delimiters, the Esc setting, cursor shape and position, the
// coordinate order and the text window are restored. Errors: 1100 "No
// structure or Data Definition for VFile: <name> [BROWSE]" (a virtual file
// without fields or data definition), 220 "Invalid field name specified in
// DataDefinition, column #n", 254 "Data definition missing (L522) [BROWSE]"
// (a computed column drawn without a data-definition routine); the browse
// ends after any of them.
void BROWSE(const std::string& options);

// Module start-up (after the windows and forms): the window back to the
// whole screen without frame, the deleted colours of the screen (monochrome
// 8 on 0 and 7 on 0; colour 0 on 4 and 14 on 4), quit keys Enter and Esc,
// nesting counter 0, search text empty.
void InitBrowse();
