// The files shipped with the program (the report forms and the editor's help
// file): where the installed copies are, and their copy into a data directory
// that lacks one.
#include <string>
#include <vector>

#include "app/cataloger.h"
#include "platform/files.h"

namespace {

// A folder counts as the shipped folder when it holds the help file.
constexpr const char* kShippedMark = "EDITOR.HLP";
// Where a file is copied before it takes its own name, so that a copy cut off
// part-way never passes for the file.
constexpr const char* kCopyWorkFile = "PAGINOR.$$C";

bool HoldsShippedFiles(const std::string& dir) { return !dir.empty() && pc::FileExists(dir + "/" + kShippedMark); }

std::string FolderOf(const std::string& file) {
  size_t slash = file.find_last_of('/');
  return slash == std::string::npos ? std::string() : file.substr(0, slash == 0 ? 1 : slash);
}

// Copies one shipped file into the current directory under its own name.
bool CopyOne(const std::string& from, const std::string& name) {
  std::string bytes;
  if (pc::ReadWholeFile(from, &bytes) != 0) return false;
  if (pc::WriteWholeFile(kCopyWorkFile, bytes) == 0 && pc::FileRename(kCopyWorkFile, name) == 0) return true;
  pc::FileDelete(kCopyWorkFile);
  return false;
}

}  // namespace

std::string ShippedFilesDir() {
  std::string bin = FolderOf(pc::ProgramFile());
  if (!bin.empty()) {
    // Installed: share/paginor seen from the program's bin/, wherever the
    // prefix was moved to.
    std::string beside = bin + "/" + PAGINOR_BIN_TO_SHIPPED;
    if (HoldsShippedFiles(beside)) return beside;
    // In the build tree: the sources' data/.
    if (pc::SameFile(bin, PAGINOR_BUILD_DIR) && HoldsShippedFiles(PAGINOR_SOURCE_SHIPPED)) return PAGINOR_SOURCE_SHIPPED;
  }
  // The install prefix the program was built for.
  if (HoldsShippedFiles(PAGINOR_SHIPPED_DIR)) return PAGINOR_SHIPPED_DIR;
  return "";
}

int CopyShippedFiles() { return CopyShippedFilesFrom(ShippedFilesDir()); }

int CopyShippedFilesFrom(const std::string& dir) {
  if (dir.empty()) return 0;
  std::vector<pc::DirEntry> entries;
  if (pc::FindFiles(dir + "/*.*", 0, &entries) != 0) return 0;
  int copied = 0;
  for (const pc::DirEntry& e : entries) {
    if ((e.attr & 0x20) == 0) continue;  // only plain files
    if (pc::FileExists(e.name)) continue;  // the user's file, in any letter case
    if (CopyOne(dir + "/" + e.name, e.name)) ++copied;
  }
  return copied;
}
