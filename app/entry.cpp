// The article screen: the record card (Display) and the entry form (Add, Edit).
#include <cstring>

#include "app/article.h"
#include "app/commands.h"
#include "app/engine.h"
#include "app/lookups.h"

// The working copy the form edits; the record card is drawn from it.
ArticleRecord WorkingCopy;

namespace {

// One string GET of the form with its picture ("" for none).
template <std::size_t N>
void StringGet(int row, const char* prompt, CountedString<N>& field, int width, const char* picture) {
  SayGet(6, row, prompt, &field, kGetString, width, 0);
  if (*picture) PICTURE(picture);
}

// Defines the GETs of the entry form over a blank card area.
void DefineForm() {
  PushColors();
  if (IsColorScreen()) SetColors(1, 1, 1, 1);
  DrawBox(2, 2, 67, 19, 0, "");
  PopColors();
  StringGet(4, "CATALOG_ID\xFA\xFA\xFA", WorkingCopy.catalog_id, 26, "");
  SetGetValid(UpdateCatalogs);
  StringGet(5, "Magazine\xFA\xFA\xFA\xFA\xFA", WorkingCopy.magazine, 30, "@!");
  SetGetValid(UpdateMagazines);
  StringGet(6, "Issue Date\xFA\xFA\xFA", WorkingCopy.date, 7, "99-9999");
  SayAt(30, 6, "<MO-YEAR>");
  StringGet(7, "Article\xFATitle", WorkingCopy.art_title, 40, "@!");
  StringGet(8, "Page#\xFA\xFA\xFA\xFA\xFA\xFA\xFA\xFA", WorkingCopy.page, 4, "9999");
  StringGet(9, "Author\xFA\xFA\xFA\xFA\xFA\xFA\xFA", WorkingCopy.author, 30, "@!");
  StringGet(10, "Category\xFA\xFA\xFA\xFA\xFA", WorkingCopy.art_cat, 20, "@!");
  SetGetValid(UpdateCategories);
  SayAt(6, 11, "------------------ Quick Keys -----------------------------");
  for (int i = 0; i < 5; ++i) {
    std::string prompt = "KEY" + std::to_string(i + 1) + std::string(9, '\xFA');
    StringGet(12 + i, prompt.c_str(), WorkingCopy.qkkey[i], 20, "@!");
  }
  SayGet(6, 17, "ARTICLE\xFA\xFA\xFA\xFA<CTRL-HOME>", &WorkingCopy.article, kGetMemo, 10, 0);
  PICTURE("WRAP");
}

// True when the READ just ended was confirmed (not Ctrl-Q, not Esc).
bool ReadConfirmed() { return ReadResult != 1 && ReadResult != 2; }

// Add: append the working copy when confirmed and changed; otherwise
// re-read the current record over the blanked article record.
void AddArticle() {
  ReadGets();
  // The limit is checked again at the moment of writing: nothing is written
  // into a full table.
  if (ReadConfirmed() && ArticleChanged(WorkingCopy, Article) && !CatalogFull()) {
    NormalizeArticle(WorkingCopy);
    Article = WorkingCopy;
    Append();
  } else if (RecCount() > 0) {
    SKIP(0);
  }
}

}  // namespace

void ArticleScreen(ArticleMode mode) {
  if (mode == kAdd && CatalogFull()) {
    ShowPressAnyKey(kCatalogFullText);
    return;
  }
  StatusLine();
  if (mode == kAdd) ClearRecord();
  WorkingCopy = Article;
  if (mode == kDisplay) {
    RecordCard();
    return;
  }
  DefineForm();
  if (mode == kEdit && RecCount() > 0 && RecNo() <= RecCount()) {
    ReadGets();
    if (ReadConfirmed() && ArticleChanged(WorkingCopy, Article)) {
      NormalizeArticle(WorkingCopy);
      Article = WorkingCopy;
      Replace();
    }
    return;
  }
  AddArticle();
}
