// Upgrade of a PAGNOR.DBF of the earlier layout (no CATALOG_ID) to the
// current one.
//
//   | File                       | Role                                        |
//   |----------------------------|---------------------------------------------|
//   | PAGNOR.DBF, PAGNOR.DBT     | old files; replaced by the converted ones   |
//   | PAGNORBF.BAK, PAGNORBT.BAK | copies of the old files, kept               |
//   | PAGNORDB.DBF, PAGNORDB.DBT | the converted table and memo file, built    |
//   |                            | under these work names                      |
//   | PAGNOR.$$U                 | PAGNORDB.DBF once complete and on the disk: |
//   |                            | its existence is the upgrade's commit point |
//   | PAGNOR*.IND                | indexes of the old table; deleted, so that  |
//   |                            | the start-up rebuilds them                  |
//
// The live files are never written over. The new table and memo file are
// built beside them and synced, with the backups; renaming PAGNORDB.DBF to
// PAGNOR.$$U commits the upgrade; then the old indexes are deleted and
// PAGNORDB.DBT and PAGNOR.$$U are renamed over PAGNOR.DBT and PAGNOR.DBF. An
// upgrade cut off before the commit leaves the old files as they were (the
// next start clears the work files and offers the upgrade again); one cut
// off after it is finished by the next start (RecoverUpgrade) before anything
// opens the article table. Either way the next start sees the old pair or
// the new pair, never one of each.
//
// Work areas: 7 the temporary table, 8 the old table.
#include "app/article.h"
#include "app/commands.h"
#include "app/engine.h"
#include "platform/files.h"
#include "runtime/errors.h"

namespace {

ArticleRecord NewRecord;     // buffer of the temporary table (area 7)
OldArticleRecord OldRecord;  // buffer of the old table (area 8)

constexpr const char* kWorkTable = "PAGNORDB.DBF";
constexpr const char* kWorkMemo = "PAGNORDB.DBT";
constexpr const char* kCommitted = "PAGNOR.$$U";
constexpr const char* kOldIndexes[] = {"PAGNOR.IND", "PAGNOR1.IND", "PAGNOR2.IND", "PAGNOR3.IND"};

// Deletes the file when it exists; a failure is raised.
bool Remove(const std::string& name) {
  if (!pc::FileExists(name)) return true;
  if (int rc = pc::FileDelete(name)) {
    RaiseError(uint16_t(rc), "Cannot delete " + name + " [Upgrade]");
    return false;
  }
  return true;
}

bool Rename(const std::string& from, const std::string& to) {
  if (int rc = pc::FileRename(from, to)) {
    RaiseError(uint16_t(rc), "Cannot rename " + from + " to " + to + " [Upgrade]");
    return false;
  }
  return true;
}

// Commits the file's bytes to the disk; a failure is raised.
bool Sync(const std::string& name) {
  pc::Handle h;
  int rc = pc::FileOpen(name, pc::kRead, &h);
  if (rc == 0) {
    rc = pc::FileCommit(h);
    pc::FileClose(h);
  }
  if (rc) RaiseError(uint16_t(rc), "Cannot write " + name + " to the disk [Upgrade]");
  return rc == 0;
}

// After the commit: the old indexes go first (they must never open on the
// new table), then the memo file and last the table are switched in. Each
// step can be done again after a cut-off: the work memo file exists until it
// has been renamed.
void SwitchIn() {
  for (const char* index : kOldIndexes)
    if (!Remove(index)) return;
  if (pc::FileExists(kWorkMemo) && !Rename(kWorkMemo, "PAGNOR.DBT")) return;
  Rename(kCommitted, kArticleTable);
}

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

void RecoverUpgrade() {
  if (pc::FileExists(kCommitted)) {
    SwitchIn();
    return;
  }
  // A build cut off before its commit, or the temporary table of an earlier
  // version's upgrade: never part of the catalog.
  if (Remove(kWorkTable)) Remove(kWorkMemo);
}

void UpgradeArticleFiles() {
  USE("", nullptr, 0);
  RecoverUpgrade();
  if (ErrorNumber != 0) return;

  ShowNoWait("Making Backup of original PAGNOR data files...");
  CopyFile("PAGNOR.DBF", "PAGNORBF.BAK");
  if (ErrorNumber != 0) return;
  CopyFile("PAGNOR.DBT", "PAGNORBT.BAK");
  if (ErrorNumber != 0 || !Sync("PAGNORBF.BAK") || !Sync("PAGNORBT.BAK")) return;
  CloseDialog();

  ShowNoWait("Creating Temporary data file...");
  CreateArticleTable(kWorkTable);
  if (ErrorNumber != 0) return;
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
  while (!dEOF() && ErrorNumber == 0) {
    ArticleRecord t = ConvertOldArticle(OldRecord, blank);
    Select(7);
    t.article = OldRecord.article > 0 ? CopyMemoFrom(8, OldRecord.article) : 0;
    if (ErrorNumber != 0) break;
    NewRecord = t;
    Append();
    if (ErrorNumber != 0) break;
    Select(8);
    SKIP(1);
  }
  StopProgress();
  CloseDialog();
  Select(7);
  USE("", nullptr, 0);
  Select(8);
  USE("", nullptr, 0);
  if (ErrorNumber != 0) return;
  if (!Sync(kWorkTable) || !Sync(kWorkMemo)) return;

  ShowNoWait("Replacing old file with new file");
  if (!Rename(kWorkTable, kCommitted)) return;
  SwitchIn();
  CloseDialog();
  if (ErrorNumber != 0) return;

  ShowPressAnyKey(
      "Update complete!;Your original data files (PAGNOR.DBF & PAGNOR.DBT);have been renamed to "
      "PAGNORBF.BAK and PAGNORBT.BAK");
}
