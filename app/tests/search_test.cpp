// Search and QkSearch on the test platform: the summary scan, the locate
// course with its questions and messages, and the listing of a collection.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/article.h"
#include "app/commands.h"
#include "app/engine.h"
#include "app/lookups.h"
#include "app/search.h"
#include "app/state.h"
#include "app/tests/app_fixture.h"
#include "platform/exitchain.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/pc.h"
#include "platform/video.h"
#include "runtime/dos.h"
#include "runtime/errors.h"
#include "screen/clock.h"
#include "testing/scratch.h"
#include "vfile/vfile.h"

namespace {

std::string Row(int r) {
  std::string s;
  for (int c = 0; c < 80; ++c) s += static_cast<char>(pc::VideoCells()[(r - 1) * 80 + c].ch);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}
void Keys(const std::string& text) {
  for (unsigned char ch : text) pc::PushKey(ch, pc::ScanCodeOf(ch));
}
bool ScreenHas(const std::string& text) {
  for (int r = 1; r <= 25; ++r)
    if (Row(r).find(text) != std::string::npos) return true;
  return false;
}

// Answers typed when asked: the keys of a step go into the queue once the
// screen shows its text and the program waits for a key (the scan itself
// swallows keys typed ahead, as it looks for Esc).
struct Answer {
  std::string when;
  pc::Key key;
};
std::vector<Answer> answers;
void AnswerWhenAsked() {
  if (!answers.empty() && ScreenHas(answers.front().when)) {
    pc::PushKey(answers.front().key.ch, answers.front().key.scan);
    answers.erase(answers.begin());
  }
}
// One answer per character of keys, each given when the screen shows `when`.
void AnswerEach(const std::string& when, const std::string& keys) {
  for (unsigned char k : keys) answers.push_back({when, pc::Key{k, pc::ScanCodeOf(k)}});
}
void AnswerExtended(const std::string& when, uint8_t scan) { answers.push_back({when, pc::Key{0, scan}}); }

struct Art {
  const char* magazine;
  const char* date;
  const char* title;
  const char* qkkey;
  std::vector<std::string> summary;  // lines; none: no memo
};

class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::StartTestPlatform();
    scratch_ = std::make_unique<testing_support::ScratchDir>("paginor-app-search");
    dir_ = scratch_->path();
    StartEngineModules();
    InitCategories();
    InitMagazines();
    InitCatalogs();
    ConfigureScreenModules();
    ResetAppState();
    pc::SetHaltHook([](int code) { throw code; });
    answers.clear();
    IdleProc = AnswerWhenAsked;
  }
  void TearDown() override {
    IdleProc = nullptr;
    pc::SetHaltHook(nullptr);
    CloseAllWorkAreas();
    scratch_.reset();
  }

  void OpenArticles(const std::vector<Art>& arts) {
    app_test::UseNewArticleTable();
    for (const Art& a : arts) {
      ClearRecord();
      Article.magazine = a.magazine;
      Article.date = a.date;
      Article.art_title = a.title;
      Article.qkkey[0] = a.qkkey;
      Append();
      if (!a.summary.empty()) {
        MemoStream f;
        int32_t block = 0;
        AssignMemo(f, block);
        MemoRewrite(f);
        for (const std::string& line : a.summary) MemoWriteLn(f, line);
        MemoClose(f);
        Article.article = block;
        Replace();
      }
    }
    app_test::IndexArticles();
    Set_Relation_To(CatalogRelation);
    ASSERT_EQ(ErrorNumber, 0);
  }
  std::string Title() { return RTrim(Article.art_title.str()); }

  std::unique_ptr<testing_support::ScratchDir> scratch_;
  std::string dir_;  // the scratch directory, the current directory
};

TEST_F(SearchTest, SummaryLinesAreSearchedInTheirFirst255Characters) {
  const std::string within = std::string(199, 'x') + " NEEDLE " + std::string(93, 'y');
  const std::string beyond = std::string(280, 'x') + " NEEDLE";
  OpenArticles({{"AAA", "01-1990", "WITHIN", "", {"first line", within}},
                {"BBB", "01-1990", "BEYOND", "", {beyond}},
                {"CCC", "01-1990", "LOWER CASE", "", {"a needle in a haystack"}},
                {"DDD", "01-1990", "NO SUMMARY NEEDLE", "", {}}});
  struct Case {
    int record;
    bool hit;
  };
  for (Case c : std::vector<Case>{{1, true}, {2, false}, {3, true}, {4, false}}) {
    SCOPED_TRACE(c.record);
    GO(c.record);
    SearchState.last_found = 0;
    EXPECT_EQ(SummaryContains("NEEDLE"), c.hit);
    EXPECT_EQ(SearchState.hit, c.hit);
    EXPECT_EQ(SearchState.last_found, c.hit ? c.record : 0);
  }
}

TEST_F(SearchTest, SearchReadsSummariesOnlyAndReturnsToTheStartRecord) {
  OpenArticles({{"AAA", "01-1990", "FIRST", "", {"nothing here"}},
                {"BBB", "01-1990", "TITLEWORD", "", {"nor here"}},
                {"CCC", "01-1990", "THIRD", "", {}}});
  GO(3);
  Keys("N");            // Collect "search" results?  No
  Keys("TITLEWORD\r");  // the prompt
  Keys(" ");            // press any key on the not-found message
  SearchCommand(false);
  EXPECT_EQ(RecNo(), 3);
  EXPECT_EQ(App.search_text, "TITLEWORD");
  EXPECT_EQ(Row(25), "");
}

TEST_F(SearchTest, NotFoundMessagesNameTheText) {
  EXPECT_EQ(NotFoundText("WORD", false), "\"WORD\" not found....");
  EXPECT_EQ(NotFoundText("WORD", true), "\"WORD\" not found again....");
}

TEST_F(SearchTest, QkSearchStopsOnEachCarrierAndEndsNotFoundAgain) {
  OpenArticles({{"AAA", "01-1990", "ONE", "UNIX", {"unix in summary only"}},
                {"BBB", "01-1990", "TWO", "", {"UNIX"}},
                {"CCC", "01-1990", "THREE", "UNIX", {}}});
  GO(2);
  // No collection; the text; Yes at both hits (records 1 and 3); a key for
  // the not-found-again message.
  Keys("N");
  Keys("unix\r");
  AnswerEach("Continue searching?", "YY");
  AnswerEach("not found again", " ");
  SearchCommand(true);
  EXPECT_TRUE(answers.empty());
  EXPECT_EQ(RecNo(), 3);
  EXPECT_EQ(Title(), "THREE");
  EXPECT_EQ(SearchState.last_found, 3);
}

TEST_F(SearchTest, NoAtTheFirstHitLeavesThatArticle) {
  OpenArticles({{"AAA", "01-1990", "ONE", "", {}},
                {"BBB", "01-1990", "TWO", "", {"the WORD is here"}},
                {"CCC", "01-1990", "THREE", "", {"and WORD again"}}});
  GO(1);
  Keys("N");
  Keys("word\r");
  Keys("N");  // Continue searching?  No
  SearchCommand(false);
  EXPECT_EQ(RecNo(), 2);
  EXPECT_FALSE(KeyReady());
}

TEST_F(SearchTest, EscAtThePromptEndsWithoutAMessage) {
  OpenArticles({{"AAA", "01-1990", "ONE", "", {"word"}}});
  GO(1);
  App.search_text = "OLD";
  Keys("N");
  pc::PushKey(pc::kCharEsc, pc::kScanEsc);
  SearchCommand(false);
  EXPECT_EQ(RecNo(), 1);
  EXPECT_FALSE(KeyReady());
  EXPECT_EQ(Row(25), "");
}

TEST_F(SearchTest, SearchHonoursTheLimit) {
  OpenArticles({{"AAA", "01-1990", "ONE", "", {"word"}}, {"BBB", "01-1990", "TWO", "", {"word"}}});
  App.filter_value = "BBB";
  Set_Filter_To(MagazineFilter);
  GoTop();
  Keys("N");
  Keys("word\r");
  // Yes at the only visible hit, then the not-found-again message.
  AnswerEach("Continue searching?", "Y");
  AnswerEach("\"WORD\" not found again....", " ");
  SearchCommand(false);
  EXPECT_TRUE(answers.empty());
  EXPECT_EQ(RecNo(), 2);
}

// The listing of a collection of three hits with two tagged, with and without
// summaries: every line as laid out, an article without summary still with
// its heading.
TEST_F(SearchTest, CollectionListingLayout) {
  OpenArticles({{"BYTE", "01-1990", "FIRST ARTICLE", "WORD", {"Summary WORD one", "second line"}},
                {"BYTE", "02-1990", "SECOND ARTICLE", "WORD", {}},
                {"DDJ", "03-1991", "THIRD ARTICLE", "WORD", {}}});
  SET_ORDER_TO(3);
  App.order = 3;
  InitClock();
  ClockOn();
  for (bool with_summaries : {true, false}) {
    SCOPED_TRACE(with_summaries ? "with summaries" : "without summaries");
    GO(1);
    Keys("Y");                         // Collect "search" results?  Yes
    Keys(with_summaries ? "Y" : "N");  // Include Article Summary Text?
    Keys("word\r");                    // the prompt
    // Tag list over the three hits (records 1, 2, 3 as the scan found them):
    // tag line 3, then line 1.
    const std::string list = "[  3] DDJ 03-1991 THIRD ARTICLE";
    AnswerExtended(list, pc::kScanEnd);
    AnswerEach(list, " ");
    AnswerExtended(list, pc::kScanHome);
    AnswerEach(list, " \r");
    answers.push_back({"Results of search for  WORD", pc::Key{pc::kCharEsc, pc::kScanEsc}});  // leave the editor
    AnswerEach("\"WORD\" not found again....", " ");
    SearchCommand(true);
    EXPECT_TRUE(answers.empty());
    ASSERT_EQ(ErrorNumber, 0);

    std::ifstream in(dir_ + "/TEMPTXT.TXT", std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    std::vector<std::string> lines;
    std::string text = all.str();
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find("\r\n", at);
      ASSERT_NE(end, std::string::npos) << "every line ends in CR LF";
      lines.push_back(text.substr(at, end - at));
      at = end + 2;
    }
    auto pad = [](std::string t, size_t n) {
      t.resize(n, ' ');
      return t;
    };
    const std::string heading = "---------- Article Summary -------------------------------";
    std::vector<std::string> expected = {
        "Results of search for  WORD",
        std::string(62, '='),
        "**Magazine: " + pad("DDJ", 30) + " Issue Date: " + pad("03-1991", 8),
        "   Article: " + pad("THIRD ARTICLE", 40),
        "      Page: " + pad("", 4),
        "  Record #: 3",
    };
    if (with_summaries) expected.push_back(heading);
    for (const std::string& l :
         {std::string(""), "**Magazine: " + pad("BYTE", 30) + " Issue Date: " + pad("01-1990", 8),
          "   Article: " + pad("FIRST ARTICLE", 40), "      Page: " + pad("", 4), std::string("  Record #: 1")})
      expected.push_back(l);
    if (with_summaries) {
      // A memo written here ends in a line end: it reads back with an empty last line.
      for (const char* l : {heading.c_str(), "Summary WORD one", "second line", ""}) expected.push_back(l);
    }
    for (const std::string& l :
         {std::string(""), std::string(80, '='), std::string("3 total occurances of \"WORD\" found"),
          std::string("2 total selections made."), std::string("---> END of Listing <---")})
      expected.push_back(l);
    EXPECT_EQ(lines, expected);
    // The collection walked in order 1 and gave the order back; the clock
    // runs again, the hit and template areas are closed.
    EXPECT_EQ(App.order, 3);
    EXPECT_EQ(CurrentOrder(), 3);
    EXPECT_TRUE(ClockRunning);
    EXPECT_EQ(WorkArea[5], nullptr);
    EXPECT_EQ(WorkArea[6], nullptr);
    EXPECT_TRUE(pc::FileExists("TEMPR2.DBF"));
  }
}

}  // namespace
