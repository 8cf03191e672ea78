// The editor's state and the procedures its files share (not part of its
// interface).
//
// Positions: lines and columns from 1. The cursor column may lie beyond the
// end of its line (up to 255); typing there first fills the gap with blanks.
//
// Invariants:
//  1. 1 <= E.line <= Count(); Count() >= 1 while the editor runs.
//  2. Every stored line is at most 255 characters and has no trailing blank
//     (in front of a closing soft return neither); StoreText keeps this.
//  3. A block is shown only when it is marked and its begin lies before its
//     end; an end column of kEndOfLine means to the end of that line.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "memo/memo.h"
#include "screen/windows.h"

namespace ed {

constexpr int kMaxTyped = 254;   // longest line typing, joins and blocks make
constexpr int kMaxLine = 255;    // longest line a file may bring
constexpr int kEndOfLine = 255;  // block end column: to the end of the line
constexpr uint8_t kSoftReturn = 0x8D;
// Keys inside the editor: a character 0..255, or kExtended + scan code.
constexpr int kExtended = 256;
constexpr const char* kNoName = "NONAME.TXT";
constexpr const char* kPressAnyKey = ";Press any key... CENTERTEXT";
constexpr const char* kLineTooLong = " Line too long... Only 254 Characters possible.";

struct WindowSetting {
  int left = 1, top = 1, right = 80, bottom = 25;
  uint8_t style = 1;
  std::string title;
};

struct ColorPair {
  int fg, bg;
};
using ColorTable = ColorPair[10];

enum WindowMode { kNoWindowMode = 0, kMoveMode, kShrinkMode, kGrowMode };
enum FindOp { kNoFind = 0, kFind, kReplace };

// What stays from one edit to the next: windows, colours, directories,
// printer settings and the find state.
struct Settings {
  WindowSetting file_window, memo_window;
  ColorTable file_colors, memo_colors;
  std::string default_dir;  // ends in '/'
  std::string default_ext = "TXT";
  std::string help_file = "EDITOR.HLP";
  int port = 1, top_margin = 6, left_margin = 10, page_lines = 54;
  std::string find_text, replace_text, find_options;
  FindOp last_op = kNoFind;
  int last_match_line = 0, last_match_col = 0;
};
extern Settings S;

// One edit.
struct Editor {
  MemoLineList* text = nullptr;     // the line table (MemoLines in memo mode)
  MemoLineList own;                 // the table of a text file
  int line = 1, col = 1;            // cursor
  int top_line = 1, first_col = 1;  // first line and column shown
  bool insert = true;
  bool wrap = false;
  int wrap_width = 78;
  int bb_line = 0, bb_col = 0, be_line = 0, be_col = 0;  // block marks, 0 = none
  bool block_hidden = false;                             // marks kept but not shown
  WindowMode window_mode = kNoWindowMode;
  bool changed = false;      // since the last save
  bool key_changed = false;  // by the key just handled
  std::string file_name;     // full path
  bool memo = false;
  // Option words.
  bool fullscreen = false, nobackup = false, autosave = false, noedit = false, nostatus = false, noresize = false,
       norestore = false, nocreate = false, ruler = false, show = false, nohelp = false;
  int autosave_count = 0;
  bool exit = false;
  uint8_t result = 1;
  WindowSetting win;  // the window in use
  bool screen_saved = false;
  WindowSave under;             // the screen under the editor
  ColorPair* colors = nullptr;  // the colour table in use
  bool overflow_reported = false;
};
extern Editor E;

// ---- Line table (lines.cpp) --------------------------------------------------
int Count();
// Line n as stored (a closing soft return included); "" outside the table.
std::string Raw(int n);
// Line n without a closing soft return.
std::string Text(int n);
bool HasSoftReturn(int n);
// Stores text as line n (trailing blanks removed, in front of a closing soft
// return too; cut to 255). False when memory is missing.
bool StoreRaw(int n, const std::string& text);
// Stores text as line n, keeping the line's closing soft return.
bool StoreText(int n, const std::string& text);
// Inserts a line before line n (1..Count()+1); block marks below move down.
// False at the line limit or without memory.
bool InsertAt(int n, const std::string& text);
// Removes line n; block marks below move up; the table keeps one line.
void RemoveAt(int n);
// Empties the table to one empty line.
void ClearText();
// Attribute of colour entry 1..10 of the table in use.
uint8_t Attr(int entry);
// Two warning tones (990 Hz and 770 Hz, 30 ms each).
void Refuse();
// The 2200 Hz tone of a key without a function.
void Buzz();
bool IsBlank(char c);
// Digits, letters and the CP437 letters ue ae Ae oe Oe Ue ss.
bool IsWordChar(char c);
// Marks the text changed by this key.
void Changed();

// ---- Display (display.cpp) ------------------------------------------------------
// Text area of the window in use (absolute), status row (0 = none), ruler row.
struct Area {
  int left, top, cols, rows, status_row, ruler_row, frame_top;
};
Area TextArea();
// Draws the frame, status line, ruler and text.
void DrawAll();
void DrawText();
void DrawStatus();
// Writes text on the status row (the top text row when there is none).
void StatusMessage(const std::string& text);
// Keeps the cursor on screen (scrolling), then puts the hardware cursor.
void PlaceCursor();
void SetCursorShape();
// The window mode while Scroll Lock is on: key is the key that arrived (0
// when Scroll Lock was switched on without one).
void WindowModeLoop();
bool BlockShown();
// True when (l, c) lies inside the shown block.
bool InBlock(int l, int c);

// ---- Prompts and messages (prompt.cpp) --------------------------------------------
// A one-line dialog: prompt padded to 60 and an input field of 59 - prompt
// length characters; the answer without leading and trailing blanks; Esc
// gives "".
std::string AskText(const std::string& prompt, const std::string& initial = "");
// A question answered with one of the letters of keys (Esc = 27).
uint8_t Ask(const std::string& text, const std::string& keys);
// A message with ";Press any key... CENTERTEXT", waiting for a key.
void Notice(const std::string& text);
// A message box waiting for any key, the text as given.
void Message(const std::string& text);

// ---- Editing (edit.cpp, motion.cpp, reformat.cpp) ------------------------------------
void TypeChar(uint8_t ch);
void Backspace();
void DeleteChar();
void DeleteWord();
void DeleteLineCmd();
// Splits the line at the cursor (insert mode) as Enter; false at the limit.
bool SplitLine();
void Enter();
void BreakLine();  // Ctrl-N
void TabKey();
void DeleteAll();
void JoinNext(int n);  // joins line n+1 onto line n, when it fits
void Reformat();       // the paragraph at the cursor
// Reformats every paragraph of the text (after a change of width).
void ReformatAll();
void AskWrapWidth();
// Motions.
void Home();
void EndKey();
void Left();
void Right();
void Up();
void Down();
void PageDown();
void PageUp();
void WordLeft();
void WordRight();
void LastPage();
void TopOfText();
void GoToLine();
void ToLine(int n);

// ---- Blocks (blocks.cpp) ----------------------------------------------------------
void MarkBegin();
void MarkEnd();
void HideBlock();
void CopyBlock();
void MoveBlock();
void DeleteBlock();
void ReadBlock();
void WriteBlock();
void ToBlockBegin();
void ToBlockEnd();
// The block as lines (a block ending at the end of a line and beginning at
// column 1 ends with an empty piece: it takes the line ends with it).
std::vector<std::string> BlockLines();
// Inserts pieces at the cursor (the first joined to the text before the
// cursor, the last to the text after it); marks them as the block. False
// (nothing changed) when a line or the text would get too long.
bool InsertPieces(const std::vector<std::string>& pieces);

// ---- Files (files.cpp) ------------------------------------------------------------
// The name as the editor keeps it: upper-cased file part, default extension,
// default directory when none is given.
std::string FullName(const std::string& name);
// Reads a text file into lines (each cut to 255) up to max lines; returns 0
// or the DOS error; *complete false when lines were left.
int ReadLines(const std::string& name, int max, std::vector<std::string>* lines, bool* complete);
// Loads name as the text (start and F3); false when it could not be read.
bool LoadFile(const std::string& name);
// Saves the text under the current name (asking one for NONAME.TXT); true
// when it was written.
bool SaveFile();
// Writes lines to name (with a backup of an existing file when backup);
// true on success. On failure the file is as it was, and "Insufficient disk
// space." or (when report) "Error writing " + name has been shown.
bool WriteLines(const std::string& name, const std::vector<std::string>& lines, bool backup, bool report = true);
// The save-to dialog: a name that may be written, or "" when cancelled.
std::string AskSaveName(const std::string& prompt);
void SaveCmd();
void LoadCmd();
// True when the file could be created (created and deleted again).
bool CanCreate(const std::string& name);
// A chosen file of the list for a name with * or ?, or "".
std::string ChooseFile(const std::string& mask);
void AskDefaultDir();
void AskDefaultExt();
// AUTOSAVE's save: false when writing failed (the message is shown).
bool AutoSave();
std::string ShortName(const std::string& full);  // name and extension

// ---- Find (find.cpp) ------------------------------------------------------------------
void FindCmd();
void ReplaceCmd();
void RepeatFind();

// ---- Printing (print.cpp) ----------------------------------------------------------------
void PrintText();
void PrintBlockOrText();
void PrinterSettings();

// ---- Help (help.cpp) ----------------------------------------------------------------------
struct HelpTopic {
  std::string title;
  std::vector<std::string> lines;
};
// Parses help-file lines into topics ("*" starts one, "#" ends its text);
// at most max_topics.
std::vector<HelpTopic> ParseHelp(const std::vector<std::string>& lines, int max_topics);
// Where the help file is: as named, then along PATH; "" when nowhere.
std::string FindHelpFile(const std::string& name);
void HelpMenu();
void AskHelpFile();
// Runs body with the pick window set to these corners (absolute, from 1),
// title and colours, and puts the caller's pick window back afterwards.
void WithPickWindow(int left, int top, int right, int bottom, const std::string& title, ColorPair text, ColorPair bar,
                    const std::function<void()>& body);
// Runs body with the pick window's colours set, then puts them back.
void WithPickColors(ColorPair text, ColorPair bar, const std::function<void()>& body);

// ---- Keys (keys.cpp) ------------------------------------------------------------------------
// Waits for a key: a character, or kExtended + scan code.
int ReadKeyCode();
// The function of a key (reading the second key of a prefix); -1 for a
// character to type, 0 for none.
int FunctionOfKey(int key);
void RunFunction(int f);
void HandleKey(int key);
// Reformats the paragraph at the cursor; false when it ended early (a key
// waiting, a line that cannot be broken).
bool ReformatParagraph();

// ---- Leaving (editor.cpp) ----------------------------------------------------------------
void SaveAndLeave();
void Quit();

}  // namespace ed
