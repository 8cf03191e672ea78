// The collection of search hits: every article found goes into the TEMPR
// virtual file, the user tags the wanted ones in a list, the tagged articles
// are written to TEMPTXT.TXT (with their summaries when asked) and the
// listing opens in the editor.
//
// TEMPTXT.TXT, one line each (CR LF ends every line):
//
//   | Line                 | Content                                                  |
//   |----------------------|----------------------------------------------------------|
//   | 1                    | "Results of search for  " + search text                  |
//   | 2                    | 62 "="                                                   |
//   | per tagged article   | "**Magazine: " MAGAZINE " Issue Date: " DATE             |
//   |                      | "   Article: " ART_TITLE                                 |
//   |                      | "      Page: " PAGE                                      |
//   |                      | "  Record #: " record number                             |
//   |                      | with summaries: the summary heading, then its lines      |
//   |                      | an empty line                                            |
//   | after the articles   | 80 "="                                                   |
//   |                      | hits + " total occurances of \"" text "\" found"         |
//   |                      | tagged + " total selections made."                       |
//   |                      | "---> END of Listing <---"                               |
//
// Fields are written at their full width, blank-padded as stored.
#include <string>

#include "app/article.h"
#include "app/commands.h"
#include "app/engine.h"
#include "app/search.h"
#include "app/state.h"
#include "editor/editor.h"
#include "picker/picker.h"
#include "platform/files.h"
#include "runtime/errors.h"
#include "runtime/text.h"
#include "screen/clock.h"

namespace {

constexpr uint8_t kHitArea = 5;
constexpr uint8_t kTemplateArea = 6;
constexpr const char* kListingName = "TEMPTXT.TXT";
constexpr const char* kSummaryHeading = "---------- Article Summary -------------------------------";

// One hit: the article's record number and the fields the list shows.
PAGINOR_PACKED_BEGIN
struct HitRecord {
  int32_t record;
  CountedString<30> magazine;
  CountedString<8> date;
  CountedString<40> art_title;
  CountedString<4> page;
};
PAGINOR_PACKED_END
static_assert(sizeof(HitRecord) == 90);

HitRecord Hit;
ArticleRecord TemplateRecord;  // user buffer of TEMPR2 (nothing is written to it)

// A count as the listing writes it: formatted in width 6, leading blanks cut.
std::string CountText(int32_t n) { return LTrim(IntToStr(n, 6)); }

// A stored text at its full width, blank-padded.
template <std::size_t N>
std::string Full(const CountedString<N>& s) {
  return FitWidth(s.str(), N);
}

// The listing file, written line by line; a write that fails ends the program
// through the error table, as a failed text-file write does everywhere.
class Listing {
 public:
  Listing() {
    int rc = pc::FileCreate(kListingName, &handle_);
    if (rc != 0) Fail(rc);
  }
  ~Listing() { Close(); }
  void Line(const std::string& text) {
    if (!open()) return;
    std::string bytes = text + "\r\n";
    int rc = pc::FileWriteAll(handle_, bytes.data(), uint32_t(bytes.size()));
    if (rc != 0) Fail(rc);
  }
  void Close() {
    if (!open()) return;
    pc::FileClose(handle_);
    handle_ = -1;
  }

 private:
  bool open() const { return handle_ >= 0; }
  void Fail(int rc) {
    Close();
    RaiseError(static_cast<uint16_t>(rc), std::string(kListingName) + " [Collect]");
  }
  pc::Handle handle_ = -1;
};

// The lines of the current article; the summary read as SummaryContains reads it.
void WriteEntry(Listing& out) {
  out.Line("**Magazine: " + Full(Article.magazine) + " Issue Date: " + Full(Article.date));
  out.Line("   Article: " + Full(Article.art_title));
  out.Line("      Page: " + Full(Article.page));
  out.Line("  Record #: " + CountText(RecNo()));
  if (SearchState.include_summary) {
    out.Line(kSummaryHeading);
    ForEachSummaryLine(Article.article, [&](const std::string& line) {
      out.Line(line);
      return true;
    });
  }
  out.Line("");
  SelectAlias(kArticleAlias);
}

void ShowHitCount() { SayAt(30, 8, IntToStr(SearchState.hit_count, 3) + " found..."); }

// The scan of Search or QkSearch, every hit recorded.
void ScanForHits() {
  if (!SearchState.quick) {
    GoTop();
    while (!dEOF()) {
      if (SummaryContains(App.search_text)) RecordHit();
      SKIP(1);
    }
  } else {
    Search(App.search_text, SearchState.field, true);
  }
}

// The hits tagged by the user written to the listing, which then opens in the
// editor; "No Items selected by user.. Aborting" when nothing was tagged.
void ListTaggedHits() {
  SelectAlias("TEMPR");
  CreateArticleTable("TEMPR2.DBF");
  Select(kTemplateArea);
  USE("TEMPR2", &TemplateRecord, sizeof TemplateRecord);
  Set_Alias_To("TEMPR2");
  SelectAlias("TEMPR");

  int32_t selections = 0;
  {
    Listing out;
    out.Line("Results of search for  " + App.search_text);
    out.Line(std::string(62, '='));
    const int32_t last = std::min<int32_t>(SearchState.hit_count, 32767);
    const int tagged = TagList(HitLine, 1, last, 0);
    if (tagged > 0) {
      ShowNoWait("Compiling search results...Please wait");
      StartProgress();
      for (int32_t r = NextTagged(); r != 0; r = NextTagged()) {
        GO(r);
        ++selections;
        const int32_t article = Hit.record;
        SelectAlias(kArticleAlias);
        GO(article);
        SearchState.last_found = article;
        WriteEntry(out);
        SelectAlias("TEMPR");
      }
      StopProgress();
      CloseDialog();
      out.Line(std::string(80, '='));
      out.Line(CountText(SearchState.hit_count) + " total occurances of \"" + App.search_text + "\" found");
      out.Line(CountText(selections) + " total selections made.");
      out.Line("---> END of Listing <---");
    }
  }
  if (selections > 0) {
    EditFile("TEMPTXT.TXT WRAP ON RULER");
  } else {
    ShowPressAnyKey("No Items selected by user.. Aborting");
  }
}

// Closes work area n when it holds a table (the current area is kept).
void CloseArea(uint8_t n) {
  Select(n);
  USE("", nullptr, 0);
}

}  // namespace

std::string HitLine(int32_t& step) {
  SKIP(step);
  return "[" + IntToStr(Hit.record, 3) + "] " + RTrim(Hit.magazine.str()) + " " + RTrim(Hit.date.str()) + " " +
         RTrim(Hit.art_title.str());
}

void RecordHit() {
  const int32_t article = RecNo();
  SelectAlias("TEMPR");
  Hit.record = article;
  Hit.magazine.assign(Full(Article.magazine));
  Hit.date.assign(Full(Article.date));
  Hit.art_title.assign(Full(Article.art_title));
  Hit.page.assign(Full(Article.page));
  Append();
  ++SearchState.hit_count;
  ShowHitCount();
  SearchState.last_found = article;
  SelectAlias(kArticleAlias);
  SearchState.hit = true;
}

void Collect() {
  const int order = App.order;
  SET_ORDER_TO(1);
  ClockOff();
  PushWindow(1, 1, 80, 25);
  Select(kHitArea);
  USE("TEMPR VIRTUAL FILE", &Hit, sizeof Hit);
  Set_Alias_To("TEMPR");
  SelectAlias(kArticleAlias);
  SearchState.hit_count = 0;
  const int32_t start = RecNo();

  if (RecCount() == 0) {
    ShowEmpty();
  } else if (AskSearchText()) {
    Set_SearchProgress_To(RecordHit);
    SearchState.last_found = 0;
    SearchState.field = 0;
    SearchState.hit = false;

    WindowSave box;
    SaveArea(25, 7, 59, 10, box);
    PushColors();
    SetColors(15, 0, 3, 7);
    DrawBox(25, 7, 57, 9, 130, " Searching ");
    StartProgress();
    ShowHitCount();
    ScanForHits();
    StopProgress();
    RestoreArea(box);
    PopColors();

    if (SearchState.hit_count > 0) ListTaggedHits();
    SelectAlias(kArticleAlias);
    ClearToEol(1, 25);
    if (SearchState.field == 0) ReportNotFound(start);
  }

  CloseArea(kHitArea);
  CloseArea(kTemplateArea);
  Set_SearchProgress_To(nullptr);
  PopWindow();
  ClockOn();
  SelectAlias(kArticleAlias);
  SET_ORDER_TO(static_cast<uint8_t>(order));
}
