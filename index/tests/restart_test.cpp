// The engines started again in the same process while an earlier run still
// has its tables and indexes open (a test that starts the program anew, a run
// ended without closing): the earlier run's files are left exactly as they
// were, its handles and memory are given back, and the tables open again.
#include <filesystem>

#include "index_fixture.h"
#include "testing/scratch.h"

namespace {

std::vector<std::string> NamesInOrder() {
  std::vector<std::string> names;
  for (GoTop(); !dEOF() && ErrorNumber == 0; SKIP(1)) names.push_back(ixtest::FieldTrim(1));
  return names;
}

}  // namespace

TEST_F(IndexTest, StartingTheEnginesAgainGivesBackWhatTheEarlierRunHeldAndWritesNothing) {
  struct Case {
    const char* what;
    bool platform_restarts;  // the platform starts afresh too, as a new program run
  };
  const Case cases[] = {{"engines only", false}, {"platform and engines", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int handles = testing_support::OpenFileDescriptors();
    int64_t in_use = pc::HeapInUse();
    Select(1);
    MakeTable("T", {"delta", "alpha", "*gone", "charlie", "bravo"});
    Index_On("T", ixtest::KeyName);
    ASSERT_EQ(ErrorNumber, 0);
    Set_Index_To("T", 1, ixtest::KeyName);
    Select(2);
    MakeTable("U", {"one", "two"});
    ASSERT_EQ(ErrorNumber, 0);
    ASSERT_GT(pc::HeapInUse(), in_use);
    const auto table = Bytes("T.DBF"), index = Bytes("T.IND"), other = Bytes("U.DBF");

    // A block taken in the new run before the engines start stays counted.
    void* early = nullptr;
    if (c.platform_restarts) {
      pc::StartTestPlatform();
      testing_support::CatchHalts();
      ErrorScreenOn = false;
      early = pc::HeapAlloc(1000);
      in_use = 1000;
    }
    InitTableEngine();
    InitIndexEngine();
    EXPECT_EQ(pc::HeapInUse(), in_use);
    EXPECT_EQ(testing_support::OpenFileDescriptors(), handles);
    EXPECT_EQ(Bytes("T.DBF"), table);
    EXPECT_EQ(Bytes("T.IND"), index);
    EXPECT_EQ(Bytes("U.DBF"), other);

    Select(1);
    USE("T", nullptr, 0);
    Set_Index_To("T", 1, ixtest::KeyName);
    ASSERT_EQ(ErrorNumber, 0) << ContextText;
    EXPECT_EQ(NamesInOrder(), (std::vector<std::string>{"alpha", "bravo", "charlie", "delta", "gone"}));
    EXPECT_EQ(Check("T.DBF", "T.IND"), "");
    CloseAllWorkAreas();
    CloseAllIndexes();
    EXPECT_EQ(pc::HeapInUse(), in_use);
    pc::HeapFree(early, 1000);
  }
}
