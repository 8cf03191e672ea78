// PickFile: a pick list of the directory entries of a file mask.
#include <algorithm>
#include <vector>

#include "picker/picker_internal.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "runtime/errors.h"
#include "screen/screen.h"

// Turns a file mask with option words into a sorted pick list and the chosen line back into a
// path. ParseOptions splits the text and Collect gathers the entries; PickFile then sorts them,
// builds their lines, fits the shared pick window to them and runs the list. The line routine is a
// plain function pointer, so the lines reach it through g_lines. Line n stands for list[n - 1], so
// the sort has to come before the lines are built. The window fields and heap blocks changed for a
// call are put back at its end.
PickedEntry PickFileEntry;

namespace picker {
namespace {

// Heap taken by one listed entry (attribute, time, date, size and a
// counted 12-character name), as the list held it on the PC.
constexpr size_t kEntryBytes = 22;

struct Listed {
  pc::DirEntry info;
  bool bracketed;     // a subdirectory added by ADDDIRECTORIES
  std::string shown;  // the text of its line
};

// The lines of the list being shown (line routine below).
std::vector<std::string> g_lines;

// Line numbers count from 1; a number outside the list gives an empty text instead of reading past
// g_lines.
std::string EntryLine(int32_t& n) {
  return n >= 1 && n <= int32_t(g_lines.size()) ? g_lines[size_t(n - 1)] : std::string();
}

struct Options {
  bool no_extension = false, normal = false, add_directories = false;
  uint8_t attr = 0;
  std::string seed, mask;
};

// Takes the option words out of the text; the rest is the mask.
Options ParseOptions(const std::string& spec) {
  Options o;
  size_t i = 0;
  while (i < spec.size()) {
    while (i < spec.size() && spec[i] == ' ') ++i;
    size_t j = spec.find(' ', i);
    if (j == std::string::npos) j = spec.size();
    // Only trailing blanks lead here: i is then at the end of the text and no word is left.
    if (j == i) break;
    const std::string word = spec.substr(i, j - i), upper = Upper(word);
    if (upper == "NOEXTENSION")
      o.no_extension = true;
    else if (upper == "READONLY")
      o.attr |= 0x01;
    else if (upper == "HIDDEN")
      o.attr |= 0x02;
    else if (upper == "SYSTEM")
      o.attr |= 0x04;
    else if (upper == "DIRECTORY")
      o.attr |= 0x10;
    else if (upper == "ANYFILE")
      o.attr = 63;
    else if (upper == "NORMAL")
      o.normal = true;
    else if (upper == "ADDDIRECTORIES")
      o.add_directories = true;
    else if (upper.rfind("SEED=", 0) == 0)
      o.seed = word.substr(5, 79);
    else
      o.mask += (o.mask.empty() ? "" : " ") + word;
    i = j;
  }
  return o;
}

std::string DirectoryPart(const std::string& mask) {
  size_t slash = mask.find_last_of('/');
  return slash == std::string::npos ? std::string() : mask.substr(0, slash + 1);
}

// Cuts at the last dot only ("A.TAR.GZ" becomes "A.TAR"); a name whose only dot comes first stays
// whole instead of becoming empty.
std::string WithoutExtension(const std::string& name) {
  size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

bool Dots(const std::string& name) { return name == "." || name == ".."; }

// Adds one entry when the heap has room for it (else 217 and false).
bool Take(std::vector<Listed>& list, std::vector<void*>& blocks, const pc::DirEntry& e, bool bracketed) {
  // The block only charges the entry to the heap budget; the data itself lives in the vector.
  void* block = pc::MaxAvail() > int64_t(kEntryBytes) ? pc::HeapAlloc(kEntryBytes) : nullptr;
  if (block == nullptr) {
    RaiseError(kErrInsufficientMemory, "[PickFile]");
    return false;
  }
  blocks.push_back(block);
  list.push_back({e, bracketed, ""});
  return true;
}

std::vector<Listed> Collect(const Options& o, std::vector<void*>& blocks) {
  std::vector<pc::DirEntry> found, dirs;
  const std::string mask = o.mask.empty() ? "*.*" : o.mask;
  pc::FindFiles(mask.back() == '/' ? mask + "*.*" : mask, o.attr, &found);
  if (o.add_directories) pc::FindFiles(DirectoryPart(mask) + "*", 0x10, &dirs);
  std::vector<Listed> list;
  for (const pc::DirEntry& e : found) {
    if (Dots(e.name)) continue;
    if (o.add_directories && (e.attr & 0x10)) continue;  // listed in brackets below
    // With attributes but no NORMAL an entry needs at least one of the requested bits: for
    // READONLY HIDDEN (3) an entry with 22h stays and one with 20h is dropped.
    if (o.attr != 0 && !o.normal && (e.attr & o.attr) == 0) continue;
    if (!Take(list, blocks, e, false)) return list;
  }
  for (const pc::DirEntry& e : dirs) {
    if (Dots(e.name) || !(e.attr & 0x10)) continue;
    if (!Take(list, blocks, e, true)) return list;
  }
  return list;
}

}  // namespace
}  // namespace picker

using namespace picker;

void PickFile(const std::string& spec, std::string& result) {
  result.clear();
  PickFileEntry = PickedEntry{};
  const Options o = ParseOptions(spec);
  std::vector<void*> blocks;
  std::vector<Listed> list = Collect(o, blocks);
  // Names that differ only in case compare equal in upper case; the raw names then decide, which
  // keeps the order definite.
  std::sort(list.begin(), list.end(), [](const Listed& a, const Listed& b) {
    const std::string ua = Upper(a.info.name), ub = Upper(b.info.name);
    return ua != ub ? ua < ub : a.info.name < b.info.name;
  });
  g_lines.clear();
  int32_t start = 1;
  for (size_t i = 0; i < list.size(); ++i) {
    Listed& e = list[i];
    e.shown = e.bracketed ? "[" + e.info.name + "]" : (o.no_extension ? WithoutExtension(e.info.name) : e.info.name);
    g_lines.push_back(e.shown);
    // The seed may match the name on disk or the shown text, so with NOEXTENSION both README and
    // README.TXT find README.TXT.
    if (!o.seed.empty() && start == 1 && (Upper(e.info.name) == Upper(o.seed) || Upper(e.shown) == Upper(o.seed)))
      start = int32_t(i + 1);
  }

  // The pick window shortened to the entries and narrowed to the list.
  ListWindow& w = PickWindowState();
  const ListWindow own = w;
  const bool none = list.empty();
  const int lines = none ? 2 : int(list.size());
  // Top 10 with 3 entries gives bottom 14, leaving rows 11 to 13 for the lines.
  if (lines < own.bottom - own.top - 1) w.bottom = uint8_t(std::min(ScreenRows() - 1, own.top + lines + 1));
  int right = own.left + (o.no_extension ? 11 : 15);
  if (none) right = std::max(right, own.left + 12);  // room for "Press <Esc>"
  w.right = uint8_t(std::min(79, right));
  w.text_width = TextWidthOf(w, false);
  if (int(w.title.size()) > w.text_width && own.right > w.right) {
    w.right = own.right;
    w.text_width = TextWidthOf(w, false);
  }

  if (none) {
    g_lines = {"No Files", "Press <Esc>"};
    RunList(w, EntryLine, 1, 2, 1, false, false, true);
  } else {
    int32_t n = RunList(w, EntryLine, 1, int32_t(list.size()), start, false, PickLetterSearchOn());
    // Esc gives 0, which leaves result and PickFileEntry as cleared at the start.
    if (n >= 1 && n <= int32_t(list.size())) {
      const Listed& e = list[size_t(n - 1)];
      result = DirectoryPart(o.mask) + e.info.name;
      PickFileEntry = {e.info.name, e.info.attr, e.info.size, e.info.date, e.info.time};
    }
  }
  w.bottom = own.bottom;
  w.right = own.right;
  w.text_width = own.text_width;
  for (void* b : blocks) pc::HeapFree(b, kEntryBytes);
  g_lines.clear();
}
