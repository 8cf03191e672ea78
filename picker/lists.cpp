// PickList and TagList: the list run over a caller's line routine.
//
// Invariants of a run (class ListRun):
//   1. first_ <= bar_ <= last_ unless the list is empty (empty_).
//   2. shown_ holds the texts of lines top_ .. top_ + shown_.size() - 1, at
//      most max(page_, 1) of them, and bar_ lies among them when page_ > 0.
//   3. Record mode: the table stands on the record of line fetched_; every
//      step of the line routine moves fetched_ with it (Fetch). last_ drops to
//      the last visible line once a step of +1 has met the end of the table.
#include <algorithm>
#include <utility>
#include <vector>

#include "picker/picker_internal.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "runtime/errors.h"
#include "screen/screen.h"
#include "table/table.h"

namespace picker {
namespace {

constexpr uint8_t kMarkChar = 16;  // the tag mark, a right-pointing triangle

enum class Act { kNone, kUp, kDown, kPgUp, kPgDn, kHome, kEnd, kSpace, kEnter, kEsc, kChar };

// Reads one key; cursor keys become the actions of their control keys, other
// extended keys do nothing. ch receives a plain key's character.
Act ReadAction(uint8_t& ch) {
  uint8_t k = GetKey();
  if (k == 0) {
    switch (GetKey()) {
      case pc::kScanUp: return Act::kUp;
      case pc::kScanDown: return Act::kDown;
      case pc::kScanPgUp: return Act::kPgUp;
      case pc::kScanPgDn: return Act::kPgDn;
      case pc::kScanHome: return Act::kHome;
      case pc::kScanEnd: return Act::kEnd;
      default: return Act::kNone;
    }
  }
  ch = k;
  if (k == pc::CtrlKey('E')) return Act::kUp;
  if (k == pc::CtrlKey('X')) return Act::kDown;
  if (k == pc::CtrlKey('R')) return Act::kPgUp;
  if (k == pc::CtrlKey('C')) return Act::kPgDn;
  if (k == pc::CtrlKey('A')) return Act::kHome;
  if (k == pc::kCharEnter) return Act::kEnter;
  if (k == pc::kCharEsc) return Act::kEsc;
  if (k == pc::kCharSpace) return Act::kSpace;
  return Act::kChar;
}

// True when a key waits to be read (the list never waits here).
bool KeyWaiting() {
  pc::Key k;
  return ExtendedKeyPending || pc::PeekKey(&k);
}

// The upper-case key of a letter search, or 0 when ch starts none
// (printable after upper-casing, not the blank: 33-96 and 123-126).
uint8_t SearchKey(uint8_t ch) {
  uint8_t key = uint8_t(UpCase(char(ch)));
  return ((key >= 33 && key <= 96) || (key >= 123 && key <= 126)) ? key : 0;
}

class ListRun {
 public:
  ListRun(const ListWindow& w, PickLineProc line, bool tag, bool letters, bool notice)
      : w_(w), line_(line), tag_(tag), letters_(letters && !notice), notice_(notice) {}
  int32_t Run(int32_t first, int32_t last, int32_t start);

 private:
  bool Fetch(int32_t n, std::string& text);
  std::string TextOf(int32_t n);
  uint8_t FirstChar(int32_t n);
  void FindStart(int32_t start);
  void FillFrom(int32_t top);
  void ClearText();
  void DrawLine(int32_t n);
  void DrawAll();
  bool Up();
  bool Down();
  void Home();
  void End();
  void ToggleTag();
  void LetterSearch(uint8_t key);
  int32_t BarRecord();
  size_t Capacity() const { return size_t(std::max(page_, 1)); }

  const ListWindow& w_;
  PickLineProc line_;
  bool tag_, letters_, notice_;
  bool record_ = false, empty_ = false;
  int32_t first_ = 0, last_ = 0, bar_ = 0, top_ = 0, fetched_ = 0;
  int page_ = 0;
  std::vector<std::string> shown_;
  uint8_t std_attr_ = 0, bar_attr_ = 0, mark_attr_ = 0;
};

bool ListRun::Fetch(int32_t n, std::string& text) {
  int32_t arg = n;
  if (!record_) {
    text = line_(arg);
    return true;
  }
  if (n == fetched_) {
    arg = 0;
    text = line_(arg);
    return true;
  }
  while (fetched_ < n) {
    arg = 1;
    text = line_(arg);
    if (dEOF()) {
      arg = -1;
      text = line_(arg);
      last_ = fetched_;
      return false;
    }
    ++fetched_;
  }
  while (fetched_ > n) {
    arg = -1;
    text = line_(arg);
    --fetched_;
  }
  return true;
}

std::string ListRun::TextOf(int32_t n) {
  if (n >= top_ && n < top_ + int32_t(shown_.size())) return shown_[size_t(n - top_)];
  std::string text;
  Fetch(n, text);
  return text;
}

uint8_t ListRun::FirstChar(int32_t n) {
  std::string text = LTrim(TextOf(n));
  return text.empty() ? 0 : uint8_t(UpCase(text[0]));
}

// Step 2: the start line. Record mode counts from the top to the current
// record; a record that is never reached (hidden) starts on the first line.
void ListRun::FindStart(int32_t start) {
  if (!record_) {
    bar_ = std::clamp(start, first_, last_);
    return;
  }
  if (dEOF()) GoBottom();
  if (dEOF()) {
    empty_ = true;
    return;
  }
  SKIP(0);
  const int32_t target = RecNo();
  GoTop();
  int32_t n = first_;
  while (!dEOF() && RecNo() != target) {
    SKIP(1);
    ++n;
  }
  if (dEOF()) {
    GoTop();
    n = first_;
    if (dEOF()) {
      empty_ = true;
      return;
    }
  }
  fetched_ = n;
  bar_ = std::min(n, last_);
}

void ListRun::ClearText() {
  const int width = w_.right - w_.left - 1;
  if (width <= 0) return;
  for (int r = w_.top + 1; r < w_.bottom; ++r)
    FastWrite(std::string(size_t(width), ' '), r + 1, w_.left + 2, std_attr_);
}

// Shows the lines from top on (as many as fit and exist), cleared first.
void ListRun::FillFrom(int32_t top) {
  top_ = top;
  shown_.clear();
  for (int32_t n = top; n <= last_ && shown_.size() < Capacity(); ++n) {
    std::string text;
    if (!Fetch(n, text)) break;
    shown_.push_back(text);
  }
  ClearText();
  DrawAll();
}

void ListRun::DrawLine(int32_t n) {
  const int index = n - top_;
  if (index < 0 || index >= int(shown_.size()) || index >= page_) return;
  const int row = w_.top + 2 + index;
  int col = w_.left + 2;
  if (tag_) {
    FastWrite(std::string(1, char(IsTagged(n) ? kMarkChar : ' ')), row, col, mark_attr_);
    ++col;
  }
  if (w_.text_width <= 0) return;
  std::string text = shown_[size_t(index)];
  text.resize(size_t(w_.text_width), ' ');
  FastWrite(text, row, col, n == bar_ ? bar_attr_ : std_attr_);
}

void ListRun::DrawAll() {
  for (int32_t n = top_; n < top_ + int32_t(shown_.size()); ++n) DrawLine(n);
}

bool ListRun::Up() {
  if (empty_ || bar_ <= first_) return false;
  const int32_t prev = bar_ - 1;
  if (prev < top_) {
    std::string text;
    Fetch(prev, text);
    shown_.insert(shown_.begin(), text);
    top_ = prev;
    if (shown_.size() > Capacity()) shown_.pop_back();
  }
  bar_ = prev;
  DrawAll();
  return true;
}

bool ListRun::Down() {
  if (empty_ || bar_ >= last_) return false;
  const int32_t next = bar_ + 1;
  if (next >= top_ + int32_t(shown_.size())) {
    std::string text;
    if (!Fetch(next, text)) return false;
    shown_.push_back(text);
    if (shown_.size() > Capacity()) {
      shown_.erase(shown_.begin());
      ++top_;
    }
  }
  bar_ = next;
  DrawAll();
  return true;
}

void ListRun::Home() {
  if (empty_) return;
  if (record_) {
    GoTop();
    fetched_ = first_;
  }
  bar_ = first_;
  FillFrom(first_);
}

void ListRun::End() {
  while (bar_ < last_ && !KeyWaiting())
    if (!Down()) break;
}

// The record of the bar's line (the line number in line mode); in record
// mode the table is left on it.
int32_t ListRun::BarRecord() {
  if (!record_) return bar_;
  std::string text;
  Fetch(bar_, text);
  return RecNo();
}

void ListRun::ToggleTag() {
  if (empty_) return;
  if (IsTagged(bar_))
    RemoveTag(bar_);
  else
    AddTag(BarRecord(), bar_);
  DrawLine(bar_);
  Down();
}

void ListRun::LetterSearch(uint8_t key) {
  if (empty_) return;
  const int32_t start = bar_;
  bool hit = false, interrupted = false;
  while (bar_ < last_) {
    if (!Down()) break;
    if (FirstChar(bar_) == key) {
      hit = true;
      break;
    }
    if (KeyWaiting()) {
      interrupted = true;
      break;
    }
  }
  if (interrupted) {
    pc::FlushKeys();
    ExtendedKeyPending = false;
    return;
  }
  if (hit || FirstChar(bar_) == key) return;
  Home();
  while (bar_ != start && FirstChar(bar_) != key)
    if (!Down()) break;
}

int32_t ListRun::Run(int32_t first, int32_t last, int32_t start) {
  // 1. Cursor, text window, convention and colours.
  const uint16_t shape = pc::CursorShape();
  HideCursor();
  const uint16_t wind_min = pc::WindMin, wind_max = pc::WindMax;
  const int cursor_x = pc::WhereX(), cursor_y = pc::WhereY();
  pc::Window(1, 1, 80, ScreenRows());
  const bool row_first = RowColOrder;
  if (!row_first) SetRowColOrder(1);
  // The colours by hand as well, for when the colour stack has no room.
  const uint8_t std_attr = StandardAttr, enh_attr = EnhancedAttr, active_attr = ActiveGetAttr, text_attr = pc::TextAttr;
  const int depth = ColorStackDepth();
  PushColors();
  const bool pushed = ColorStackDepth() > depth;
  SetColors(w_.std_fg, w_.std_bg, w_.enh_fg, w_.enh_bg);
  std_attr_ = ColorAttr(w_.std_fg, w_.std_bg);
  const bool same = w_.std_fg == w_.enh_fg && w_.std_bg == w_.enh_bg;
  bar_attr_ = same ? ColorAttr(w_.std_bg, w_.std_fg) : ColorAttr(w_.enh_fg, w_.enh_bg);
  if (notice_) bar_attr_ = std_attr_;
  page_ = w_.bottom - w_.top - 1;

  auto restore = [&](WindowSave* save) {
    if (save) RestoreArea(*save);
    if (pushed) {
      PopColors();
    } else {
      StandardAttr = std_attr, EnhancedAttr = enh_attr, ActiveGetAttr = active_attr;
      pc::TextAttr = text_attr;
    }
    if (!row_first) SetRowColOrder(0);
    pc::Window((wind_min & 0xFF) + 1, (wind_min >> 8) + 1, (wind_max & 0xFF) + 1, (wind_max >> 8) + 1);
    pc::GotoXY(cursor_x, cursor_y);
    pc::SetCursorShape(shape);
  };

  // 2. The lines and the start line.
  if (first > last) std::swap(first, last);
  first_ = first, last_ = last;
  record_ = start == 0;
  FindStart(start);

  // 3. The screen under the window (and its shadow).
  const bool shadow = (w_.style & 0x80) != 0;
  WindowSave save;
  SaveArea(w_.left + 1, w_.top + 1, std::min(80, w_.right + 1 + (shadow ? 3 : 0)),
           std::min(ScreenRows(), w_.bottom + 1 + (shadow ? 1 : 0)), save);
  if (save.buffer == nullptr) {
    restore(nullptr);
    return tag_ ? 0 : -3;
  }

  // 4. Tags and the mark colour.
  bool set_active = false;
  uint8_t active = 0;
  if (tag_) {
    DiscardTags();
    if (ActiveGetAttr == 0) {
      ActiveGetAttr = active = std_attr_;
      set_active = true;
    }
    mark_attr_ = uint8_t((ActiveGetAttr & 0x0F) | (std_attr_ & 0x70));
  }

  // 5. The window and its lines.
  DrawBox(w_.top, w_.left, w_.bottom, w_.right, w_.style, w_.title);
  if (!empty_) FillFrom(std::max(first_, bar_ - page_ / 2));

  // 6. Keys.
  int32_t result = 0;
  for (;;) {
    uint8_t ch = 0;
    Act act = ReadAction(ch);
    if (act == Act::kEnter && !notice_) {
      if (tag_) {
        if (!empty_ && TagCount() == 0) AddTag(BarRecord(), bar_);
        result = TagCount();
      } else {
        result = empty_ ? 0 : BarRecord();
      }
      break;
    }
    if (act == Act::kEsc) {
      if (tag_) DiscardTags();
      result = 0;
      break;
    }
    switch (act) {
      case Act::kUp: Up(); break;
      case Act::kDown: Down(); break;
      case Act::kPgUp:
        for (int i = 0; i < page_; ++i) Up();
        break;
      case Act::kPgDn:
        for (int i = 0; i < page_; ++i) Down();
        break;
      case Act::kHome: Home(); break;
      case Act::kEnd: End(); break;
      case Act::kSpace:
        if (tag_) ToggleTag();
        break;
      case Act::kChar:
        if (tag_ || letters_) {
          if (uint8_t key = SearchKey(ch)) LetterSearch(key);
        }
        break;
      default: break;
    }
  }
  if (record_ && !empty_) BarRecord();

  // 7-8. Restore.
  restore(&save);
  if (set_active) ActiveGetAttr = active;
  return result;
}

}  // namespace

int32_t RunList(const ListWindow& w, PickLineProc line, int32_t first, int32_t last, int32_t start, bool tag,
                bool letter_search, bool notice) {
  ListRun run(w, line, tag, letter_search, notice);
  return run.Run(first, last, start);
}

}  // namespace picker
