// Search and QkSearch without collecting: the prompt, the scan and the
// question after each article found.
#include "app/search.h"

#include <functional>

#include "app/article.h"
#include "app/commands.h"
#include "app/engine.h"
#include "app/state.h"

SearchStateRecord SearchState;

namespace {

constexpr int kSearchTextWidth = 20;
constexpr int kSummaryLineLimit = 255;  // a summary line is searched this far

}  // namespace

std::string NotFoundText(const std::string& text, bool again) {
  return "\"" + text + "\"" + (again ? " not found again...." : " not found....");
}

bool AskSearchText() {
  CountedString<kSearchTextWidth> field;
  field.assign(App.search_text);
  SayGet(1, 25, " Enter string to locate (all fields will be searched): ", &field, kGetString, kSearchTextWidth, 1);
  PICTURE("@!");
  SetGetAutoClear();
  ClearGetsOff();
  ReadGets();
  ClearGetsOn();
  // The GET writes back on Esc and Ctrl-Q too, so an abandoned prompt still
  // offers what was typed next time.
  App.search_text = Upper(LTrim(RTrim(field.str())));
  if (ReadResult == kReadCtrlQ || ReadResult == kReadEscape || App.search_text.empty()) {
    ClearToEol(1, 25);
    return false;
  }
  return true;
}

void ForEachSummaryLine(int32_t block, const std::function<bool(const std::string&)>& each) {
  if (block <= 0) return;
  MemoStream f;
  AssignMemo(f, block);
  MemoReset(f);
  while (!MemoEof(f)) {
    std::string line = MemoReadLn(f);
    if (MemoIoResult(f) != 0) break;
    if (line.size() > kSummaryLineLimit) line.resize(kSummaryLineLimit);
    if (!each(line)) break;
  }
  MemoClose(f);
}

bool SummaryContains(const std::string& text) {
  SearchState.hit = false;
  ForEachSummaryLine(Article.article, [&](const std::string& line) {
    if (Upper(line).find(text) == std::string::npos) return true;
    SearchState.last_found = RecNo();
    SearchState.hit = true;
    return false;
  });
  return SearchState.hit;
}

void AskContinue() {
  ArticleScreen(kDisplay);
  SearchStop = MessageBox("Continue searching?", "BUTTONS=Yes No") != 'Y';
  SearchState.last_found = RecNo();
}

void ReportNotFound(int32_t start) {
  if (SearchState.last_found == 0) {
    ShowPressAnyKey(NotFoundText(App.search_text, false));
    GO(start);
  } else {
    ShowPressAnyKey(NotFoundText(App.search_text, true));
    GO(SearchState.last_found);
  }
}

void Locate() {
  const int32_t start = RecNo();
  if (RecCount() == 0) {
    ShowEmpty();
    return;
  }
  if (!AskSearchText()) return;
  Set_SearchProgress_To(AskContinue);
  SearchState.last_found = 0;
  SearchState.field = 0;
  SearchState.hit = false;
  if (!SearchState.quick) {
    // The walk's hits (SummaryContains in the current order and filter),
    // found from the files in large blocks, shown one by one.
    for (int32_t r : SummaryHits(App.search_text)) {
      GO(r);
      SearchState.last_found = r;
      SearchState.hit = true;
      AskContinue();
      if (SearchStop) {
        Set_SearchProgress_To(nullptr);
        return;
      }
    }
  } else {
    Search(App.search_text, SearchState.field, true);
  }
  ClearToEol(1, 25);
  if (SearchState.field == 0) ReportNotFound(start);
  Set_SearchProgress_To(nullptr);
}

void SearchCommand(bool quick) {
  SearchState.quick = quick;
  SearchState.include_summary = false;
  if (MessageBox("Collect \"search\" results?", "BUTTONS=Yes No") == 'Y') {
    SearchState.include_summary = MessageBox("Include Article Summary Text?", "BUTTONS=Yes No") == 'Y';
    Collect();
  } else {
    Locate();
  }
  SearchState.quick = false;
}
