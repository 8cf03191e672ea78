// The word-wrap reflow of a line list: lines joined and broken to a width.
#include "memo/tests/memo_fixture.h"

namespace {

// One reflow run: the lines stored before, the width passed to ReflowMemoLines, and the exact
// list, blanks included, expected after it.
struct ReflowCase {
  std::vector<std::string> in;
  int width;
  std::vector<std::string> out;
};

TEST_F(MemoTest, ReflowJoinsAndBreaksLines) {
  // At width 8, "aa bb cc" fits exactly, so "dd ee" moves down. An empty line stops joining. A
  // word longer than the width is cut: 12 letters at width 5 give 5, 5 and 2.
  const ReflowCase cases[] = {
      {{"aa bb", "cc dd ee"}, 8, {"aa bb cc", "dd ee"}},
      {{"aa", "", "bb"}, 8, {"aa", "", "bb"}},
      {{"one two three four"}, 9, {"one two ", "three ", "four"}},
      {{"abcdefghijkl"}, 5, {"abcde", "fghij", "kl"}},
      {{"trailing   ", "  next  "}, 20, {"trailing next"}},
      {{"x", "longwordthatdoesnotfit"}, 6, {"x", "longwo", "rdthat", "doesno", "tfit"}},
  };
  for (const ReflowCase& c : cases) {
    std::string shown;
    for (auto& l : c.in) shown += "[" + l + "]";
    SCOPED_TRACE(shown + " width " + std::to_string(c.width));
    MemoLineList list;
    ASSERT_TRUE(TakeLineList(list));
    // List lines count from 1, the vector from 0.
    for (size_t i = 0; i < c.in.size(); ++i) StoreLine(list, int(i) + 1, c.in[i]);
    ReflowMemoLines(list, c.width);
    std::vector<std::string> got;
    for (int i = 1; i <= list.count; ++i) got.push_back(LineAt(list, i));
    EXPECT_EQ(got, c.out);
    GiveBackLineList(list);
  }
}

}  // namespace
