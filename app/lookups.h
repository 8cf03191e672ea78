// The three lookup tables of the cataloger: categories, magazines, catalogs.
// Each module opens (creating when missing) its table at program start, in
// the first free work area, and keeps its indexes open for the whole run.
//
//   | Table        | Fields (type C)                          | Buffer | Indexes (order: key, length)              |
//   |--------------|------------------------------------------|--------|-------------------------------------------|
//   | CATEGORY.DBF | CATEGORY 20                              | 22     | CATEGORY.IND 1: CATEGORY + recno(6), 26    |
//   | MAGAZINE.DBF | MAGAZINE 30                              | 32     | MAGAZINE.IND 1: MAGAZINE + recno(6), 36    |
//   | CATALOG.DBF  | CATALOG_ID 6, GROUP 20, CATLG_DESC 30    | 60     | GRPCAT.IND 1: GROUP + CATALOG_ID, 26;      |
//   |              |                                          |        | CATALOG.IND 2: CATALOG_ID, 6               |
//
// Key fields are upper-cased at full width. The catalog table's controlling
// order is 1 (GRPCAT), on which the article relation finds an article's catalog.
#pragma once
#include <cstdint>
#include <string>

#include "table/userbuf.h"

PAGINOR_PACKED_BEGIN
struct CategoryRecord {
  bool deleted;
  CountedString<20> category;
};
struct MagazineRecord {
  bool deleted;
  CountedString<30> magazine;
};
struct CatalogRecord {
  bool deleted;
  CountedString<6> catalog_id;
  CountedString<20> group;
  CountedString<30> catlg_desc;
};
PAGINOR_PACKED_END
static_assert(sizeof(CategoryRecord) == 22);
static_assert(sizeof(MagazineRecord) == 32);
static_assert(sizeof(CatalogRecord) == 60);

// User buffers of the three lookup work areas (bound by their start-up).
extern CategoryRecord Category;
extern MagazineRecord Magazine;
extern CatalogRecord Catalog;
// Work-area numbers taken at start-up (0 before).
extern uint8_t CategoryArea, MagazineArea, CatalogArea;

// KeyMakers of the lookup indexes (current record of the current area).
std::string CategoryKey();      // CATEGORY.IND
std::string MagazineKey();      // MAGAZINE.IND
std::string GroupCatalogKey();  // GRPCAT.IND
std::string CatalogIdKey();     // CATALOG.IND

// Module start-ups, run in this order before the cataloger's main block:
// create the table when missing (writing "Creating <file>..." to the
// console), open it in the first free work area with "<NAME> EXCLUSIVE",
// build missing index files (with the "Indexing database..." message) and
// open them. Table and index errors pass through the error table.
void InitCategories();
void InitMagazines();
void InitCatalogs();

// Print of the lookup maintenance: the listing of the table through its
// report form (MAGAZINE.RPT, CATEGORY.RPT, CATALOG.RPT) to the screen, the
// printer or a file, chosen with the module's output chooser. The record and
// the selected work area are as before afterwards; the clock runs again.
void MagazineReport();
void CategoryReport();
void CatalogReport();
