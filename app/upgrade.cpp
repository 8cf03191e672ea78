// Upgrade of a PAGNOR.DBF of the earlier layout (no CATALOG_ID) to the
// current one.
//
//   | File                       | Role                                        |
//   |----------------------------|---------------------------------------------|
//   | PAGNOR.DBF, PAGNOR.DBT     | old files; overwritten with the converted   |
//   | PAGNORBF.BAK, PAGNORBT.BAK | copies of the old files, kept               |
//   | PAGNORDB.DBF, PAGNORDB.DBT | temporary table (current layout); deleted   |
//   | PAGNOR*.IND                | indexes of the old table; deleted, so that  |
//   |                            | the start-up rebuilds them                  |
//
// Work areas: 7 the temporary table, 8 the old table.
#include "app/article.h"
#include "app/commands.h"
#include "app/engine.h"
#include "platform/files.h"

namespace {

ArticleRecord NewRecord;     // buffer of the temporary table (area 7)
OldArticleRecord OldRecord;  // buffer of the old table (area 8)

}  // namespace

ArticleRecord ConvertOldArticle(const OldArticleRecord& old, const ArticleRecord& blank) {
  ArticleRecord t = blank;
  t.magazine = old.magazine.str();
  t.date = old.date.str();
  t.art_title = old.art_title.str();
  t.page = old.page.str();
  t.author = old.author.str();
  t.art_cat = old.art_cat.str();
  for (int i = 0; i < 5; ++i) t.qkkey[i] = old.qkkey[i].str();
  // A deletion mark stays a deletion mark: the article is not brought back.
  t.deleted = old.deleted;
  t.catalog_id = "";
  t.article = 0;
  return t;
}

void UpgradeArticleFiles() {
  USE("", nullptr, 0);

  ShowNoWait("Making Backup of original PAGNOR data files...");
  CopyFile("PAGNOR.DBF", "PAGNORBF.BAK");
  CopyFile("PAGNOR.DBT", "PAGNORBT.BAK");
  CloseDialog();

  ShowNoWait("Creating Temporary data file...");
  CreateArticleTable("PAGNORDB.DBF");
  Select(7);
  USE("PAGNORDB", &NewRecord, sizeof NewRecord);
  Select(8);
  USE("PAGNOR", &OldRecord, sizeof OldRecord);
  ArticleRecord blank = NewRecord;
  CloseDialog();

  Select(8);
  StartProgress();
  GoTop();
  ShowNoWait("Converting old data to new format...");
  while (!dEOF()) {
    ArticleRecord t = ConvertOldArticle(OldRecord, blank);
    Select(7);
    t.article = OldRecord.article > 0 ? CopyMemoFrom(8, OldRecord.article) : 0;
    NewRecord = t;
    Append();
    Select(8);
    SKIP(1);
  }
  StopProgress();
  CloseDialog();
  Select(7);
  USE("", nullptr, 0);
  Select(8);
  USE("", nullptr, 0);

  ShowNoWait("Replacing old file with new file");
  CopyFile("PAGNORDB.DBF", "PAGNOR.DBF");
  CopyFile("PAGNORDB.DBT", "PAGNOR.DBT");
  CloseDialog();

  pc::FileDelete("PAGNORDB.DBF");
  pc::FileDelete("PAGNORDB.DBT");
  for (const char* index : {"PAGNOR.IND", "PAGNOR1.IND", "PAGNOR2.IND", "PAGNOR3.IND"})
    if (pc::FileExists(index)) pc::FileDelete(index);

  ShowPressAnyKey(
      "Update complete!;Your original data files (PAGNOR.DBF & PAGNOR.DBT);have been renamed to "
      "PAGNORBF.BAK and PAGNORBT.BAK");
}
