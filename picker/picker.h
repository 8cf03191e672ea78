// The file picker: pick lists and tag lists over lines that a caller's line
// routine produces, and pick lists of directory entries.
//
// A pick list shows lines in a framed window, moves a light bar over them and
// returns the line chosen with Enter. A tag list does the same, lets the user
// mark any number of lines with the space bar and then hands the marked lines
// out one by one (NextTagged), in the order in which they were tagged.
//
// Lines are not stored: the list asks the caller's line routine for each line
// when it needs it. Two modes:
//   - line mode (start != 0): the routine's argument is the line number; it
//     returns that line's text and moves nothing;
//   - record mode (start == 0): the list stands for the visible records of
//     the current work area in its active order. The argument is a step, -1,
//     0 or +1; the routine moves the table by it (SKIP) and returns the text
//     of the record it then stands on. The list finds the end of the table by
//     itself, so a caller may pass the record count as the last line of a
//     filtered table.
//
// Windows. The pick list (also used by PickFile) and the tag list have one
// window description each, set once and used by every later call. Rows and
// columns are whole-screen, counted from 0. The page height (lines shown at
// once) is bottom - top - 1; the text width is right - left - 1 for the pick
// list and right - left - 2 for the tag list, whose first inner column holds
// the tag mark (character 16 for a tagged line, a blank otherwise).
//
// Keys of both lists: Up/Ctrl-E, Down/Ctrl-X, PgUp/Ctrl-R, PgDn/Ctrl-C,
// Home/Ctrl-A, End, Enter, Esc; Space toggles a tag (tag list); a printable
// character searches for the next line starting with it (always in the tag
// list, in the pick list after SetPickLetterSearch). Other keys do nothing.
//
// Every call restores what it changed: the screen under the window, the
// colours, the coordinate convention, the console text window and the cursor
// shape. Errors go through RaiseError (runtime/errors.h).
//
// Layering: picker -> screen, table -> runtime -> platform.
#pragma once
#include <cstdint>
#include <string>

// ---- Window descriptions ---------------------------------------------------------

// One list window (whole-screen rows and columns from 0, corners in order).
struct ListWindow {
  uint8_t top = 10, bottom = 20, left = 10, right = 30;  // frame rows and columns
  uint8_t std_fg = 7, std_bg = 0;                        // lines and frame
  uint8_t enh_fg = 0, enh_bg = 7;                        // light bar
  uint8_t style = 1;                                     // DrawBox style: frame number, bit 6 animation, bit 7 shadow
  std::string title;                                     // up to 80 characters, written in the top frame line
  int16_t text_width = 19;                               // characters of a line shown (tag list: 18)
};

// The current descriptions (read-only views, for callers and tests).
const ListWindow& PickWindow();
const ListWindow& TagWindow();

// Sets the pick-list (tag-list) window from two corners in the current
// coordinate convention (column first from 1, or row first from 0 while
// RowColOrder is on): each row is limited to the last screen row and each
// column to 79, the corners are put in order, the title (cut to 80) is kept.
// A title longer than the text width moves the right column out to left +
// title length + 1 (at most 79), and the text width is computed again.
void SetPickWindow(int left, int top, int right, int bottom, uint8_t style, const std::string& title);
void SetTagWindow(int left, int top, int right, int bottom, uint8_t style, const std::string& title);
// Standard (lines, frame) and enhanced (light bar) colour pairs of the pick
// (tag) window. When both pairs are equal the bar shows the standard pair
// with foreground and background exchanged.
void SetPickColors(int stdFg, int stdBg, int enhFg, int enhBg);
void SetTagColors(int stdFg, int stdBg, int enhFg, int enhBg);
// Switches on the first-character search of PickList for the rest of the run.
void SetPickLetterSearch();
// True once SetPickLetterSearch has run (since the last InitPicker).
bool PickLetterSearchOn();

// ---- Lists ------------------------------------------------------------------------

// The caller's line routine: returns the text of one line (line mode: the line
// number arg; record mode: after moving the table by the step arg). The list
// ignores any change the routine makes to arg.
using PickLineProc = std::string (*)(int32_t& arg);

// Shows lines first..last (put in order when crossed) in the pick window
// with the bar on start (line mode, clamped into first..last) or on the
// current record (record mode, start 0; a record that the filter or the
// hide-deleted setting hides puts the bar on the first line). Returns the
// chosen line number (line mode) or record number (record mode) on Enter, 0
// on Esc, -3 when the screen under the window could not be saved (SaveArea
// has reported error 217). In record mode the table is left on the record
// under the bar, whichever key ended the list. A record-mode list of a table
// without a visible record shows no line; Enter and Esc then give 0.
int32_t PickList(PickLineProc line, int32_t first, int32_t last, int32_t start);

// The same in the tag window, with tags. Discards the tags of an earlier call
// first. When no active-GET colour is set, sets it to the window's standard
// colours (this stays after the call); the mark column shows the active-GET
// foreground on the standard background. Esc discards every tag and returns
// 0; Enter with no tag tags the bar's line. Returns the number of tags (0
// also when the screen could not be saved). No heap for a tag: error 217
// "[TagItems]", the line is not tagged.
int TagList(PickLineProc line, int32_t first, int32_t last, int32_t start);

// The first remaining tag's record number (line number in line mode), removed
// from the tags; 0 when no tag is left. Tags come out in tagging order.
int32_t NextTagged();
// Number of tags not yet handed out.
int TagCount();

// ---- Directory entries -------------------------------------------------------------

// Directory information of the entry chosen by the last PickFile (name as
// on disk, attribute bits 01h read-only, 02h hidden, 04h system, 10h
// directory, 20h archive, size in bytes, DOS packed date and time); all zero
// and empty after a PickFile that chose nothing.
struct PickedEntry {
  std::string name;
  uint8_t attr = 0;
  uint32_t size = 0;
  uint16_t date = 0, time = 0;
};
extern PickedEntry PickFileEntry;

// Lets the user pick a directory entry for the file mask in spec, which may
// carry a directory part and these option words (any case, anywhere):
//   NOEXTENSION            names shown without extension, the list 11 wide
//                          instead of 15; the result keeps the extension
//   READONLY HIDDEN DIRECTORY SYSTEM   search attributes 1, 2, 16, 4 added
//   ANYFILE                search attribute 63
//   NORMAL                 plain files too when attributes were given
//   SEED=name              the bar starts on that entry (up to the next blank)
//   ADDDIRECTORIES         the subdirectories of the mask's directory too,
//                          shown as "[" + name + "]"
// Entries are sorted by name and shown in the pick window, shortened to the
// entries when there are fewer than its page height and narrowed to the
// list's width (the window's own right column stays when the title needs it).
// With no entry the window shows "No Files" and "Press <Esc>" until Esc.
// result := the mask's directory part + the chosen name (a directory without
// its brackets), or "" after Esc. The pick window is as before afterwards.
// No heap for an entry: error 217 "[PickFile]", the list is cut there.
void PickFile(const std::string& spec, std::string& result);

// ---- Start-up ----------------------------------------------------------------------

// Module start-up: both windows and their colours to their initial values
// (pick 10,10-30,20 text width 19, tag the same with width 18; frame 1, no
// title, 7 on 0 with the bar 0 on 7), letter search off, no tags, no picked
// entry. May be called again (tests) to start afresh.
void InitPicker();
