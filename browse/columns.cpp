// The column list: from a FIELDS list, from the work area's data-definition
// routine (fields of related areas and computed columns), or every field.
#include <cstring>

#include "browse/browse.h"
#include "browse/browse_internal.h"
#include "runtime/dates.h"
#include "runtime/errors.h"
#include "screen/dialogs.h"
#include "table/table.h"

// Builds the list of columns to browse and later supplies the text of each cell. BuildColumns
// takes the fields from a FIELDS list or a data-definition routine and falls back to every field
// when these give no column; CellText then reads one cell of the current record. Both reach the
// routine through AskDataDefinition, which overwrites the shared BrowseDefinition on each call, so
// an answer must be used or copied before the next one. Code that selects another work area to
// read a field selects the earlier one again.
DataDefinitionRecord BrowseDefinition;

namespace browse_detail {

namespace {

constexpr int kMaxColumns = 128;

// The caller's work area holding the alias (1..33), 0 when none does.
uint8_t AreaOfAlias(const std::string& alias) {
  // Blanks around the alias and its letter case do not matter; if two areas match, the lower
  // number wins.
  std::string want = Upper(RTrim(LTrim(alias)));
  for (int a = 1; a <= kUserAreas; ++a)
    if (WorkArea[a] && WorkArea[a]->alias == want) return static_cast<uint8_t>(a);
  return 0;
}

// Field facts of field n in area a.
void FieldOf(uint8_t area, uint8_t n, Column* c) {
  uint8_t here = SelectedArea();
  if (area != here) Select(area);
  c->type = FieldType(n);
  c->width = DisplayWidth(c->type, FieldLen(n));
  // A heading set by the caller is kept; an empty one becomes the field name.
  if (c->heading.empty()) c->heading = Field(n);
  if (area != here) Select(here);
}

}  // namespace

int DisplayWidth(char type, int length) {
  switch (type) {
    case 'M': return 4;
    case 'D': return Century ? 10 : 8;
    case 'L': return 1;
    default: return length;
  }
}

bool AskDataDefinition(int n) {
  TableDescriptor* d = CurrentTable();
  if (!d || !d->data_definition) return false;
  // Zeroed before each call so that nothing from the previous column remains; a routine that fills
  // in nothing thereby ends the list in BuildColumns.
  std::memset(&BrowseDefinition, 0, sizeof BrowseDefinition);
  BrowseDefinition.column = static_cast<uint8_t>(n);
  uint8_t area = SelectedArea();
  d->data_definition();
  if (SelectedArea() != area) Select(area);
  return true;
}

// The column number must be the one-based place in the column list, because the routine is asked
// for computed text by that number.
std::string CellText(const Column& c, int column_number) {
  if (c.computed) {
    if (!AskDataDefinition(column_number)) {
      RaiseError(kErrInternalError, "Data definition missing (L522) [BROWSE]");
      return "";
    }
    return BrowseDefinition.text.str();
  }
  uint8_t here = SelectedArea();
  if (c.area == here) return FieldText(c.field);
  Select(c.area);
  std::string t = FieldText(c.field);
  Select(here);
  return t;
}

bool BuildColumns(const Options& o, std::vector<Column>* columns, ColumnSource* source) {
  columns->clear();
  const uint8_t here = SelectedArea();
  TableDescriptor* d = CurrentTable();
  if (!d) return false;

  if (o.has_fields) {
    *source = ColumnSource::kFields;
    for (const FieldsItem& f : o.fields) {
      if (static_cast<int>(columns->size()) >= kMaxColumns) break;
      uint8_t n = FieldNo(f.name);
      // Unknown names are skipped without an error.
      if (n == 0) continue;
      bool repeated = false;
      // Comparing field numbers is enough, since all columns of a FIELDS list belong to the
      // current area.
      for (const Column& c : *columns) repeated = repeated || c.field == n;
      if (repeated) continue;
      Column c;
      c.area = here;
      c.field = n;
      c.editable = !f.read_only;
      if (f.has_heading) c.heading = f.heading;
      FieldOf(here, n, &c);
      columns->push_back(c);
    }
  } else if (d->data_definition) {
    *source = ColumnSource::kDataDefinition;
    for (int n = 1; n <= kMaxColumns; ++n) {
      AskDataDefinition(n);
      const DataDefinitionRecord& r = BrowseDefinition;
      if (r.alias.empty() && r.field.empty() && r.text.empty()) break;
      Column c;
      c.heading = r.heading.str();
      // A text takes precedence over alias and field. Its length on the current record fixes the
      // column width.
      if (!r.text.empty()) {
        c.area = here;
        c.computed = true;
        c.editable = false;
        c.width = static_cast<int>(r.text.size());
      } else {
        c.area = r.alias.empty() ? here : AreaOfAlias(r.alias.str());
        c.field = 0;
        // An unknown alias gives area 0 and leaves the field at 0, so it ends in the same error as
        // an unknown field name.
        if (c.area != 0) {
          Select(c.area);
          c.field = FieldNo(Upper(RTrim(r.field.str())));
          Select(here);
        }
        if (c.field == 0) {
          RaiseError(kErrInvalidParameter,
                     "Invalid field name specified in DataDefinition, column #" + std::to_string(n));
          return false;
        }
        c.editable = !r.no_edit;
        FieldOf(c.area, c.field, &c);
      }
      columns->push_back(c);
    }
  }
  // Also reached when a FIELDS list has no known name or the routine's first answer is empty.
  if (columns->empty()) {
    *source = ColumnSource::kAllFields;
    for (uint8_t n = 1; n <= FieldCount() && static_cast<int>(columns->size()) < kMaxColumns; ++n) {
      Column c;
      c.area = here;
      c.field = n;
      FieldOf(here, n, &c);
      columns->push_back(c);
    }
  }
  // Widens a column to its heading: length 3 under an eight-letter heading becomes 8. LayOut may
  // cut it again.
  for (Column& c : *columns)
    if (static_cast<int>(c.heading.size()) > c.width) c.width = static_cast<int>(c.heading.size());
  return !columns->empty();
}

}  // namespace browse_detail
