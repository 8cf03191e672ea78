// Internals of the table browser (not part of its interface): the parsed
// options, the column list, the screen layout and the running state.
//
// Invariants while BROWSE runs:
//  1. columns holds 1..128 entries; cur_col indexes one of them; with FREEZE
//     cur_col is the frozen column and never changes.
//  2. lock <= columns.size(); lock <= first_col < columns.size(); cur_col is
//     one of the visible columns (SettleColumns).
//  3. 0 <= cur_row < data_rows; the current record of the area is the
//     record shown on data row cur_row after Paint.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace browse_detail {

// One name of a FIELDS list.
struct FieldsItem {
  std::string name;  // upper case
  bool read_only = false;
  bool has_heading = false;
  std::string heading;  // as written inside the double quotes
};

struct Options {
  std::string text;  // the option string as given
  bool menu = true, status = true, prompt = true;
  bool modify = true, append = true, pack = true, remove = true;
  bool command = false;
  bool has_fields = false;
  std::vector<FieldsItem> fields;
  std::string freeze;       // field name; empty: none
  int lock = 0;             // as written (checked against the field count later)
  std::string first_field;  // FIRSTFIELD=name; empty: none
};

// The option string upper-cased outside double quotes.
std::string UpperOutsideQuotes(const std::string& text);
// Parses an option string (see browse.h).
Options ParseOptions(const std::string& text);

enum class ColumnSource { kAllFields, kFields, kDataDefinition };

struct Column {
  uint8_t area = 0;   // work area of the field
  uint8_t field = 0;  // field number in that area; 0 for a computed column
  bool editable = true;
  bool computed = false;
  std::string heading;
  int width = 1;
  char type = 'C';  // field type (C for a computed column)
};

// The column list of the current area under the options (FIELDS, else the
// data-definition routine, else every field). False after an error (220
// for a data definition naming no field).
bool BuildColumns(const Options& o, std::vector<Column>* columns, ColumnSource* source);
// Display width of a field (length; date 8 or 10; memo 4).
int DisplayWidth(char type, int length);
// The text of column c on the current record (a field of its area, or the
// computed text from the data-definition routine; 254 without one).
std::string CellText(const Column& c, int column_number);
// Asks the current area's data-definition routine for column n; false when
// the area has none. The answer is in BrowseDefinition.
bool AskDataDefinition(int n);

// Names of the quit keys for the menu line ("Enter/Esc").
std::string QuitKeyNames();
// The menu line of the options and the current area.
std::string MenuText(const Options& o, bool indexed);
// The status line text for a window of the given width.
std::string StatusText(const std::string& alias, int key_length, int32_t recno, int32_t count, bool deleted, int width);

// ---- The running browse ----------------------------------------------------------
struct View {
  Options options;
  std::vector<Column> columns;
  ColumnSource source = ColumnSource::kAllFields;
  uint8_t area = 0;     // the browsed work area
  int freeze_col = -1;  // column of FREEZE; -1 none
  int lock = 0;         // locked columns
  // Layout (absolute screen rows and columns from 1).
  int left = 1, right = 80;  // inner columns
  int menu_row = 0, header_row = 1, data_top = 2, data_rows = 1, prompt_row = 0, status_row = 0;
  // Position.
  int cur_row = 0, cur_col = 0, first_col = 0;
  std::vector<int32_t> shown;  // records on the data rows at the last Paint
  bool quit = false;
  int Width() const { return right - left + 1; }
};

// Layout of the window under the options; columns widened and cut to fit.
void LayOut(View& v);
// Draws the frame, menu, header, rows and status of the whole view.
void DrawAll(View& v);
// Redraws header, data rows and status line from the current record.
void Paint(View& v);
// After a jump to another record: the cursor row of that record when it is
// on the screen already (the screen then stays as it is).
void Jumped(View& v);
// Keeps cur_col visible, moving first_col.
void SettleColumns(View& v);
// The first data column position (offset from left) of column i, -1 when
// it is not shown.
int ColumnOffset(const View& v, int i);
// Writes text on the prompt line (blanked first) in the standard colour.
void PromptText(const View& v, const std::string& text);
// Drops every waiting key.
void DiscardTypeAhead();

// Actions of the key table.
void EditField(View& v, int first_key, bool from_f2);
void AppendRecord(View& v);
void PackTable(View& v);
void DeleteOrRecall(View& v);
void GoToRecord(View& v);
void FindKey(View& v);
void SearchText(View& v);
void EditCommand(View& v);
void NotPermitted(const View& v, const std::string& action);

// Moves of the key table (also after an edit ends).
void MoveUp(View& v);
void MoveDown(View& v);
void MoveLeft(View& v);
void MoveRight(View& v);
void PageUp(View& v);
void PageDown(View& v);
void ScrollLeft(View& v);
void ScrollRight(View& v);

}  // namespace browse_detail
