// The actions of BROWSE that change or look for records: editing a field in
// place, append, pack, delete and recall, go to, find, search, the option
// string, and the "not permitted" notice.
#include <algorithm>
#include <cstring>
#include <vector>

#include "browse/browse.h"
#include "browse/browse_internal.h"
#include "form/form.h"
#include "index/index.h"
#include "platform/keyboard.h"
#include "runtime/errors.h"
#include "screen/dialogs.h"
#include "screen/windows.h"
#include "table/hooks.h"
#include "table/table.h"

namespace browse_detail {

namespace {

// Text of the last Search, offered again by the next one.
std::string search_text;

// Keys that end a READ of BROWSE besides those READ knows: Esc (leaves the
// field or prompt without taking it), Tab, Shift-Tab and Ctrl-Left/Right
// (end an edit and move as in the browse).
constexpr uint8_t kExitShiftTab = 128 + pc::kScanTab;
constexpr uint8_t kExitCtrlLeft = 128 + pc::kScanCtrlLeft;
constexpr uint8_t kExitCtrlRight = 128 + pc::kScanCtrlRight;

// READ's control codes of the keys that move on after an edit.
enum : uint8_t {
  kCodeRight = 0x04,
  kCodeUp = 0x05,
  kCodePgDn = 0x0E,
  kCodePgUp = 0x10,
  kCodeLeft = 0x13,
  kCodeDown = 0x18,
};

// The READ of the GETs just defined, with Esc as an exit key. True unless
// it was left with Esc or Ctrl-Q.
bool ReadConfirmed(bool edit_keys) {
  // ReadExitKeys is shared with other READs, so the keys added here must be taken back as soon as
  // this one ends. Prompts pass false and go without the movement keys.
  const std::bitset<256> saved = ReadExitKeys;
  ReadExitKeys.set(pc::kCharEsc);
  if (edit_keys) {
    ReadExitKeys.set(pc::kCharTab);
    ReadExitKeys.set(kExitShiftTab);
    ReadExitKeys.set(kExitCtrlLeft);
    ReadExitKeys.set(kExitCtrlRight);
  }
  ReadGets();
  ReadExitKeys = saved;
  if (ReadResult == kReadCtrlQ || ReadResult == kReadEscape) return false;
  // Tab and the other added keys also end with kReadExit, but they accept the entry; only Esc
  // among them refuses it.
  return !(ReadResult == kReadExit && LastReadKey == pc::kCharEsc);
}

// The row where BROWSE asks: the prompt line, or without one the last data row.
int AskRow(const View& v) { return v.prompt_row ? v.prompt_row : v.data_top + v.data_rows - 1; }

void ClearAskRow(const View& v) { FastWrite(Space(v.Width()), AskRow(v), v.left, StandardAttr); }

// A message on the asking row until a key is pressed.
void WaitMessage(const View& v, const std::string& text) {
  ClearAskRow(v);
  FastWrite(text.substr(0, v.Width()), AskRow(v), v.left, StandardAttr);
  // A key without a character arrives as 0 followed by its scan code. The second call takes that
  // code, which would otherwise be read as the next command.
  if (GetKey() == 0) GetKey();
  ClearAskRow(v);
}

// A yes/no question on the prompt line (a logical GET, "N" offered).
bool AskYes(const View& v, const std::string& question) {
  ClearAskRow(v);
  // The answer starts as no, and leaving with Esc counts as no whatever was typed, so callers need
  // a single test.
  bool answer = false;
  SayGet(v.left, AskRow(v), question, &answer, kGetLogical, 1, 0);
  bool ok = ReadConfirmed(false);
  ClearAskRow(v);
  return ok && answer;
}

// Puts ch in front of every waiting key: the first key of an edit.
void TypeFirst(uint8_t ch) {
  // The waiting keys are taken out, ch goes in first, and they follow in their old order: with
  // "bc" waiting and "a" as ch, READ gets "abc".
  std::vector<pc::Key> waiting;
  pc::Key k;
  while (pc::PeekKey(&k)) waiting.push_back(pc::ReadKey());
  pc::PushKey(ch, pc::ScanCodeOf(ch));
  for (const pc::Key& w : waiting) pc::PushKey(w.ch, w.scan);
}

// The key that ended the READ decides where the cursor goes, so an edit can be left with the same
// keys that move through the browse.
void MoveAfterEdit(View& v) {
  switch (LastReadKey) {
    case kCodeUp: return MoveUp(v);
    case kCodeDown: return MoveDown(v);
    case kCodeLeft:
    case kExitShiftTab: return MoveLeft(v);
    case kCodeRight:
    case pc::kCharTab: return MoveRight(v);
    case kCodePgUp: return PageUp(v);
    case kCodePgDn: return PageDown(v);
    case kExitCtrlLeft: return ScrollLeft(v);
    case kExitCtrlRight: return ScrollRight(v);
    case pc::kCharEnter:
      // When Enter is one of the keys that quit the browse, it ends the edit without moving on.
      if (!BrowseQuitKeys[pc::kCharEnter]) MoveRight(v);
      return;
    default:
      // Typing to the end of the field goes on to the next column.
      if (ReadResult == kReadNormal && LastReadKey >= pc::kCharSpace && LastReadKey < 0x7F) MoveRight(v);
      return;
  }
}

// The memo of the current column in the editor; the record written when
// the memo changed.
void EditMemoField(View& v, const Column& c) {
  if (!MemoStorePresent || !MemoHook.EditMemo) return;
  // A column may show a field of another work area than the one browsed, so its area is selected
  // before the field is touched.
  Select(c.area);
  int32_t block;
  // The block number is copied bytewise, since a field's place in the record need not suit a
  // 32-bit access.
  std::memcpy(&block, FieldAddress(c.field), 4);
  const int32_t before = block;
  MemoHook.EditMemo("", block);
  // The editor may have left another area selected; the field address must come from the column's
  // own.
  Select(c.area);
  if (block != before && ErrorNumber == 0) {
    std::memcpy(FieldAddress(c.field), &block, 4);
    Replace();
  }
  Select(v.area);
  DrawAll(v);
}

}  // namespace

// Typed-ahead keys are dropped first, as one of them would otherwise end the wait at once. With
// the prompt option off the refusal is silent.
void NotPermitted(const View& v, const std::string& action) {
  DiscardTypeAhead();
  if (!v.options.prompt) return;
  WaitMessage(v, action + " not permitted. Press any key...");
}

// The value is copied into a local variable of the matching type and the READ works on that copy,
// so Esc leaves the record as it was. The record is written only when the resulting bytes differ.
// A negative first_key means that no key started the edit.
void EditField(View& v, int first_key, bool from_f2) {
  const Column c = v.columns[v.cur_col];
  // With a frozen column, that column alone can be edited.
  if (!v.options.modify || (v.freeze_col >= 0 && v.cur_col != v.freeze_col)) {
    DiscardTypeAhead();
    return;
  }
  if (c.computed || !c.editable) {
    NotPermitted(v, "Editing this field");
    return;
  }
  if (c.type == 'M') return EditMemoField(v, c);

  // What the data-definition routine says about the column.
  DataDefinitionRecord def{};
  // The view counts columns from 0 and the data-definition routine from 1. Its answer comes back
  // in BrowseDefinition.
  const bool defined = v.source == ColumnSource::kDataDefinition && AskDataDefinition(v.cur_col + 1);
  if (defined) def = BrowseDefinition;

  Select(c.area);
  uint8_t* field = static_cast<uint8_t*>(FieldAddress(c.field));
  const int length = FieldLen(c.field), decimals = FieldDec(c.field);
  const std::string old_text = FieldText(c.field);
  const size_t size = UserFieldSize(c.type, static_cast<uint8_t>(length), static_cast<uint8_t>(decimals));
  // These are the raw bytes of the field, for text including the length byte, kept for the
  // comparison after the READ.
  std::vector<uint8_t> before(field, field + size);
  Select(v.area);

  const int row = v.data_top + v.cur_row, col = v.left + ColumnOffset(v, v.cur_col);
  CountedString<255> text{};
  DateText date{};
  bool logical = false;
  uint8_t number[6] = {};
  int width = 0;
  switch (c.type) {
    case 'C': {
      // Only the part that the column shows is edited. For a field of 40 in a column of 25, the
      // GET holds the first 25 characters.
      width = std::min(length, c.width);
      std::string t = old_text;
      t.resize(length, ' ');
      text.assign(t.substr(0, width));
      SayGet(col, row, "", &text, kGetString, width, 0);
      break;
    }
    case 'D':
      date.assign(old_text);
      SayGet(col, row, "", &date, kGetDate, 0, 0);
      break;
    case 'L':
      logical = before[0] != 0;
      SayGet(col, row, "", &logical, kGetLogical, 1, 0);
      break;
    default:  // N, F
      std::memcpy(number, before.data(), size);
      SayGet(col, row, "", number, decimals > 0 ? kGetReal : kGetLongInt, length, decimals);
      break;
  }
  std::string picture = defined ? def.picture.str() : "";
  // F2 puts "@E" in front of the picture: "999" becomes "@E 999", no picture becomes "@E" alone,
  // and one that already begins with "@" stays as it is.
  if (from_f2) picture = picture.empty() ? "@E" : picture[0] == '@' ? picture : "@E " + picture;
  if (!picture.empty()) PICTURE(picture);
  // These calls name no GET; they rely on SayGet having just defined the one they apply to.
  if (defined) {
    if (!def.range_low.empty() || !def.range_high.empty()) SetGetRange(def.range_low.str(), def.range_high.str());
    if (def.auto_clear) SetGetAutoClear();
    if (def.valid) SetGetValid(def.valid);
    if (def.when) SetGetWhen(def.when);
    if (def.required) SetGetRequired();
  }
  // A GET whose setup failed is discarded, so that it is not left for the next READ.
  if (ErrorNumber != 0) {
    ClearGets();
    return;
  }
  // The key that opened the edit is queued before the READ starts and so becomes its first input.
  if (first_key >= 0) TypeFirst(static_cast<uint8_t>(first_key));
  const bool confirmed = ReadConfirmed(true);
  // Routines called during the READ, such as valid and when, can change the selected area.
  if (SelectedArea() != v.area) Select(v.area);
  if (!confirmed) return;

  std::vector<uint8_t> after = before;
  switch (c.type) {
    case 'C': {
      std::string t = text.str();
      t.resize(width, ' ');
      // The hidden tail is put back behind the edited part. In the example of 25 out of 40,
      // characters 26 to 40 come unchanged from the old text.
      std::string rest = old_text.size() > static_cast<size_t>(width) ? old_text.substr(width) : "";
      t += rest;
      t.resize(length, ' ');
      after[0] = static_cast<uint8_t>(length);
      std::memcpy(after.data() + 1, t.data(), length);
      break;
    }
    case 'D': std::memcpy(after.data(), &date, size); break;
    case 'L': after[0] = logical ? 1 : 0; break;
    default: std::memcpy(after.data(), number, size); break;
  }
  if (after != before) {
    Select(c.area);
    std::memcpy(FieldAddress(c.field), after.data(), size);
    Replace();
    Select(v.area);
  }
  // After an error the cursor stays on the field.
  if (ErrorNumber == 0) MoveAfterEdit(v);
}

void AppendRecord(View& v) {
  if (!v.options.modify || !v.options.append) return NotPermitted(v, "Appending Records");
  if (v.options.prompt && !AskYes(v, "Proceed to append record? ")) return;
  // The blank record is in the table before the edit begins, so leaving that edit with Esc does
  // not take it out again.
  ClearRecord();
  Append();
  if (ErrorNumber != 0) return;
  // The new record is shown on the last data row, with the cursor on the first column that can be
  // edited there. Computed and memo columns are passed over, and a frozen column is the only
  // candidate. If none qualifies, the column stays as it was.
  v.cur_row = v.data_rows - 1;
  for (int i = 0; i < static_cast<int>(v.columns.size()); ++i) {
    const Column& c = v.columns[i];
    if (!c.computed && c.editable && c.type != 'M' && (v.freeze_col < 0 || i == v.freeze_col)) {
      v.cur_col = i;
      break;
    }
  }
  // Columns are settled and painted before the edit, because EditField places its GET by the
  // cursor row and the column offset.
  SettleColumns(v);
  Paint(v);
  if (ErrorNumber == 0) EditField(v, -1, false);
}

void PackTable(View& v) {
  if (!v.options.modify || !v.options.pack) return NotPermitted(v, "Packing");
  if (v.options.prompt && !AskYes(v, "Confirm remove all records marked for deletion? (Pack) ")) return;
  if (v.options.prompt) PromptText(v, "Packing...");
  // The engine's own progress displays are off while packing. Their settings return before the
  // error check, so a failed pack restores them too.
  const bool pack_progress = PackProgress, index_progress = IndexProgress;
  PackProgress = false;
  IndexProgress = false;
  Pack();
  PackProgress = pack_progress;
  IndexProgress = index_progress;
  if (ErrorNumber != 0) return;
  GoTop();
  v.cur_row = 0;
  PromptText(v, "");
  // Without a record left to show, the browse ends.
  if (RecCount() == 0 || RecNo() > RecCount()) v.quit = true;
}

void DeleteOrRecall(View& v) {
  // The state is read before the permission check because the refusal names the action it would
  // have been.
  const bool deleted = Deleted();
  if (!v.options.modify || !v.options.remove)
    return NotPermitted(v, deleted ? "Recalling Records" : "Deleting Records");
  if (deleted) {
    RecallRec();
    return;
  }
  DeleteRec();
  if (!HideDeleted || ErrorNumber != 0) return;
  // The record is hidden now: the cursor moves off it.
  SKIP(1);
  // If the last of ten records was deleted, SKIP stands at 11 and the cursor goes back to the last
  // visible one. If it is still past the end, none is visible and the browse quits.
  if (RecNo() > RecCount()) GoBottom();
  if (RecNo() > RecCount()) v.quit = true;
}

void GoToRecord(View& v) {
  const int32_t count = RecCount();
  int32_t n = RecNo();
  ClearAskRow(v);
  // The entry is as wide as the highest record number: 1250 records allow four digits.
  SayGet(v.left, AskRow(v), "Go to record ", &n, kGetLongInt, static_cast<int>(std::to_string(count).size()), 0);
  SetGetRange("1", std::to_string(count));
  SetGetAutoClear();
  bool ok = ReadConfirmed(false);
  ClearAskRow(v);
  // The range is tested again so that GO receives an existing number; in an empty table none
  // passes.
  if (ok && n >= 1 && n <= count) {
    GO(n);
    Jumped(v);
  }
}

void FindKey(View& v) {
  const bool indexed = IndexEnginePresent && IndexHook.IndexActive && IndexHook.IndexActive();
  if (!indexed || !IndexHook.FindKey) return NotPermitted(v, "No Open Index. Finding records");
  KeyMakerProc km = IndexHook.IndexKeyMaker ? IndexHook.IndexKeyMaker(1) : nullptr;
  const std::string prompt = "Find: ";
  // The prompt takes six columns. A view of 80 gives the full 70, one of 60 gives 54, and a very
  // narrow one still gets 1.
  const int width = std::max(1, std::min({70, 100, v.Width() - static_cast<int>(prompt.size())}));
  CountedString<100> key{};
  // The key of the current record is offered, or blanks when the index supplies no key maker.
  std::string offered = km ? RTrim(km()) : "";
  offered.resize(width, ' ');
  key.assign(offered);
  ClearAskRow(v);
  SayGet(v.left, AskRow(v), prompt, &key, kGetString, width, 0);
  SetGetAutoClear();
  bool ok = ReadConfirmed(false);
  ClearAskRow(v);
  std::string text = RTrim(key.str());
  if (!ok || text.empty()) return;
  const int32_t start = RecNo();
  IndexHook.FindKey(text);
  if (ErrorNumber != 0) return;
  // A missing result flag counts as not found. The failed search may have moved the record
  // pointer, so it goes back to where it started.
  if (!(FindResultFlag && *FindResultFlag)) {
    GO(start);
    WaitMessage(v, text + " NOT found. Press any key...");
  } else {
    Jumped(v);
  }
}

void SearchText(View& v) {
  const std::string prompt = "Search for: ";
  // Twelve columns go to the prompt and one stays free: a view of 50 leaves 37, and 60 is the
  // most.
  const int width = std::max(1, std::min(60, v.Width() - 13));
  CountedString<255> field{};
  std::string offered = search_text;
  offered.resize(width, ' ');
  field.assign(offered);
  ClearAskRow(v);
  SayGet(v.left, AskRow(v), prompt, &field, kGetString, width, 0);
  SetGetAutoClear();
  bool ok = ReadConfirmed(false);
  ClearAskRow(v);
  if (!ok) return;
  std::string text = RTrim(field.str());
  // The text is remembered before searching, so it is offered again even if nothing is found.
  search_text = text;
  if (text.empty()) return;
  FastWrite(("Searching for " + text + "...").substr(0, v.Width()), AskRow(v), v.left, StandardAttr);
  const int32_t start = RecNo();
  // A hit in a field that has no column here is passed over by searching on. The loop ends at a
  // hit the browse can show, at an error, or when nothing more is found.
  for (;;) {
    uint8_t hit = 0;
    Search(text, hit, false);
    if (ErrorNumber != 0) return;
    if (hit == 0) break;
    for (int i = 0; i < static_cast<int>(v.columns.size()); ++i) {
      const Column& c = v.columns[i];
      // Field numbers repeat from one area to the next, so only columns of the searched area may
      // match.
      if (!c.computed && c.area == v.area && c.field == hit) {
        if (v.freeze_col < 0) v.cur_col = i;
        SettleColumns(v);
        Jumped(v);
        ClearAskRow(v);
        return;
      }
    }
  }
  GO(start);
  WaitMessage(v, text + " NOT found. Press any key...");
}

void EditCommand(View& v) {
  if (!v.options.command) return NotPermitted(v, "Altering BROWSE Command");
  const int rows = ScreenRows();
  int top = BrowseWindow.bottom + 1;
  // The box needs five rows. On 25 rows with the browse ending at 24, top would be 25 and is moved
  // up to 21, covering part of the browse until PopWindow.
  if (top + 4 > rows) top = rows - 4;
  PushWindow(1, top, 80, top + 4);
  DrawBox(1, top, 80, top + 4, 0, "");
  const std::string title = "Browse Command";
  FastWrite(title, top, 1 + (80 - static_cast<int>(title.size())) / 2, StandardAttr);
  CountedString<255> text{};
  std::string offered = v.options.text.substr(0, 255);
  offered.resize(255, ' ');
  text.assign(offered);
  SayGet(1, top + 1, "", &text, kGetString, 255, 0);
  bool ok = ReadConfirmed(false);
  // The window closes before the answer is looked at, so both outcomes restore the screen.
  PopWindow();
  if (!ok) return;
  // The old options are replaced before the new columns are known to be valid. If building them
  // fails there is no earlier state to return to, so the browse quits.
  v.options = ParseOptions(RTrim(text.str()));
  if (!BuildColumns(v.options, &v.columns, &v.source) || ErrorNumber != 0) {
    v.quit = true;
    return;
  }
  LayOut(v);
  DrawAll(v);
}

}  // namespace browse_detail
