// The View command: every article in rows and columns, in the current
// order, with the catalog column read through the relation.
#include "app/article.h"
#include "app/commands.h"
#include "app/engine.h"
#include "app/lookups.h"
#include "browse/browse.h"
#include "runtime/text.h"

namespace {

// One column of the view: a field of the article table with its heading,
// or (field nullptr) the catalog column.
struct ViewColumn {
  const char* field;
  const char* heading;
};
using ColumnSet = ViewColumn[6];

constexpr ColumnSet kMagazineColumns = {{nullptr, "Catalog"}, {"MAGAZINE", "Magazine "},
                                        {"DATE", "Issue"},    {"ART_TITLE", "Article Title"},
                                        {"PAGE", "Page No"},  {"ART_CAT", "Category"}};
constexpr ColumnSet kTitleColumns = {{"ART_TITLE", "Article"}, {"AUTHOR", "Written by"},  {nullptr, "Catalog"},
                                     {"ART_CAT", "Category"},  {"MAGAZINE", "Magazine "}, {"DATE", "Issue"}};
constexpr ColumnSet kCategoryColumns = {
    {nullptr, "Catalog"},      {"ART_CAT", "Category"}, {"ART_TITLE", "Article Title"},
    {"MAGAZINE", "Magazine "}, {"DATE", "Issue"},       {"PAGE", "Page No"}};

// The widest catalog text: GROUP (20) + "[" + CATALOG_ID (6) + "]".
constexpr size_t kCatalogColumnWidth = 28;

// Fills the column description that BROWSE asks for (columns 1 to 6).
void Describe(const ColumnSet& columns) {
  DataDefinitionRecord& d = BrowseDefinition;
  if (d.column < 1 || d.column > 6) return;
  const ViewColumn& c = columns[d.column - 1];
  d.heading = c.heading;
  if (c.field) {
    d.alias = kArticleAlias;
    d.field = c.field;
  } else {
    d.alias = "CATALOG";
    d.text = CatalogColumnText();
  }
}

void MagazineColumns() { Describe(kMagazineColumns); }
void TitleColumns() { Describe(kTitleColumns); }
void CategoryColumns() { Describe(kCategoryColumns); }

}  // namespace

std::string CatalogColumnText() {
  std::string text = RTrim(Catalog.group.str()) + "[" + RTrim(Catalog.catalog_id.str()) + "]";
  return PadRight(text, kCatalogColumnWidth);
}

ColumnRoutine ViewColumns(int order) {
  switch (order) {
    case 2: return TitleColumns;
    case 3: return CategoryColumns;
    default: return MagazineColumns;
  }
}

void ViewCommand() {
  if (RecCount() == 0) {
    ShowEmpty();
    return;
  }
  PushWindow(1, 1, 80, 25);
  PushColors();
  SetColors(0, 7, 7, 0);
  if (RecNo() > RecCount()) GoBottom();
  BROWSE("NOmodify NOSTATUS");
  PopColors();
  PopWindow();
}
