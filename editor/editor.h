// The text editor: a full-screen editor for text files and memo texts.
//
// The whole text is kept in memory as a table of lines (a MemoLineList of
// the memo store: slots of counted strings of at most 255 characters on the
// accounted heap). Typing, joining and block operations keep lines within
// 254 characters; a line read from a file may hold 255. Trailing blanks are
// removed whenever a line is stored. A line may end in the soft-return
// character 8Dh (a line broken by word wrap); it is not shown, and the
// editor never adds it itself.
//
// Keys follow the WordStar manner: single control keys, two-key sequences
// after Ctrl-K, Ctrl-Q and Ctrl-O, and function keys (the table lives in
// editor/keys.cpp). While Scroll Lock is on the arrows move and resize the
// window. Blocks, loading and saving, find and replace, printing and the
// help file are reached from the same table.
//
// Layering: uses the memo store (its line list, and EditMemo's link through
// MemoEditor, which InitEditor installs), the screen kernel, the forms, the
// pick lists, the runtime and the platform. Nothing below it calls it except
// through that link.
#pragma once
#include <cstdint>
#include <string>

// ---- Results and settings ------------------------------------------------------

// How the last edit ended: 0 text saved or changed, 1 left without change or
// abandoned, 2 all text deleted. The memo store reads it as its exit status.
extern uint8_t EditorResult;
// Lines the text-file editor asks for (the slot count); default 1024. Memo
// texts use the memo store's MemoMaxLines.
extern int EditorMaxLines;

// ---- Editing -------------------------------------------------------------------------

// Edits a text file; returns when the user leaves. options is a file name
// followed by option words (FULLSCREEN NOBACKUP AUTOSAVE NOEDIT NOSTATUS
// NORESIZE NORESTORE NOCREATE RULER SHOW PLAIN NOHELP WRAP=n WRAP, any case,
// anywhere); what is left is the file name ("*" or "?" offers a list of the
// matching files; empty gives NONAME.TXT; without extension the default
// extension TXT is added). SHOW draws the text and returns at once, leaving
// it on the screen. Faults are shown in message boxes, never raised.
void EditFile(const std::string& options);

// The memo-mode editor behind EditMemo: edits the memo store's line list
// MemoLines with the option words of options (the same words as EditFile,
// no file name) and leaves MemoEditorStatus. Save (F2, Ctrl-K S) and Load
// File (F3) do nothing in memo mode; blocks may still be read from and
// written to files. REQUIRES: MemoLines has been taken and read.
void EditMemoText(const std::string& options);

// ---- Windows and colours ---------------------------------------------------------
// Corners are absolute columns 1..80 and rows 1..ScreenRows(); a corner is
// taken only when it lies on the screen and leaves a window of workable
// size (at least 20 columns by 5 rows with the frame), else the setting
// keeps its corners. style is a DrawBox style byte (0 = no frame); the
// title (up to 80 characters) is centred on the top row. Defaults: the
// whole screen, frame 1, no title.
void SetEditorWindow(int left, int top, int right, int bottom, uint8_t style, const std::string& title);
void SetMemoEditorWindow(int left, int top, int right, int bottom, uint8_t style, const std::string& title);
// Colour entry 1..10 (1 text, 2 marked block, 3 frame, 4 status line, 5 and
// 6 prompt dialogs, 7 and 8 file lists, 9 help text, 10 help menu) of the
// text-file or the memo table; entries outside 1..10 are ignored.
void SetEditorColor(int entry, int fg, int bg);
void SetMemoEditorColor(int entry, int fg, int bg);

// ---- Showing a memo read-only ------------------------------------------------
// The memo window (the memo store's MemoWindow setting) with the start of a
// memo of the current work area inside it, drawn on the screen and left
// there; no keys are read.

// Draws the memo window's box and the start of memo `block` inside it (word
// wrap on: reflowed to the text area), and returns; the box stays on screen.
// "ERROR: Insufficient memory to display memo." when no list can be had.
// Without a memo file in the current area: error 1019 (" [DisplayMemo]").
void DisplayMemo(int32_t block);

// Sets the memo window. With RowColOrder on, each corner is given row first
// from 0 (column := second + 1, row := first + 1, not clamped).
void SetMemoWindow(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, uint8_t style, const std::string& title);

// ---- Start-up ----------------------------------------------------------------------
// Window settings, colour tables (by IsColorScreen), printer settings, default
// directory (the current directory), extension TXT and help file EDITOR.HLP to
// their start values; installs the memo store's editor link (MemoEditor).
// Call after InitMemo and InitDialogs.
void InitEditor();
