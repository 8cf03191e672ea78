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

// ---- Lookup and maintenance ------------------------------------------------------
// Each Update routine is the VALID procedure of its article field (CATALOG_ID,
// MAGAZINE, ART_CAT) and the main-menu command (G, Z, Y). It works on the
// lookup text GetBuffer points at when it is called (the text being edited,
// or the menu's text of its own) and may replace it with the value chosen and
// clear GetValidOK to refuse the field. It saves the whole screen and the
// colours, selects its table and gives back screen, colours and the work area
// that was current:
//   - UpdateMagazines: a text found in MAGAZINE.IND is accepted as typed;
//     otherwise the pick list of magazines (or, on an empty table, the Add
//     form), and after Esc the question "UpDate MAGAZINE Database" (Add Edit
//     Del Print Quit) until Quit. A picked name (30 characters) fills the text.
//     After Quit the typed text stays.
//   - UpdateCategories: the same over CATEGORY.DBF; afterwards an empty text
//     refuses the field, any other is replaced by the category the table
//     stands on.
//   - UpdateCatalogs: no search; first "Add New Catalog" with the next
//     number (NewCatalog), then the pick list and question of the catalogs;
//     a picked catalog fills the text with upper(GROUP) + upper(CATALOG_ID).
//     At the end the caller's relation runs again, so the catalog table
//     stands on the caller's article's catalog.
// Deleting an entry marks it and packs the table at once.
void UpdateMagazines();
void UpdateCategories();
void UpdateCatalogs();

// The add (0) and edit (1) forms of one entry of the current lookup table;
// mode 2 only discards pending GETs. Edit turns into Add on an empty table
// or at its end. A confirmed, changed form is appended (Add) or replaced
// (Edit); otherwise Add re-reads the current record. The catalog form has
// mode 3: the number shown only, the entry appended whether or not the READ
// was abandoned unless the number is in CATALOG.IND ("This record Already
// Exists..."); Add refuses a typed number that exists the same way.
void MagazineForm(int mode);
void CategoryForm(int mode);
void CatalogForm(int mode);
// Proposes the next catalog: one more than the largest catalog number of
// the table (1 on an empty table; the smallest free number once 999999 is
// taken), six characters right-aligned, with the group and description of
// the last record in physical order, in CatalogForm(3).
void NewCatalog();
// ---- Catalog numbers ---------------------------------------------------------------
// A catalog number is stored right-aligned in six places (IntToStr(n, 6)) and
// is unique in the catalog table; numbers are compared as numbers. The forms
// store a number typed in any form ("131", "131   ", "000131") as "   131";
// Add refuses a number another catalog has, and so does Edit when the number
// is changed ("This record Already Exists...").
constexpr int32_t kLargestCatalogNumber = 999999;
// The number a text of digits (blanks around them allowed) stands for, -1
// for a blank text or any other.
int32_t CatalogNumberValue(const std::string& text);
// The table's form of a catalog number: IntToStr(n, 6) for a number, any
// other text unchanged.
std::string CatalogNumberForm(const std::string& text);

// Line routines of the pick lists (record mode): SKIP(step), then the entry's
// text: MAGAZINE at full width; CATEGORY without trailing blanks;
// "[" + GROUP without trailing blanks + "]" + CATALOG_ID + "-" + CATLG_DESC.
std::string MagazineLine(int32_t& step);
std::string CategoryLine(int32_t& step);
std::string CatalogLine(int32_t& step);

// Print in the maintenance question: the listing of the table through its
// report form (lookup_reports.cpp).
void MagazineReport();
void CategoryReport();
void CatalogReport();

// Runs an Update routine as a main-menu command on a lookup text of its own
// (empty on entry). After Y and Z (empty_after) the text is emptied again and
// GetValidOK cleared.
void LookupCommand(void (*update)(), bool empty_after);
// The lookup text of the menu commands.
extern std::string MenuLookupText;
