// The progress window: scale texts, cell and half-cell bars, the read hook.
#include <gtest/gtest.h>

#include "platform/video.h"
#include "runtime/errors.h"
#include "screen/internal.h"
#include "screen/screen.h"
#include "table/hooks.h"
#include "testing/grid.h"

namespace {

using screen_internal::ProgressRecordRead;
using screen_internal::StartProgressFor;

class Progress : public ::testing::Test {
 protected:
  void SetUp() override { grid::StartScreen(); }
};

std::string Dots(int n) { return std::string(n, '\xF9'); }

TEST_F(Progress, ScaleTextsByInnerWidth) {
  struct Case {
    int lo, hi;
    size_t length;
    std::string text;  // empty: only the length is checked
  } cases[] = {
      {73, 78, 73, ""},
      {63, 72, 63, ""},
      {53, 62, 53,
       "0" + Dots(4) + "10" + Dots(3) + "20" + Dots(3) + "30" + Dots(3) + "40" + Dots(3) + "50" + Dots(3) + "60" +
           Dots(3) + "70" + Dots(3) + "80" + Dots(3) + "90" + Dots(2) + "100%"},
      {43, 52, 43, ""},
      {33, 42, 33,
       "0" + Dots(1) + "10" + Dots(1) + "20" + Dots(1) + "30" + Dots(1) + "40" + Dots(1) + "50" + Dots(1) + "60" +
           Dots(1) + "70" + Dots(1) + "80" + Dots(1) + "90" + Dots(1) + "100%"},
      {23, 32, 23, "0" + Dots(2) + "20" + Dots(2) + "40" + Dots(2) + "60" + Dots(2) + "80" + Dots(2) + "100%"},
      {19, 22, 19, "0" + Dots(2) + "25" + Dots(2) + "50" + Dots(2) + "75" + Dots(2) + "100%"},
      {15, 18, 15, "0" + Dots(1) + "25" + Dots(1) + "50" + Dots(1) + "75" + Dots(1) + "100%"},
      {11, 14, 11, "0" + Dots(2) + "50" + Dots(2) + "100%"},
  };
  for (const auto& c : cases) {
    for (int w : {c.lo, c.hi}) {
      std::string s = ProgressScale(w);
      EXPECT_EQ(s.size(), c.length) << "width " << w;
      if (!c.text.empty()) {
        EXPECT_EQ(s, c.text) << "width " << w;
      }
      EXPECT_EQ(s.substr(0, 1), "0");
      EXPECT_EQ(s.substr(s.size() - 4), "100%");
    }
  }
  EXPECT_EQ(ProgressScale(10), "");
  EXPECT_EQ(ProgressScale(79), "");
}

TEST_F(Progress, AWindowAtTheRightEdgeGivesBackOnlyWhatItCovered) {
  // (60,12)-(80,14): its shadow would lie beyond column 80. The cells after
  // the end of a row belong to the next row, and what is written there while
  // the window is up stays after it is removed.
  grid::Fill('z', 0x07);
  auto before = grid::Snapshot();
  SetProgressWindow(60, 12, 80, 14, 0x81, "");
  StartProgressFor("ART", 1, 10);
  ASSERT_TRUE(ProgressActive());
  FastWrite("12", 16, 1, 0x70);
  StopProgress();
  EXPECT_EQ(grid::RowBytes(16, 1, 3), "12z");
  FastWrite("zz", 16, 1, 0x07);
  EXPECT_EQ(grid::Snapshot(), before) << "the window itself is gone";
}

const std::map<uint8_t, char> kLegend = {{0x4F, 'w'}, {0x4E, 'y'}, {0x2E, 'g'}, {0x07, ' '}, {0x08, 's'}};

// The application's window: (10,12)-(70,14), style 129, " Working WITHSCALE",
// white on red, bar yellow on green.
void ApplicationWindow() {
  SetProgressWindow(10, 12, 70, 14, 129, " Working WITHSCALE");
  SetProgressColors(15, 4, 14, 2);
}

TEST_F(Progress, ApplicationWindowWithScaleAndHalfCells) {
  ApplicationWindow();
  StartProgressFor("PAGNOR", 1, 5);
  ASSERT_TRUE(ProgressActive());
  EXPECT_EQ(RecordReadProgress, &ProgressReadHook);
  // Inner width 59 picks the 53-character scale; the box grows to four rows.
  auto rows = grid::Text(10, 12, 70, 15);
  EXPECT_TRUE(grid::Same({rows[0], rows[3]}, {"┌───────────────────────── Working ─────────────────────────┐",
                                              "└───────────────────────────────────────────────────────────┘"}));
  EXPECT_EQ(grid::RowBytes(14, 14, 66), ProgressScale(59));
  EXPECT_EQ(grid::RowBytes(13, 11, 69), std::string(59, ' ')) << "bar empty at the start";

  struct Step {
    int record;
    int full;   // full blocks from column 14
    bool half;  // followed by a left half block
  } steps[] = {
      {2, 13, true},   // x = round(1 * 104 / 4) = 26: (26 - 1) div 2 + 1 full, 25 odd
      {2, 13, true},   // the same record again changes nothing
      {3, 26, true},   // x = 52
      {4, 39, true},   // x = 78
      {5, 52, false},  // x = 104: the whole bar, cut to the inner width
  };
  for (const auto& st : steps) {
    ProgressRecordRead("PAGNOR", st.record);
    std::string expected = std::string(st.full, '\xDB') + (st.half ? "\xDD" : "");
    std::string bar = grid::RowBytes(13, 14, 13 + static_cast<int>(expected.size()));
    EXPECT_EQ(bar, expected) << "record " << st.record;
    EXPECT_EQ(grid::RowBytes(13, 14 + static_cast<int>(expected.size()), 66),
              std::string(66 - 13 - expected.size(), ' '))
        << "record " << st.record;
  }
  // Bar cells: bar foreground on the frame background.
  EXPECT_EQ(pc::VideoCells()[12 * 80 + 13].attr, 0x4E);
  StopProgress();
  EXPECT_FALSE(ProgressActive());
  EXPECT_EQ(RecordReadProgress, nullptr);
  EXPECT_EQ(grid::RowBytes(13, 1, 80), std::string(80, ' ')) << "window removed";
}

TEST_F(Progress, CellStepsAtWidths) {
  struct Case {
    int left, right;
    int total;
    std::vector<int> filled_after;  // cells filled after each further record
  } cases[] = {
      {10, 20, 4, {3, 6, 9}},             // inner 9
      {10, 70, 2, {59}},                  // two records: full after the first other one
      {1, 78, 3, {38, 76}},               // inner 76: 76 / 2 = 38
      {30, 45, 7, {2, 5, 7, 9, 12, 14}},  // inner 14: round(k * 14 / 6)
  };
  for (const auto& c : cases) {
    grid::StartScreen();
    ProgressFill = 'X';
    SetProgressWindow(c.left, 5, c.right, 8, 1, "");
    SetProgressColors(7, 0, 0, 7);
    StartProgressFor("ART", 1, c.total);
    for (size_t k = 0; k < c.filled_after.size(); ++k) {
      ProgressRecordRead("ART", static_cast<int>(k) + 2);
      int inner = c.right - c.left - 1;
      std::string expected = std::string(c.filled_after[k], 'X') + std::string(inner - c.filled_after[k], ' ');
      for (int row = 6; row <= 7; ++row)
        EXPECT_EQ(grid::RowBytes(row, c.left + 1, c.right - 1), expected)
            << c.left << "-" << c.right << " step " << k << " row " << row;
      EXPECT_EQ(pc::VideoCells()[5 * 80 + c.left].attr, 0x70);
    }
    StopProgress();
  }
}

TEST_F(Progress, NothingShownWhenItCannotCount) {
  auto before = grid::Snapshot();
  StartProgressFor("ART", 1, 1);  // fewer than 2 records
  EXPECT_FALSE(ProgressActive());
  EXPECT_EQ(RecordReadProgress, nullptr);
  StartProgressFor("", 1, 10);  // no alias
  EXPECT_FALSE(ProgressActive());
  SetProgressWindow(10, 12, 70, 13, 1, "");  // less than 3 rows
  StartProgressFor("ART", 1, 10);
  EXPECT_FALSE(ProgressActive());
  EXPECT_EQ(grid::Snapshot(), before);
  StopProgress();
  EXPECT_EQ(grid::Snapshot(), before);
}

TEST_F(Progress, OtherWorkAreasDoNotCount) {
  ProgressFill = '#';
  SetProgressWindow(10, 12, 20, 14, 1, "");
  StartProgressFor("ART", 1, 3);
  ProgressRecordRead("CATALOG", 2);
  EXPECT_EQ(grid::RowBytes(13, 11, 19), std::string(9, ' '));
  ProgressRecordRead("ART", 1);  // the record current at the start counts already
  EXPECT_EQ(grid::RowBytes(13, 11, 19), std::string(9, ' '));
  ProgressRecordRead("ART", 3);
  EXPECT_EQ(grid::RowBytes(13, 11, 19), std::string(5, '#') + std::string(4, ' '));
  ProgressRecordRead("ART", 2);
  ProgressRecordRead("ART", 1);  // beyond the total: nothing more
  EXPECT_EQ(grid::RowBytes(13, 11, 19), std::string(9, '#'));
  StopProgress();
}

TEST_F(Progress, SetProgressWindowOptions) {
  SetRowColOrder(1);
  SetProgressWindow(4, 9, 8, 29, 2, "WITHSCALE");  // row first: (10,5)-(30,9); blank title
  SetRowColOrder(0);
  StartProgressFor("ART", 1, 2);
  // Inner width 19: the 19-character scale, bar row 6 .. 7, scale on row 8.
  EXPECT_TRUE(grid::Same(grid::Text(10, 5, 30, 5), {"╔═══════════════════╗"}));
  EXPECT_EQ(grid::RowBytes(8, 11, 29), ProgressScale(19));
  StopProgress();
  SetProgressWindow(254, 0, 0, 0, 1, " Copy ");  // keeps the rectangle
  StartProgressFor("ART", 1, 2);
  EXPECT_TRUE(grid::Same(grid::Text(10, 5, 30, 5), {"┌─────── Copy ──────┐"}));
  EXPECT_EQ(grid::RowBytes(8, 11, 29), std::string(19, ' ')) << "no scale without WITHSCALE";
  StopProgress();
}

}  // namespace

// ---- With the table engine: the hook counts records read ----------------------

#include <filesystem>
#include <memory>

#include "table/table.h"
#include "testing/scratch.h"

namespace {

class ProgressOnTable : public ::testing::Test {
 protected:
  std::unique_ptr<testing_support::ScratchDir> scratch_;
  void SetUp() override {
    grid::StartScreen();
    InitTableEngine();
    scratch_ = std::make_unique<testing_support::ScratchDir>("screen_progress");
    FieldEntry fields[1] = {MakeField("NAME", 'C', 10)};
    TableDescriptor d;
    CreateDbf(d, "ART", 1, fields);
    USE("ART", nullptr, 0);
    for (int i = 0; i < 4; ++i) {
      ClearRecord();
      Append();
    }
    ASSERT_EQ(ErrorNumber, 0);
    ASSERT_EQ(RecCount(), 4);
  }
  void TearDown() override {
    CloseAllWorkAreas();
    scratch_.reset();
  }
};

TEST_F(ProgressOnTable, BarFollowsTheRecordsRead) {
  ProgressFill = '*';
  SetProgressWindow(10, 12, 22, 14, 1, "");  // inner width 11
  GoTop();
  StartProgress();
  ASSERT_TRUE(ProgressActive());
  EXPECT_EQ(grid::RowBytes(13, 11, 21), std::string(11, ' '));
  // Every record read advances the bar by one record (11 cells over 3 steps);
  // reading the current record again adds nothing.
  SKIP(1);
  EXPECT_EQ(grid::RowBytes(13, 11, 21), "****       ");
  SKIP(1);
  EXPECT_EQ(grid::RowBytes(13, 11, 21), "*******    ");
  SKIP(0);
  EXPECT_EQ(grid::RowBytes(13, 11, 21), "*******    ");
  SKIP(1);
  EXPECT_EQ(grid::RowBytes(13, 11, 21), std::string(11, '*'));
  SKIP(0);
  EXPECT_EQ(grid::RowBytes(13, 11, 21), std::string(11, '*'));
  StopProgress();
  EXPECT_EQ(grid::RowBytes(13, 1, 80), std::string(80, ' '));
  EXPECT_EQ(ErrorNumber, 0);
}

TEST_F(ProgressOnTable, TwoRecordsFillTheBarOnTheFirstOtherRecord) {
  CloseAllWorkAreas();
  FieldEntry fields[1] = {MakeField("NAME", 'C', 10)};
  TableDescriptor d;
  CreateDbf(d, "TWO", 1, fields);
  USE("TWO", nullptr, 0);
  ClearRecord();
  Append();
  ClearRecord();
  Append();
  ASSERT_EQ(RecCount(), 2);
  ProgressFill = '*';
  SetProgressWindow(10, 12, 22, 14, 1, "");
  GO(2);
  StartProgress();
  GO(2);  // the record current at the start: nothing
  EXPECT_EQ(grid::RowBytes(13, 11, 21), std::string(11, ' '));
  GO(1);
  EXPECT_EQ(grid::RowBytes(13, 11, 21), std::string(11, '*'));
  GO(1);
  EXPECT_EQ(grid::RowBytes(13, 11, 21), std::string(11, '*'));
  StopProgress();
  EXPECT_EQ(ErrorNumber, 0);
}

TEST_F(ProgressOnTable, NoAliasNoWindow) {
  Select(5);  // an empty work area
  auto before = grid::Snapshot();
  StartProgress();
  EXPECT_FALSE(ProgressActive());
  EXPECT_EQ(grid::Snapshot(), before);
}

}  // namespace
