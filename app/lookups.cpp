// Start-up of the three lookup modules: tables, work areas and indexes.
#include "app/lookups.h"

#include "app/article.h"
#include "app/engine.h"
#include "app/index_files.h"
#include "platform/console.h"
#include "platform/files.h"
#include "screen/screen.h"

// Opens the category, magazine and catalog tables at start-up and supplies their index keys. Each
// start-up routine lists the fields, creates a missing file, binds a global record buffer to a
// free work area and then opens the indexes, which needs that area still selected. The key
// functions read the same buffers, so they give the key of the current record.
CategoryRecord Category;
MagazineRecord Magazine;
CatalogRecord Catalog;
uint8_t CategoryArea = 0, MagazineArea = 0, CatalogArea = 0;

// The record number keeps equal names apart: in records 3 and 12 their keys end in "     3" and "
// 12".
std::string CategoryKey() { return Upper(Category.category.str()) + IntToStr(RecNo(), 6); }
std::string MagazineKey() { return Upper(Magazine.magazine.str()) + IntToStr(RecNo(), 6); }
std::string GroupCatalogKey() { return Upper(Catalog.group.str()) + Upper(Catalog.catalog_id.str()); }
std::string CatalogIdKey() { return Upper(Catalog.catalog_id.str()); }

namespace {

// Creates the table from the list when its file is missing, announcing it.
void CreateWhenMissing(const std::string& file, FieldList& list) {
  // An existing file is kept; its fields are not compared with the list here.
  if (pc::FileExists(file)) return;
  pc::WriteLn("Creating " + file + "...");
  TableDescriptor d;
  CreateDbf(d, file, list.count, list.fields);
}

// Opens the table in the first free work area and returns the area.
uint8_t OpenLookup(const std::string& options, void* buffer, uint16_t size) {
  // Area 0 asks for a free one, so its real number is read back for later Select calls.
  Select(0);
  uint8_t area = SelectedArea();
  USE(options, buffer, size);
  return area;
}

}  // namespace

void InitCategories() {
  FieldList list;
  AddField(list, "CATEGORY", 'C', 20, 0);
  CreateWhenMissing("CATEGORY.DBF", list);
  CategoryArea = OpenLookup("CATEGORY EXCLUSIVE", &Category, sizeof Category);
  const std::vector<IndexFile> files = {{"CATEGORY.IND", "CATEGORY", CategoryKey}};
  OpenOrBuildIndexes(files);
}

void InitMagazines() {
  FieldList list;
  AddField(list, "MAGAZINE", 'C', 30, 0);
  CreateWhenMissing("MAGAZINE.DBF", list);
  MagazineArea = OpenLookup("MAGAZINE EXCLUSIVE", &Magazine, sizeof Magazine);
  const std::vector<IndexFile> files = {{"MAGAZINE.IND", "MAGAZINE", MagazineKey}};
  OpenOrBuildIndexes(files);
}

void InitCatalogs() {
  FieldList list;
  AddField(list, "CATALOG_ID", 'C', 6, 0);
  AddField(list, "GROUP", 'C', 20, 0);
  AddField(list, "CATLG_DESC", 'C', 30, 0);
  CreateWhenMissing("CATALOG.DBF", list);
  CatalogArea = OpenLookup("CATALOG EXCLUSIVE", &Catalog, sizeof Catalog);
  // List position sets the order number: GRPCAT is 1, CATALOG 2.
  const std::vector<IndexFile> files = {{"GRPCAT.IND", "GRPCAT", GroupCatalogKey},
                                    {"CATALOG.IND", "CATALOG", CatalogIdKey}};
  OpenOrBuildIndexes(files);
  SET_ORDER_TO(1);
}
