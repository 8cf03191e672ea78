// The table engine started again in the same process while a table with a
// memo file is still open: the memo file is left exactly as it was, its
// handle and the store's memory for it are given back, and the summaries read
// back after the table is opened again.
#include <filesystem>

#include "memo_fixture.h"
#include "testing/scratch.h"

namespace {}  // namespace

TEST_F(MemoTest, StartingTheEngineAgainClosesTheMemoFileWithoutWritingAndFreesIt) {
  struct Case {
    const char* what;
    bool platform_restarts;  // the platform starts afresh too, as a new program run
  };
  const Case cases[] = {{"engine only", false}, {"platform and engine", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int handles = testing_support::OpenFileDescriptors();
    int64_t in_use = pc::HeapInUse();
    OpenArt();
    AddRecord("first", WriteLines({"Line one", "Line two"}));
    AddRecord("second", WriteLines({"Only line"}));
    FlushDbf(*CurrentTable());
    ASSERT_EQ(ErrorNumber, 0) << ContextText;
    const auto table = Bytes("ART.DBF"), memo = Bytes("ART.DBT");

    void* early = nullptr;
    if (c.platform_restarts) {
      pc::StartTestPlatform();
      testing_support::CatchHalts();
      ErrorScreenOn = false;
      early = pc::HeapAlloc(1000);  // taken in the new run: stays counted
      in_use = 1000;
    }
    InitTableEngine();
    InitMemo();
    EXPECT_EQ(pc::HeapInUse(), in_use);
    EXPECT_EQ(testing_support::OpenFileDescriptors(), handles);
    EXPECT_EQ(Bytes("ART.DBF"), table);
    EXPECT_EQ(Bytes("ART.DBT"), memo);

    USE("ART", &rec_, sizeof rec_);
    ASSERT_EQ(ErrorNumber, 0) << ContextText;
    GO(1);
    EXPECT_EQ(ReadLines(rec_.notes), (std::vector<std::string>{"Line one", "Line two", ""}));
    GO(2);
    EXPECT_EQ(ReadLines(rec_.notes), (std::vector<std::string>{"Only line", ""}));
    CloseAllWorkAreas();
    EXPECT_EQ(pc::HeapInUse(), in_use);
    pc::HeapFree(early, 1000);
  }
}
