// Lookup and maintenance of the three lookup tables: the Update routines
// (VALID procedures of the article form and menu commands G, Y, Z), their
// forms, pick-list lines and NewCatalog.
#include "app/commands.h"
#include "app/engine.h"
#include "app/lookups.h"
#include "picker/picker.h"

#include <set>

std::string MenuLookupText;

namespace {

// Status-line flags of the three modules: the next status line blanks row 1.
bool g_magazine_status = true, g_category_status = true, g_catalog_status = true;

const std::string kMiddleDot = "\xFA";

bool Blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

// True when the READ just ended was confirmed (not Ctrl-Q, not Esc).
bool ReadConfirmed() { return ReadResult != kReadCtrlQ && ReadResult != kReadEscape; }

// What every Update routine does around its work: the whole screen and the
// colours saved, the lookup table's area selected; all given back at the end.
class LookupScope {
 public:
  explicit LookupScope(uint8_t area) : previous_(SelectedArea()) {
    PushWindow(1, 1, 80, 25);
    PushColors();
    Select(area);
  }
  ~LookupScope() {
    Select(previous_);
    PopColors();
    PopWindow();
  }

 private:
  uint8_t previous_;
};

// The question after the pick list, and what each answer does.
struct Maintenance {
  const char* question;       // "UpDate MAGAZINE Database"
  const char* empty_message;  // shown when the table is empty
  void (*form)(int mode);
  void (*report)();
  PickLineProc line;
  std::string (*entry_name)();  // named by the delete question
};

// Steps 4 and 5 of the lookup: pick list, question, forms, delete, print,
// until a pick (true, the table on the picked record) or Quit (false).
bool PickOrMaintain(const Maintenance& m) {
  for (;;) {
    if (RecCount() == 0) {
      ShowPressAnyKey(m.empty_message);
      m.form(0);
    }
    if (RecCount() > 0) {
      int32_t record = PickList(m.line, 1, RecCount(), 0);
      if (record > 0) {
        GO(record);
        return true;
      }
    }
    switch (MessageBox(m.question, "BUTTONS=Add Edit Del Print Quit")) {
      case 'A': m.form(0); break;
      case 'E': m.form(1); break;
      case 'D':
        if (RecCount() > 0 && !dEOF() &&
            MessageBox("Delete " + RTrim(m.entry_name()) + "? <Y/N>", "BUTTONS = Yes No") == 'Y') {
          DeleteRec();
          ShowNoWait("Removing record.");
          Pack();
          CloseDialog();
        }
        break;
      case 'P': m.report(); break;
      case 'Q': return false;
      default: break;
    }
  }
}

std::string MagazineName() { return Magazine.magazine.str(); }
std::string CategoryName() { return Category.category.str(); }
std::string CatalogNumber() { return Catalog.catalog_id.str(); }

// The form of one entry of the magazine or category table: a box at
// (10, 10)-(56, 12) titled for Add or Edit, one GET.
template <typename Record, typename Field>
void OneFieldForm(int mode, bool& status_flag, Record& buffer, Field Record::*field, const char* noun,
                  const char* prompt, int width) {
  if (mode == 2) {
    ClearGets();
    return;
  }
  if (mode == 1 && (RecCount() == 0 || RecNo() > RecCount())) mode = 0;
  StatusLine(status_flag);
  WindowSave save;
  SaveArea(10, 10, 58, 15, save);
  DrawBox(10, 10, 56, 12, 130, std::string("\xB5") + (mode == 0 ? " Add NEW " : " Edit EXISTING ") + noun + " \xC6");
  if (mode == 0) ClearRecord();
  Record work = buffer;
  SayGet(12, 11, std::string(prompt) + kMiddleDot + kMiddleDot + kMiddleDot, &(work.*field), kGetString, width, 0);
  PICTURE("@!");
  ReadGets();
  const bool changed = (work.*field).str() != (buffer.*field).str();
  if (mode == 1) {
    if (ReadConfirmed() && changed) {
      buffer = work;
      Replace();
    }
  } else if (ReadConfirmed() && changed) {
    buffer = work;
    Append();
  } else if (RecCount() > 0) {
    SKIP(0);
  }
  RestoreArea(save);
}

// True when another catalog than record `except` has this number, the
// numbers compared as numbers ("131", "   131" and "000131" are one), other
// texts as they stand. The table and its buffer are left on the record the
// search stopped at.
bool CatalogExists(const std::string& number, int32_t except = 0) {
  const std::string wanted = CatalogNumberForm(number);
  for (int32_t r = 1; r <= RecCount(); ++r) {
    GO(r);
    if (r != except && CatalogNumberForm(Catalog.catalog_id.str()) == wanted) return true;
  }
  return false;
}

// Appends the working copy unless its number exists already.
void AppendNewCatalog(const CatalogRecord& work) {
  if (CatalogExists(work.catalog_id.str())) {
    ShowPressAnyKey("This record Already Exists...");
  } else {
    Catalog = work;
    Append();
  }
}

// Replaces the current catalog with the working copy unless its number is
// another catalog's; the table stays on the edited catalog.
void ReplaceCatalog(const CatalogRecord& work) {
  const int32_t self = RecNo();
  const bool renumbered = CatalogNumberForm(work.catalog_id.str()) != CatalogNumberForm(Catalog.catalog_id.str());
  const bool taken = renumbered && CatalogExists(work.catalog_id.str(), self);
  GO(self);
  if (taken) {
    ShowPressAnyKey("This record Already Exists...");
  } else {
    Catalog = work;
    Replace();
  }
}

// The numbers of the table: the largest, and the smallest free one when the
// largest is the last six digits can hold.
int32_t NextCatalogNumber() {
  std::set<int32_t> numbers;
  for (int32_t r = 1; r <= RecCount(); ++r) {
    GO(r);
    int32_t n = CatalogNumberValue(Catalog.catalog_id.str());
    if (n >= 0) numbers.insert(n);
  }
  if (numbers.empty() || *numbers.rbegin() < kLargestCatalogNumber) return numbers.empty() ? 1 : *numbers.rbegin() + 1;
  int32_t free = 1;
  while (numbers.count(free)) ++free;
  return free;
}

bool CatalogsDiffer(const CatalogRecord& a, const CatalogRecord& b) {
  return a.catalog_id.str() != b.catalog_id.str() || a.group.str() != b.group.str() ||
         a.catlg_desc.str() != b.catlg_desc.str();
}

}  // namespace

// ---- Line routines ---------------------------------------------------------------------

std::string MagazineLine(int32_t& step) {
  if (RecCount() > 0) SKIP(step);
  return Magazine.magazine.str();
}

std::string CategoryLine(int32_t& step) {
  if (RecCount() > 0) SKIP(step);
  return RTrim(Category.category.str());
}

std::string CatalogLine(int32_t& step) {
  if (RecCount() > 0) SKIP(step);
  return "[" + RTrim(Catalog.group.str()) + "]" + Catalog.catalog_id.str() + "-" + Catalog.catlg_desc.str();
}

// ---- Forms ---------------------------------------------------------------------------------

void MagazineForm(int mode) {
  OneFieldForm(mode, g_magazine_status, Magazine, &MagazineRecord::magazine, "Magazine", "MAGAZINE", 30);
}

void CategoryForm(int mode) {
  OneFieldForm(mode, g_category_status, Category, &CategoryRecord::category, "Category", "CATEGORY", 20);
}

void CatalogForm(int mode) {
  PushWindow(1, 1, 80, 25);
  PushColors();
  SetColors(14, 3, 0, 7);
  if (mode == 1 && (RecCount() == 0 || RecNo() > RecCount())) mode = 0;
  const char* title = mode == 1 ? "Edit this Catalog" : mode == 2 ? "" : "Add New Catalog";
  DrawBox(10, 6, 58, 10, 130, title);
  StatusLine(g_catalog_status);
  if (mode == 0) ClearRecord();
  CatalogRecord work = Catalog;
  SayGet(12, 7, "CATALOG_ID" + kMiddleDot, &work.catalog_id, kGetString, 6, 0);
  PICTURE("999999");
  if (mode == 3) SetGetSkip();
  SayGet(12, 8, "GROUP" + std::string(6, '\xFA'), &work.group, kGetString, 20, 0);
  PICTURE("@!");
  SayGet(12, 9, "CATLG_DESC" + kMiddleDot, &work.catlg_desc, kGetString, 30, 0);
  PICTURE("@!");
  switch (mode) {
    case 1:
      ReadGets();
      // A number typed anew is stored in the table's form.
      if (work.catalog_id.str() != Catalog.catalog_id.str()) work.catalog_id = CatalogNumberForm(work.catalog_id.str());
      if (ReadConfirmed() && CatalogsDiffer(work, Catalog)) ReplaceCatalog(work);
      break;
    case 3:
      ReadGets();
      AppendNewCatalog(work);
      SKIP(0);
      break;
    case 0:
      ReadGets();
      work.catalog_id = CatalogNumberForm(work.catalog_id.str());
      if (ReadConfirmed() && CatalogsDiffer(work, Catalog))
        AppendNewCatalog(work);
      else if (RecCount() > 0)
        SKIP(0);
      break;
    default: ClearGets(); break;
  }
  PopColors();
  PopWindow();
}

void NewCatalog() {
  SET_ORDER_TO(2);
  ClearRecord();
  const int32_t number = NextCatalogNumber();
  // The last catalog in physical order proposes its group and description.
  if (RecCount() > 0) GO(RecCount());
  Catalog.catalog_id = IntToStr(number, 6);
  CatalogForm(3);
  SET_ORDER_TO(1);
}

// ---- Update routines -------------------------------------------------------------------------

void UpdateMagazines() {
  std::string* text = GetBuffer ? GetBuffer : &MenuLookupText;
  LookupScope scope(MagazineArea);
  g_magazine_status = true;
  if (IsColorScreen()) ColorScheme();
  if (!Blank(*text)) {
    FIND(Upper(*text));
    if (Found) return;
  }
  static const Maintenance m = {
      "UpDate MAGAZINE Database", "Database is empty....", MagazineForm, MagazineReport, MagazineLine, MagazineName};
  if (PickOrMaintain(m)) {
    GetValidOK = true;
    *text = Magazine.magazine.str();
  }
}

void UpdateCategories() {
  std::string* text = GetBuffer ? GetBuffer : &MenuLookupText;
  {
    LookupScope scope(CategoryArea);
    g_category_status = true;
    if (IsColorScreen()) ColorScheme();
    bool found = false;
    if (!Blank(*text)) {
      FIND(Upper(*text));
      found = Found;
    }
    static const Maintenance m = {
        "UpDate Category Database", "Database is empty....", CategoryForm, CategoryReport, CategoryLine, CategoryName};
    if (!found && PickOrMaintain(m)) *text = Category.category.str();
  }
  if (Blank(*text)) {
    GetValidOK = false;
  } else {
    GetValidOK = true;
    *text = Category.category.str();
  }
}

void UpdateCatalogs() {
  std::string* text = GetBuffer ? GetBuffer : &MenuLookupText;
  {
    LookupScope scope(CatalogArea);
    g_catalog_status = true;
    SetPickWindow(7, 8, 43, 18, 129, " Select \xB3 ESC=Modify ");
    NewCatalog();
    static const Maintenance m = {
        "UpDate CATALOG Database", "Database is empty.  ", CatalogForm, CatalogReport, CatalogLine, CatalogNumber};
    if (PickOrMaintain(m)) {
      GetValidOK = true;
      *text = Upper(Catalog.group.str()) + Upper(Catalog.catalog_id.str());
    }
  }
  // The catalog table has moved: the caller's relation (the article's
  // catalog) puts it back, so the record card shows the right catalog.
  RunRelation();
}

void LookupCommand(void (*update)(), bool empty_after) {
  std::string* const outer = GetBuffer;
  MenuLookupText.clear();
  GetBuffer = &MenuLookupText;
  GetValidOK = true;
  update();
  if (empty_after) {
    MenuLookupText.clear();
    GetValidOK = false;
  }
  GetBuffer = outer;
}

// ---- Catalog numbers -----------------------------------------------------------------------

int32_t CatalogNumberValue(const std::string& text) {
  const std::string digits = TrimBlanks(text);
  if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  return static_cast<int32_t>(std::stol(digits));
}

std::string CatalogNumberForm(const std::string& text) {
  int32_t n = CatalogNumberValue(text);
  return n < 0 ? text : IntToStr(n, 6);
}
