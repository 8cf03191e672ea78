// Opening the index files of a table at start-up, building them again when
// one is missing or damaged.
#include "app/index_files.h"

#include "app/engine.h"
#include "index/index.h"
#include "platform/files.h"
#include "runtime/errors.h"

namespace {

bool DamageError(uint16_t e) {
  return e == kErrDiskRead || e == kErrCorruptedIndex || e == kErrIndexVersionMismatch || e == kErrInvalidSize;
}

std::string BadName(const std::string& file) { return file.substr(0, file.find('.')) + ".BAD"; }

std::string Listed(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
  return text;
}

// Opens every file with the error screen off and returns the damaged ones,
// set aside as .BAD (all slots closed again when there are any). Another
// failure is shown as usual.
std::vector<std::string> SetAsideDamaged(const std::vector<IndexFile>& files) {
  std::vector<std::string> damaged;
  bool screen = ErrorScreenOn;
  ErrorScreenOn = false;
  for (size_t i = 0; i < files.size(); ++i) {
    Set_Index_To(files[i].file, uint8_t(i + 1), files[i].key_maker);
    uint16_t e = ErrorNumber;
    if (DamageError(e)) {
      damaged.push_back(files[i].file);
    } else if (e != 0) {
      ErrorScreenOn = screen;
      ShowErrorScreen();
      return damaged;
    }
  }
  ErrorNumber = 0;
  ContextText.clear();
  ErrorScreenOn = screen;
  if (damaged.empty()) return damaged;
  CloseIndexes();
  for (const std::string& f : damaged) {
    int rc = pc::FileRename(f, BadName(f));
    if (rc != 0) RaiseError(uint16_t(rc), "Cannot keep the damaged index " + f + " as " + BadName(f));
  }
  return damaged;
}

}  // namespace

void OpenOrBuildIndexes(const std::vector<IndexFile>& files) {
  bool missing = false;
  for (const IndexFile& f : files) missing = missing || !pc::FileExists(f.file);
  std::vector<std::string> damaged;
  if (!missing) {
    damaged = SetAsideDamaged(files);
    if (damaged.empty()) return;
  }
  // One is missing, or was damaged and has been set aside: all are built.
  const std::string told = Listed(damaged);
  ShowNoWait(damaged.empty() ? std::string("Indexing database...") : "Indexing database...;Damaged: " + told);
  std::vector<IndexBuild> builds;
  for (const IndexFile& f : files) builds.push_back({f.name, f.key_maker});
  Index_On_All(builds);
  CloseDialog();
  for (size_t i = 0; i < files.size(); ++i) Set_Index_To(files[i].file, uint8_t(i + 1), files[i].key_maker);
  if (!damaged.empty()) {
    std::vector<std::string> kept;
    for (const std::string& f : damaged) kept.push_back(BadName(f));
    ShowPressAnyKey("Damaged index files were built again:;" + told + ";The damaged files are kept as:;" +
                    Listed(kept));
  }
}
