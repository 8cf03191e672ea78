// The GET record, the GET table with its levels, and the GET display.
// Internal to the forms; the public interface is form.h.
//
// Invariants:
//  1. Levels 1..CurrentLevel have a table (TableOf(level).gets non-null);
//     level 1 from InitForms on. A level's count is 0..128 and its first
//     count slots hold records; record k has number k.
//  2. Each record, its prompt copy and its picture buffer come from
//     pc::HeapAlloc and are given back by FreeLevelGets (ClearGets).
//  3. end_column == field_column + width - 1; a template that sets the field
//     length sets width too (except memo GETs and function M).
#pragma once
#include <cstdint>
#include <string>

#include "form/form.h"

namespace formget {

constexpr int kMaxLevels = 6;
constexpr int kMaxGets = 128;
constexpr int kRangeCapacity = 14;

struct GetRecord {
  uint8_t* prompt = nullptr;  // counted string, length + 1 bytes
  uint16_t prompt_size = 0;
  uint8_t* picture = nullptr;  // counted string of picture_size bytes, or nullptr
  uint16_t picture_size = 0;
  uint8_t function = 255;  // picture function letter as written; 255 none
  uint8_t say_color = 0x07;
  uint8_t get_color = 0x70;
  int row = 1;                   // window-relative, from 1
  int column = 1;                // column of the prompt
  int field_column = 1;          // first column of the field
  int win_col = 0, win_row = 0;  // text window offset (from 0) at definition
  void* variable = nullptr;
  int end_column = 1;    // last column of the field
  uint8_t decimals = 0;  // decimals / trim flag / hours flag
  char left_delim = 0;   // 0 = none
  char right_delim = 0;
  bool display_only = false;
  bool required = false;
  bool range_on = false;
  bool clear_on_typing = false;
  std::string range_low;  // up to 14 characters
  std::string range_high;
  uint8_t type = 0;
  GetProc when = nullptr;
  GetProc valid = nullptr;
  uint8_t number = 0;
  int width = 1;
};

struct LevelTable {
  GetRecord** gets = nullptr;  // kMaxGets slots from pc::HeapAlloc
  int count = 0;
};

extern LevelTable Levels[kMaxLevels + 1];  // index 1..6
extern int CurrentLevel;
// Changes whenever a level's GETs are freed, so a READ notices when a
// procedure running on its own level has discarded its GETs.
extern unsigned LevelGeneration[kMaxLevels + 1];

// The last GET of the current level, nullptr when the level is empty.
GetRecord* LastGet();
// Frees every record of the level and sets its count to 0.
void FreeLevelGets(int level);
// Opens level CurrentLevel + 1 (its table from the heap). False when the
// heap cannot give the table (nothing changes).
bool OpenLevel();
// Closes the current level (above 1): clears its GETs and frees its table.
void CloseLevel();

// ---- Record contents ---------------------------------------------------------------
std::string PromptOf(const GetRecord& g);
// The template of the picture buffer, "" when none.
std::string TemplateOf(const GetRecord& g);
// The template as the cursor and the character checks see it: "" for
// function M (the choice list) and memo GETs.
std::string EditTemplateOf(const GetRecord& g);
bool HasFunction(const GetRecord& g, char upper_letter);
bool IsNumericType(uint8_t type);

// The field's text from its variable, width characters (numbers too long
// for the width as "*", a zero numeric GET with function Z as blanks,
// template literals over date, time and string texts).
std::string FieldText(const GetRecord& g);

// ---- Display --------------------------------------------------------------------------
// Writes text (field positions from..to, 0-based) into the field's cells in
// attr, following the field onto further rows past column 80.
void DrawField(const GetRecord& g, const std::string& text, int from, int to, uint8_t attr);
// Sets the attribute of every field cell.
void PaintField(const GetRecord& g, uint8_t attr);
// The attribute of the field as a GET (active or at rest).
uint8_t FieldAttr(const GetRecord& g, bool active);
// Say form: prompt and field text in the say colour.
void ShowSay(const GetRecord& g);
// As a GET: delimiters in the say colour, the text (buffer when given, else
// the variable's text) in the active or the get colour.
void ShowAsGet(const GetRecord& g, bool active, const std::string* buffer = nullptr);
// Blanks the delimiters (READ's end with clear GETs on).
void BlankDelimiters(const GetRecord& g);
// Absolute screen position (from 1) of field position pos.
void CellOf(const GetRecord& g, int pos, int* row, int* col);

}  // namespace formget
