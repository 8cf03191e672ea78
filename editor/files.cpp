// Text files: names, loading, saving with backups and the disk-space check,
// the name dialogs, the default directory and extension.
#include <algorithm>

#include "editor/internal.h"
#include "picker/picker.h"
#include "platform/files.h"
#include "runtime/dos.h"
#include "runtime/text.h"
#include "screen/dialogs.h"

namespace ed {

namespace {

constexpr uint32_t kChunk = 4096;
constexpr char kEndOfFile = 0x1A;

// Keeps the closing slash, so "/w/A.TXT" gives "/w/" and a file name can be appended directly. A
// name without a slash gives "".
std::string DirPart(const std::string& full) {
  size_t slash = full.rfind('/');
  return slash == std::string::npos ? std::string() : full.substr(0, slash + 1);
}

// The dot is looked for in the file part only, so a dot in a directory name is not taken for an
// extension. Upper-cased because WriteLines compares the result with "BAK".
std::string Extension(const std::string& full) {
  std::string name = ShortName(full);
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : Upper(name.substr(dot + 1));
}

// The name on disk when the file exists (whatever its letter case).
std::string OnDisk(const std::string& name) { return pc::FileExists(name) ? pc::ResolveName(name) : name; }

// Two existing files are compared on disk, so different spellings of one file match. If either is
// missing, only the names are left to compare, ignoring case.
bool SameName(const std::string& a, const std::string& b) {
  if (pc::FileExists(a) && pc::FileExists(b)) return pc::SameFile(a, b);
  return Upper(a) == Upper(b);
}

std::vector<std::string> AllLines() {
  std::vector<std::string> v;
  for (int i = 1; i <= Count(); ++i) v.push_back(Raw(i));
  return v;
}

}  // namespace

std::string ShortName(const std::string& full) {
  size_t slash = full.rfind('/');
  return slash == std::string::npos ? full : full.substr(slash + 1);
}

// Only the file part is upper-cased; a typed directory keeps its case. With default directory
// "/w/" and extension TXT, "notes" becomes "/w/NOTES.TXT".
std::string FullName(const std::string& given) {
  std::string name = TrimBlanks(given);
  if (name.empty()) name = kNoName;
  std::string dir = DirPart(name);
  std::string file = Upper(ShortName(name));
  if (dir.empty()) dir = S.default_dir;
  return DefaultExtension(dir + file, S.default_ext);
}

// An existing file returns before the trial creation. The deletion below therefore only removes
// the file this call has just made.
bool CanCreate(const std::string& name) {
  if (pc::FileExists(name)) return true;
  pc::Handle h;
  if (pc::FileCreate(name, &h) != 0) return false;
  pc::FileClose(h);
  pc::FileDelete(name);
  return true;
}

int ReadLines(const std::string& name, int max, std::vector<std::string>* lines, bool* complete) {
  lines->clear();
  *complete = true;
  pc::Handle h;
  if (int rc = pc::FileOpen(name, pc::kRead, &h)) return rc;
  std::string cur;
  // in_line tells an unfinished line from no line at all: "a" CR LF gives one line, not a second
  // empty one. These flags and cur live outside the read loop because a line, or a CR LF pair, may
  // be split between two chunks.
  bool in_line = false, after_cr = false, done = false;
  char buf[kChunk];
  int rc = 0;
  while (!done) {
    uint32_t got = 0;
    rc = pc::FileRead(h, buf, kChunk, &got);
    if (rc || got == 0) break;
    for (uint32_t i = 0; i < got && !done; ++i) {
      char c = buf[i];
      // The LF after a CR belongs to the same line end. A lone CR or a lone LF also ends a line.
      if (after_cr) {
        after_cr = false;
        if (c == '\n') continue;
      }
      if (c == kEndOfFile) {
        done = true;
      } else if (c == '\r' || c == '\n') {
        // Reached at the limit only by a further empty line, since a line with characters is
        // stopped at its first one below.
        if (int(lines->size()) >= max) {
          *complete = false;
          done = true;
          break;
        }
        lines->push_back(cur);
        cur.clear();
        in_line = false;
        after_cr = c == '\r';
      } else {
        // The limit is tested when another line begins, so a file of exactly max lines still
        // counts as complete.
        if (!in_line && int(lines->size()) >= max) {
          *complete = false;
          done = true;
          break;
        }
        in_line = true;
        // Characters past 255 are dropped up to the line end; this does not clear *complete.
        if (cur.size() < size_t(kMaxLine)) cur += c;
      }
    }
  }
  // Keeps a last line that has no line end, also when 1Ah or a read error cut it off.
  if (in_line) lines->push_back(cur);
  pc::FileClose(h);
  return rc;
}

bool LoadFile(const std::string& name) {
  std::vector<std::string> lines;
  bool complete = true;
  const int capacity = E.text->capacity;
  // The file is read completely before ClearText, so a read error leaves the present text and its
  // name untouched.
  if (ReadLines(name, capacity, &lines, &complete) != 0) {
    Notice("Disk read error reading file");
    return false;
  }
  ClearText();
  bool memory = true;
  for (size_t i = 0; i < lines.size() && memory; ++i) memory = StoreRaw(int(i) + 1, lines[i]);
  if (E.text->count < 1) E.text->count = 1;
  E.file_name = name;
  E.changed = false;
  E.line = E.col = E.top_line = E.first_col = 1;
  if (!memory) {
    Notice("Insufficient memory to read file. ");
  } else if (!complete) {
    Message("Maximum of " + std::to_string(capacity) + " lines allowed;" + "Entire file not loaded.;" +
            "Press any key..." + "CENTERTEXT");
  }
  return true;
}

bool WriteLines(const std::string& name, const std::vector<std::string>& lines, bool backup, bool report) {
  int64_t need = 0;
  // Counts what is written below: the line without trailing blanks plus CR LF. "ab  " and an empty
  // line need 4 + 2 = 6 bytes.
  for (const std::string& l : lines) need += int64_t(TrimRight(l).size()) + 2;
  const std::string target = OnDisk(name);
  std::string dir = DirPart(target);
  if (pc::DiskFree(dir.empty() ? "." : dir) < need) {
    Notice("Insufficient disk space.");
    return false;
  }
  StatusMessage("Writing " + ShortName(name));
  // The text goes to a work file first: the file and its backup change only
  // once the whole text is on the disk.
  const std::string work = ForceExtension(target, "$$$");
  pc::Handle h;
  bool ok = pc::FileCreate(work, &h) == 0;
  if (ok) {
    std::string out;
    for (const std::string& l : lines) out += TrimRight(l) + "\r\n";
    ok = pc::FileWriteAll(h, out.data(), uint32_t(out.size())) == 0;
    // FileClose stands first so that the handle is closed even after a failed write. A failed
    // close counts as a failed write.
    ok = pc::FileClose(h) == 0 && ok;
  }
  const std::string bak = ForceExtension(target, "BAK");
  bool backed_up = false;
  // A file that is itself a BAK gets no backup: target and bak would be the same name, and the
  // deletion below would remove the file.
  if (ok && backup && pc::FileExists(target) && Extension(target) != "BAK") {
    if (pc::FileExists(bak)) pc::FileDelete(bak);
    ok = pc::FileRename(target, bak) == 0;
    backed_up = ok;
  }
  if (ok) {
    ok = pc::FileRename(work, target) == 0;
    if (!ok && backed_up) pc::FileRename(bak, target);  // the file as it was
  }
  if (!ok) {
    pc::FileDelete(work);
    if (report) Notice("Error writing " + ShortName(name));
  }
  return ok;
}

std::string AskSaveName(const std::string& prompt) {
  if (E.nocreate) {
    Notice("File creation not permitted.");
    return std::string();
  }
  for (;;) {
    std::string given = AskText(prompt);
    if (given.empty()) return std::string();
    std::string name = FullName(given);
    // NONAME.TXT means "not named yet" to SaveFile and AutoSave, so it cannot be chosen as a real
    // name.
    if (ShortName(name) == kNoName) {
      Notice(ShortName(name) + ";is a reserved name.");
      continue;
    }
    if (pc::FileExists(name)) {
      // N asks for another name; Esc gives up the whole dialog.
      uint8_t a = Ask("File " + ShortName(name) + " exists" + ". " + "Overwrite [Y/N] ?", "YN");
      if (a == 'Y') return name;
      if (a == 27) return std::string();
      continue;
    }
    if (!CanCreate(name)) {
      Notice(ShortName(name) + ";not a valid DOS filename, or conflicts with a directory.");
      continue;
    }
    return name;
  }
}

bool SaveFile() {
  if (E.memo) return false;
  std::string name = E.file_name;
  if (ShortName(name) == kNoName) {
    name = AskSaveName("Save to File:");
    if (name.empty()) return false;
  }
  // The new name and the cleared change flags are set only after a successful write, so after a
  // failure the text still counts as changed under its old name.
  if (!WriteLines(name, AllLines(), !E.nobackup)) return false;
  E.file_name = name;
  E.changed = false;
  E.key_changed = false;
  return true;
}

bool AutoSave() {
  // A text without a file of its own is no failure: AutoSave returns true and never asks for a
  // name.
  if (E.memo || ShortName(E.file_name) == kNoName) return true;
  if (WriteLines(E.file_name, AllLines(), !E.nobackup, false)) {
    E.changed = false;
    return true;
  }
  Notice("Error writing current file.");
  return false;
}

void SaveCmd() {
  if (E.memo || !E.changed) return;
  SaveFile();
}

std::string ChooseFile(const std::string& mask) {
  std::string chosen;
  // The table is indexed from 0, so these are colour entries 7 and 8, the file lists.
  WithPickColors(E.colors[6], E.colors[7], [&] { PickFile(mask, chosen); });
  return chosen;
}

void LoadCmd() {
  if (E.memo) return;
  std::string given = AskText("Load File:");
  if (given.empty()) return;
  if (E.changed) {
    uint8_t a = Ask("Save File:" + ShortName(E.file_name) + "? [Y/N]", "YN");
    if (a == 27) return;
    // A cancelled or failed save ends the command, since loading would replace the unsaved text.
    if (a == 'Y' && !SaveFile()) return;
  }
  std::string name = FullName(given);
  if (name.find_first_of("*?") != std::string::npos) {
    name = ChooseFile(name);
    if (name.empty()) return;
  }
  if (!pc::FileExists(name)) {
    uint8_t a = Ask(ShortName(name) + " " + "not found" + ";" + "Create a new file? [Y/N]" + " CENTERTEXT", "YN");
    if (a != 'Y') return;
    // Under NOCREATE the one missing file that may be started is the one already being edited.
    if (E.nocreate && !SameName(name, E.file_name)) {
      Notice("Cannot create file other than " + ShortName(E.file_name));
      return;
    }
    if (!CanCreate(name)) {
      Notice(ShortName(name) + " " + "is an Invalid filename. ");
      return;
    }
    // The new file exists only in memory until it is saved, because CanCreate has deleted its
    // trial file.
    ClearText();
    E.file_name = name;
    E.changed = false;
    E.line = E.col = E.top_line = E.first_col = 1;
    return;
  }
  LoadFile(name);
}

void AskDefaultDir() {
  std::string dir = AskText("Default Directory:", S.default_dir);
  if (dir.empty()) return;
  // FullName joins directory and file name without adding a slash.
  if (dir.back() != '/') dir += '/';
  S.default_dir = dir;
}

void AskDefaultExt() {
  std::string ext = AskText("Default Extension:", S.default_ext);
  if (ext.empty()) return;
  // One leading dot is dropped before the cut to three characters: ".text" becomes "TEX".
  if (ext[0] == '.') ext.erase(0, 1);
  S.default_ext = Upper(ext.substr(0, 3));
}

}  // namespace ed
