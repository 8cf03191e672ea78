// The editor's start, key loop and end; the option words; the settings.
#include "editor/editor.h"

#include <algorithm>
#include <sstream>

#include "editor/internal.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/keyboard.h"
#include "platform/terminal.h"
#include "platform/video.h"
#include "runtime/errors.h"
#include "screen/dialogs.h"
#include "screen/windows.h"

// Runs one edit from start to end. Run makes the shared state E anew, reads the option words into
// it, saves the screen, gets a line table, opens the text, loops over keys and at the end puts the
// screen, cursor, colours and coordinate order back. S holds the settings that outlive an edit;
// Run copies window and colours from it, so the setters at the end take effect with the next edit.
// Loop ends when a key's handler sets E.exit, as SaveAndLeave and Quit do, and E.result then
// becomes EditorResult. InitEditor must come before the first edit, since it fills S.
uint8_t EditorResult = 1;
int EditorMaxLines = 1024;

namespace ed {

Settings S;
Editor E;

namespace {

// Counted in keys that changed the text, not in keys pressed.
constexpr int kAutoSaveKeys = 500;
// Bytes of heap left free for everything else when the slot table is sized.
constexpr int64_t kTableReserve = 10000;
// A smaller table is refused, unless EditorMaxLines itself asks for fewer.
constexpr int kFewestSlots = 25;

// The option words of options; the first other word is the file name.
std::string ParseOptions(const std::string& options, int* wrap_width) {
  // Words are split at blanks, so a file name cannot hold one. Once a name is found, later unknown
  // words are dropped.
  std::istringstream in(options);
  std::string word, name;
  *wrap_width = -1;
  while (in >> word) {
    std::string u = Upper(word);
    if (u == "FULLSCREEN")
      E.fullscreen = true;
    else if (u == "NOBACKUP")
      E.nobackup = true;
    else if (u == "AUTOSAVE")
      E.autosave = true;
    else if (u == "NOEDIT")
      E.noedit = true;
    else if (u == "NOSTATUS")
      E.nostatus = true;
    else if (u == "NORESIZE")
      E.noresize = true;
    else if (u == "NORESTORE")
      E.norestore = true;
    else if (u == "NOCREATE")
      E.nocreate = true;
    else if (u == "RULER")
      E.ruler = true;
    else if (u == "SHOW")
      E.show = true;
    else if (u == "PLAIN")
      E.noedit = E.nocreate = true;
    else if (u == "NOHELP")
      E.nohelp = true;
    else if (u == "WRAP") {
      // Width 0 lies outside 2..128, so Run puts the width of the text area in its place.
      E.wrap = true;
      *wrap_width = 0;
    } else if (u.rfind("WRAP=", 0) == 0) {
      E.wrap = true;
      std::string digits = u.substr(5);
      // Only the first four digits are converted, which keeps stoi from overflowing: WRAP=123456
      // gives 1234, and Run then falls back to the text area. WRAP=72 gives 72; WRAP= and WRAP=7x
      // give 0.
      bool all = !digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos;
      *wrap_width = all ? std::stoi(digits.substr(0, 4)) : 0;
    } else if (name.empty())
      name = word;
  }
  // Done after the loop so that the order of the two words does not matter.
  if (E.fullscreen) E.ruler = false;
  // A text drawn to be seen stays on the screen after the editor returns.
  if (E.show) E.norestore = true;
  return name;
}

bool ScrollLockOn() { return (pc::KeyFlags() & pc::kFlagScrollLock) != 0; }
bool WindowModeAllowed() { return !E.noresize && E.screen_saved; }

// Waits for a key, entering the window mode whenever Scroll Lock is on.
int WaitKey() {
  for (;;) {
    // Tested before the key buffer, so a key waiting while Scroll Lock is on is left to the window
    // mode. The continue tests the lock again before a key is read as text.
    if (ScrollLockOn() && WindowModeAllowed()) {
      RunFunction(37);
      PlaceCursor();
      continue;
    }
    if (KeyReady()) break;
    pc::ActiveTerminal().Render();
    pc::ActiveTerminal().Pump(20);
  }
  return ReadKeyCode();
}

// The slot table of a text file (the memo store's line list, with the slot
// count that the free memory allows). False when it could not be had.
bool ReserveLines() {
  int slots = std::max(1, EditorMaxLines);
  int64_t free = pc::MaxAvail();
  // Each slot is reckoned at 4 bytes here. With 12000 bytes free and 1024 slots asked, 4096 +
  // 10000 is too much, so the count drops to (12000 - 10000) / 4 = 500.
  if (free < int64_t(slots) * 4 + kTableReserve) slots = int(std::max<int64_t>(0, (free - kTableReserve) / 4));
  if (slots < kFewestSlots && EditorMaxLines >= kFewestSlots) return false;
  // MemoMaxLines is lent to TakeLineList as the wanted slot count and put back below whether or
  // not the list was had, so memo texts keep their own limit.
  const int saved = MemoMaxLines;
  bool ok = false;
  for (int tries = 0; tries < 2 && !ok && slots > 0; ++tries) {
    MemoMaxLines = slots;
    ok = TakeLineList(E.own);
    // The second try reckons with the real pointer size and one slot less. With 8-byte pointers
    // and 18000 bytes free that is 8000 / 8 - 1 = 999.
    if (!ok) slots = int(std::max<int64_t>(0, (pc::MaxAvail() - kTableReserve) / int64_t(sizeof(void*)) - 1));
    if (slots < kFewestSlots && EditorMaxLines >= kFewestSlots) break;
  }
  MemoMaxLines = saved;
  if (!ok) return false;
  E.own.count = 1;
  E.text = &E.own;
  return true;
}

void SaveScreen() {
  const int rows = ScreenRows();
  E.screen_saved = false;
  // A screen cell takes two bytes, so 25 rows need more than 4000 free bytes.
  if (pc::MaxAvail() > int64_t(80) * rows * 2) {
    SaveArea(1, 1, 80, rows, E.under);
    E.screen_saved = E.under.buffer != nullptr;
    E.under.keep = 1;
  }
  // Failing to save the screen does not stop the edit. It goes on without window mode, and nothing
  // is put back at the end.
  ErrorNumber = 0;
}

void ReleaseScreen() {
  if (!E.screen_saved) return;
  E.under.keep = 0;
  // With NORESTORE the text stays visible, so RestoreArea is not called and the buffer must be
  // freed here by hand.
  if (E.norestore) {
    pc::HeapFree(E.under.buffer, E.under.size);
    E.under.buffer = nullptr;
    E.under.size = 0;
  } else {
    RestoreArea(E.under);
  }
  E.screen_saved = false;
}

// Opens the file of the option string; false when the edit cannot start.
bool OpenFile(const std::string& given) {
  std::string name = given.empty() ? std::string(kNoName) : given;
  if (name.find_first_of("*?") != std::string::npos) {
    // FullName comes first so that a bare mask gets the default directory and extension before the
    // list is shown.
    name = ChooseFile(FullName(name));
    if (name.empty()) return false;
  }
  E.file_name = FullName(name);
  if (pc::FileExists(E.file_name)) return LoadFile(E.file_name);
  if (ShortName(E.file_name) == kNoName && !CanCreate(E.file_name)) {
    Notice(ShortName(E.file_name) + " " + "is an Invalid filename. ");
    return false;
  }
  // A name not yet on disk is no failure: the text starts as the one empty line from ReserveLines,
  // and the file appears when it is first written.
  return true;
}

void Loop() {
  while (!E.exit) {
    PlaceCursor();
    DrawStatus();
    int key = WaitKey();
    // Cleared before the key is handled, so that afterwards it tells whether this one key changed
    // the text.
    E.key_changed = false;
    HandleKey(key);
    // The key may have removed lines and left the cursor below the last one.
    if (E.line > Count()) E.line = Count();
    // The counter stands last in the test, so it moves only for a changing key in a file edit with
    // AUTOSAVE on.
    if (E.autosave && E.key_changed && !E.memo && ++E.autosave_count >= kAutoSaveKeys) {
      E.autosave_count = 0;
      AutoSave();
    }
    if (!E.exit) {
      PlaceCursor();
      DrawText();
      DrawStatus();
    }
  }
}

// The common course of a file edit and a memo edit.
void Run(bool memo, const std::string& options) {
  // Must come before ParseOptions, which sets flags but clears almost none; otherwise options of
  // the last edit would stay on.
  E = Editor{};
  E.memo = memo;
  int wrap_width = -1;
  std::string name = ParseOptions(options, &wrap_width);

  const bool row_first = RowColOrder;
  // The editor gives coordinates column first, whatever order the caller has chosen.
  RowColOrder = false;
  PushColors();
  const uint16_t win_min = pc::WindMin, win_max = pc::WindMax;
  const int cur_x = pc::WhereX(), cur_y = pc::WhereY();
  const uint16_t shape = pc::CursorShape();
  const int cur_row = pc::CursorRow(), cur_col = pc::CursorCol();

  SaveScreen();
  E.win = E.fullscreen ? WindowSetting{1, 1, 80, ScreenRows(), 1, ""} : (memo ? S.memo_window : S.file_window);
  E.colors = memo ? S.memo_colors : S.file_colors;
  E.result = 1;

  bool ready;
  if (memo) {
    E.text = &MemoLines;
    // The memo store reads a text whose last line has its line end with one
    // empty line more; without it a text saved unchanged stays the same.
    if (MemoLines.count > 1 && LineAt(MemoLines, MemoLines.count).empty()) DeleteLine(MemoLines, MemoLines.count);
    if (MemoLines.count < 1) MemoLines.count = 1;
    ready = true;
  } else {
    ready = ReserveLines();
    if (!ready) Notice("Insufficient memory to initialize editor.");
  }
  const int cols = TextArea().cols;
  // The width needs E.win, set above, because TextArea depends on the window. WRAP=60 is taken as
  // it is; WRAP=1 or no width gives the columns of the text area, held within 2..128.
  E.wrap_width = wrap_width >= 2 && wrap_width <= 128 ? wrap_width : std::clamp(cols, 2, 128);
  if (ready && !memo) ready = OpenFile(name);
  if (ready) {
    E.line = E.col = 1;
    DrawAll();
    if (!E.show) Loop();
  }

  // Reached after a failed open too. The memo list belongs to the memo store and is not given back
  // here.
  if (!memo && E.own.slots) GiveBackLineList(E.own);
  E.text = nullptr;
  ReleaseScreen();
  // WindMin and WindMax hold the column in the low byte and the row in the high byte, both from 0.
  // A win_max of 0x184F gives column 80 and row 25.
  pc::Window((win_min & 0xFF) + 1, (win_min >> 8) + 1, (win_max & 0xFF) + 1, (win_max >> 8) + 1);
  pc::GotoXY(cur_x, cur_y);
  pc::SetCursorPos(cur_row, cur_col);
  pc::SetCursorShape(shape);
  PopColors();
  RowColOrder = row_first;
  EditorResult = E.result;
}

void TakeCorners(WindowSetting& w, int left, int top, int right, int bottom, uint8_t style, const std::string& title) {
  // The corners are taken together or not at all, while style and title below are stored in either
  // case. Columns 1 to 20 are just wide enough, 1 to 19 are not.
  if (left >= 1 && top >= 1 && right <= 80 && bottom <= ScreenRows() && right - left + 1 >= 20 &&
      bottom - top + 1 >= 5) {
    w.left = left, w.top = top, w.right = right, w.bottom = bottom;
  }
  w.style = style;
  w.title = title.substr(0, 80);
}

void SetColor(ColorTable& t, int entry, int fg, int bg) {
  if (entry < 1 || entry > 10) return;
  // Callers count entries from 1, the table from 0: E.colors[6] elsewhere is entry 7.
  t[entry - 1] = {fg, bg};
}

}  // namespace

void SaveAndLeave() {
  if (E.memo) {
    // Nothing is written for a memo; result 0 tells the memo store that its line list has changed.
    E.result = E.changed ? 0 : 1;
    E.exit = true;
    return;
  }
  if (E.changed) {
    // A failed or cancelled save keeps the editor open, so the changes are not lost.
    if (!SaveFile()) return;
    E.result = 0;
  } else if (E.result != 2) {
    E.result = 1;
  }
  E.exit = true;
}

void Quit() {
  if (E.changed) {
    std::string what = E.memo ? std::string("memo") : ShortName(E.file_name);
    // An answer other than Y, Esc included, returns to the text.
    if (Ask("Abandon changes to " + what + "? [Y/N]", "YN") != 'Y') return;
  }
  E.result = 1;
  E.exit = true;
}

}  // namespace ed

using ed::S;

void EditFile(const std::string& options) { ed::Run(false, options); }

void EditMemoText(const std::string& options) {
  ed::Run(true, options);
  // E still holds the state of the finished edit, so a wrap switched during the edit reaches the
  // memo store.
  MemoWordWrap = ed::E.wrap;
  MemoEditorStatus = EditorResult;
}

void SetEditorWindow(int left, int top, int right, int bottom, uint8_t style, const std::string& title) {
  ed::TakeCorners(S.file_window, left, top, right, bottom, style, title);
}

void SetMemoEditorWindow(int left, int top, int right, int bottom, uint8_t style, const std::string& title) {
  ed::TakeCorners(S.memo_window, left, top, right, bottom, style, title);
}

void SetEditorColor(int entry, int fg, int bg) { ed::SetColor(S.file_colors, entry, fg, bg); }
void SetMemoEditorColor(int entry, int fg, int bg) { ed::SetColor(S.memo_colors, entry, fg, bg); }

void InitEditor() {
  static const ed::ColorPair kFileColor[10] = {{14, 1}, {1, 7}, {7, 1},  {7, 1},  {15, 7},
                                               {0, 7},  {0, 7}, {15, 0}, {15, 7}, {0, 7}};
  static const ed::ColorPair kFileMono[10] = {{15, 0}, {0, 7}, {7, 0},  {7, 0},  {15, 7},
                                              {0, 7},  {0, 7}, {15, 0}, {15, 7}, {0, 7}};
  static const ed::ColorPair kMemoColor[10] = {{14, 0}, {7, 0}, {15, 2}, {15, 2}, {15, 2},
                                               {15, 2}, {0, 3}, {14, 0}, {15, 2}, {0, 2}};
  static const ed::ColorPair kMemoMono[10] = {{15, 0}, {0, 7}, {7, 0},  {7, 0},  {15, 7},
                                              {0, 7},  {0, 7}, {15, 0}, {15, 7}, {0, 7}};
  // Resets the find texts and options too; windows and colours set before this call are lost.
  S = ed::Settings{};
  const int rows = ScreenRows();
  S.file_window = {1, 1, 80, rows, 1, ""};
  S.memo_window = {1, 1, 80, rows, 1, ""};
  const bool color = IsColorScreen();
  for (int i = 0; i < 10; ++i) {
    S.file_colors[i] = color ? kFileColor[i] : kFileMono[i];
    S.memo_colors[i] = color ? kMemoColor[i] : kMemoMono[i];
  }
  std::string dir = pc::CurrentDir();
  // FullName joins directory and name without a separator, so the slash must be there.
  if (dir.empty() || dir.back() != '/') dir += '/';
  S.default_dir = dir;
  EditorResult = 1;
  MemoEditor = EditMemoText;
}
