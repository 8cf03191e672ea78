// The timer-tick chain, the country, the runtime core, file-name helpers and
// DOS memory blocks.
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/heap.h"
#include "runtime/dates.h"
#include "test_support.h"

namespace {

// ---- Timer-tick chain ---------------------------------------------------------

// Each handler notes its name and passes the tick on, as a chained interrupt
// procedure does.
std::string tick_log;
// Each handler needs the handle AddISRVector gave it, because ChainISRAddress finds the preceding
// procedure by it. They are globals since a handler takes no arguments.
uint8_t handle_a, handle_b, handle_c, handle_d;

void OriginalHandler() { tick_log += "0"; }
// Looks up its predecessor at each tick rather than storing it, so removing a neighbour takes
// effect at the next tick. handle_a must be set before a tick arrives.
void HandlerA() {
  tick_log += "A";
  ChainISRAddress(handle_a)();
}
void HandlerB() {
  tick_log += "B";
  ChainISRAddress(handle_b)();
}
void HandlerC() {
  tick_log += "C";
  ChainISRAddress(handle_c)();
}
void HandlerD() {
  tick_log += "D";
  ChainISRAddress(handle_d)();
}
// Does not chain, so it serves where only slots and handles are tested.
void Quiet() {}

// Fixture that starts the platform itself instead of calling RuntimeTest::SetUp: InitRuntimeCore
// takes the tick handler it finds as the bottom of the chain, so OriginalHandler has to be
// installed between the two start-up calls.
class TickChainTest : public RuntimeTest {
 protected:
  void SetUp() override {
    unsetenv("COUNTRY");
    pc::StartTestPlatform();
    pc::SetTickHandler(OriginalHandler);  // the vector found at start-up
    InitRuntimeCore();
    testing_support::CatchHalts();
    tick_log.clear();
    // InitRuntimeCore turns the error screen on, so this has to come after it; with the screen off
    // a failing call returns and its error can be checked.
    ErrorScreenOn = false;
  }
  // Delivers n ticks through the platform's safe point; returns the log.
  std::string Ticks(int n) {
    tick_log.clear();
    pc::AdvanceClockTicks(n);
    pc::TickPoint();
    return tick_log;
  }
};

// The original vector holds the first place, so nine procedures get handles 2 to 10. The tenth
// gets 0, which is no handle, and the same call halts once the error screen is on.
TEST_F(TickChainTest, NineProceduresFitTheTenthRaises212) {
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(AddISRVector(Quiet), i + 2);
    EXPECT_EQ(ErrorNumber, 0);
  }
  EXPECT_EQ(AddISRVector(Quiet), 0);
  EXPECT_EQ(ErrorNumber, kErrBeyondRange);
  EXPECT_EQ(ContextText, "Vector table full [AddISRVector]");

  ErrorScreenOn = true;
  EXPECT_EQ(ExitCodeOf([] { AddISRVector(Quiet); }), 212);
  EXPECT_EQ(RowTrimmed(3), "Error # 212 (Request beyond range)");
  EXPECT_EQ(RowTrimmed(4), "Vector table full [AddISRVector]");
}

TEST_F(TickChainTest, EveryHandlerRunsOnEachTick) {
  EXPECT_EQ(Ticks(1), "0");
  handle_a = AddISRVector(HandlerA);
  handle_b = AddISRVector(HandlerB);
  handle_c = AddISRVector(HandlerC);
  EXPECT_EQ(handle_a, 2);
  EXPECT_EQ(handle_b, 3);
  EXPECT_EQ(handle_c, 4);
  EXPECT_EQ(pc::GetTickHandler(), HandlerC);
  // The newest procedure runs first and each passes the tick to the one installed before it.
  EXPECT_EQ(Ticks(1), "CBA0");
  EXPECT_EQ(Ticks(3), "CBA0CBA0CBA0");
  EXPECT_EQ(Ticks(0), "");
}

TEST_F(TickChainTest, RemovingTheMiddleKeepsTheOthersChained) {
  handle_a = AddISRVector(HandlerA);
  handle_b = AddISRVector(HandlerB);
  handle_c = AddISRVector(HandlerC);
  // Taking out B leaves the platform's handler alone and relinks C to A. Its handle 3 is not given
  // out again while a later slot is in use, which is why D gets 5.
  RemoveISRVector(handle_b);
  EXPECT_EQ(ErrorNumber, 0);
  EXPECT_EQ(pc::GetTickHandler(), HandlerC);  // the last one stays installed
  EXPECT_EQ(ChainISRAddress(handle_c), HandlerA);
  EXPECT_EQ(Ticks(2), "CA0CA0");

  // The removed handle is gone.
  EXPECT_EQ(ChainISRAddress(handle_b), nullptr);
  EXPECT_EQ(ErrorNumber, kErrBeyondRange);
  EXPECT_EQ(ContextText, "Handle not found [ChainISRAddress]");

  // A new procedure takes the next handle after the last slot's.
  ErrorNumber = 0;
  handle_d = AddISRVector(HandlerD);
  EXPECT_EQ(handle_d, 5);
  EXPECT_EQ(Ticks(1), "DCA0");
}

TEST_F(TickChainTest, RemovingTheLastInstallsThePrevious) {
  handle_a = AddISRVector(HandlerA);
  handle_b = AddISRVector(HandlerB);
  // Removing the newest procedure has to change the platform's handler as well, else ticks would
  // still enter B, whose handle no longer leads anywhere.
  RemoveISRVector(handle_b);
  EXPECT_EQ(pc::GetTickHandler(), HandlerA);
  EXPECT_EQ(Ticks(1), "A0");
  RemoveISRVector(handle_a);
  EXPECT_EQ(pc::GetTickHandler(), OriginalHandler);
  EXPECT_EQ(Ticks(1), "0");
  // Slot 2 is free again: the next procedure gets handle 2.
  EXPECT_EQ(AddISRVector(Quiet), 2);
}

struct BadHandleCase {
  uint8_t handle;
  bool remove;  // false: ChainISRAddress
};

TEST_F(TickChainTest, UnknownHandlesRaise212) {
  handle_a = AddISRVector(HandlerA);
  // With A at handle 2, the rows try the handle below it, the failure value 0, the next free
  // handle and the top of the byte range.
  const BadHandleCase cases[] = {{1, false}, {1, true}, {0, false}, {3, false}, {3, true}, {255, true}};
  for (const BadHandleCase& c : cases) {
    ErrorNumber = 0;
    if (c.remove) {
      RemoveISRVector(c.handle);
      EXPECT_EQ(ContextText, "Handle not found [RemoveISRVector]") << int(c.handle);
    } else {
      EXPECT_EQ(ChainISRAddress(c.handle), nullptr) << int(c.handle);
      EXPECT_EQ(ContextText, "Handle not found [ChainISRAddress]") << int(c.handle);
    }
    EXPECT_EQ(ErrorNumber, kErrBeyondRange) << int(c.handle);
  }
  EXPECT_EQ(Ticks(1), "A0");  // the chain is unchanged
}

TEST_F(TickChainTest, ANilProcedureIsRefused) {
  EXPECT_EQ(AddISRVector(nullptr), 0);
  EXPECT_EQ(ErrorNumber, kErrInvalidParameter);
  EXPECT_EQ(pc::GetTickHandler(), OriginalHandler);
  // The refused call used up no slot, so the first handle is still free.
  EXPECT_EQ(AddISRVector(Quiet), 2);
}

TEST_F(TickChainTest, TheExitHandlerRestoresTheOriginalVector) {
  AddISRVector(Quiet);
  AddISRVector(Quiet);
  // Halting runs the exit handler, which puts the start-up vector back although two procedures are
  // still installed.
  EXPECT_EQ(ExitCodeOf([] { pc::Halt(0); }), 0);
  EXPECT_EQ(pc::GetTickHandler(), OriginalHandler);
}

TEST_F(TickChainTest, WithoutAnOriginalHandlerTheFirstChainsToANoOp) {
  pc::StartTestPlatform();  // no tick handler installed
  InitRuntimeCore();
  ErrorScreenOn = false;
  handle_a = AddISRVector(HandlerA);
  // HandlerA calls this address without testing it, so a null would crash the ticks below; hence
  // ASSERT, which ends the test.
  ASSERT_NE(ChainISRAddress(handle_a), nullptr);
  EXPECT_EQ(Ticks(2), "AA");
}

// ---- Country ------------------------------------------------------------------

struct CountryCase {
  const char* value;  // COUNTRY, nullptr: unset
  const char* locale;
  uint16_t country;
  uint8_t date_format;
  char decimal, thousands;
};

// A number in COUNTRY wins over the locale, even 000, which gives country 0 under a German locale.
// Only three characters are read, so 0049 is taken as 004, country 4. Country 31 shows the
// fallback for a number without settings of its own: date format 0 and a decimal point.
TEST_F(RuntimeTest, ReadCountry) {
  const CountryCase cases[] = {
      {"049", "en_US.UTF-8", 49, 5, ',', '.'},     {"1", "de_DE.UTF-8", 1, 0, '.', ','},
      {"44", "en_US.UTF-8", 44, 2, '.', ','},      {"39", "en_US.UTF-8", 39, 3, ',', '.'},
      {"33", "en_US.UTF-8", 33, 4, ',', '.'},      {"034", "en_US.UTF-8", 34, 6, ',', '.'},
      {" 0 4 9 ", "en_US.UTF-8", 49, 5, ',', '.'},  // blanks are removed first
      {"0049", "en_US.UTF-8", 4, 0, '.', ','},      // three characters are read
      {"000", "de_DE.UTF-8", 0, 0, '.', ','},      {"31", "en_US.UTF-8", 31, 0, '.', ','},
      {"xy", "de_DE.UTF-8", 49, 5, ',', '.'},  // no number: the DOS code holds
      {"", "de_DE.UTF-8", 49, 5, ',', '.'},        {nullptr, "de_DE.UTF-8", 49, 5, ',', '.'},
      {nullptr, "fr_FR.UTF-8", 33, 4, ',', '.'},   {nullptr, "en_GB.UTF-8", 44, 2, '.', ','},
      {nullptr, "en_US.UTF-8", 1, 0, '.', ','},
  };
  // The text is copied at once, since setenv may make the pointer from getenv invalid. The pointer
  // itself is later only tested for null, to tell an unset variable from an empty one.
  const char* saved = std::getenv("LC_ALL");
  const std::string saved_lc_all = saved ? saved : "";
  for (const CountryCase& c : cases) {
    SCOPED_TRACE(std::string("COUNTRY=") + (c.value ? c.value : "(unset)") + " locale " + c.locale);
    if (c.value)
      setenv("COUNTRY", c.value, 1);
    else
      unsetenv("COUNTRY");
    setenv("LC_ALL", c.locale, 1);
    DateFormat = 99;
    ReadCountry();
    EXPECT_EQ(CountryCode, c.country);
    EXPECT_EQ(DateFormat, c.date_format);
    EXPECT_EQ(DecimalChar, c.decimal);
    EXPECT_EQ(ThousandsChar, c.thousands);
  }
  if (saved)
    setenv("LC_ALL", saved_lc_all.c_str(), 1);
  else
    unsetenv("LC_ALL");
}

// The error, pause, help and key state is spoiled first, so the checks after InitRuntimeCore prove
// a real reset and not values that were right already.
TEST_F(RuntimeTest, InitRuntimeCoreReadsTheCountryAndResetsTheErrorState) {
  setenv("COUNTRY", "049", 1);
  ErrorNumber = 215;
  ContextText = "old";
  ErrorScreenOn = false;
  PauseOnError = true;
  HelpOn = true;
  HelpKeys[0] = 0x3B;
  ExtendedKeyPending = true;
  InitRuntimeCore();
  EXPECT_EQ(DateFormat, 5);
  EXPECT_EQ(DecimalChar, ',');
  EXPECT_EQ(ErrorNumber, 0);
  EXPECT_EQ(ContextText, "");
  EXPECT_TRUE(ErrorScreenOn);
  EXPECT_FALSE(PauseOnError);
  EXPECT_FALSE(HelpOn);
  EXPECT_EQ(HelpKeys[0], 187);
  EXPECT_EQ(HelpKeys[1], 212);
  EXPECT_EQ(HelpKeys[2], 222);
  EXPECT_FALSE(ExtendedKeyPending);
}

// ---- File-name and text helpers -------------------------------------------------

struct NameCase {
  const char* name;
  const char* ext;
  const char* defaulted;
  const char* forced;
  const char* stripped;
};

// Only a dot after the last path separator starts an extension, and only the last such dot:
// OLD.DIR\PAGNOR has none, A.B.C has C. A bare final dot keeps DefaultExtension from adding
// anything, while ForceExtension writes the extension after it. In the length check, 78 letters
// leave room for just the dot of .DBF.
TEST_F(RuntimeTest, FileNameHelpers) {
  const NameCase cases[] = {
      {"NAME", "DBF", "NAME.DBF", "NAME.DBF", "NAME"},
      {"NAME.OLD", "DBT", "NAME.OLD", "NAME.DBT", "NAME"},
      {"NAME.", "DBF", "NAME.", "NAME.DBF", "NAME"},
      {"A.B.C", "TXT", "A.B.C", "A.B.TXT", "A.B"},
      {"..\\DATA\\PAGNOR", "DBF", "..\\DATA\\PAGNOR.DBF", "..\\DATA\\PAGNOR.DBF", "..\\DATA\\PAGNOR"},
      {"OLD.DIR\\PAGNOR", "IND", "OLD.DIR\\PAGNOR.IND", "OLD.DIR\\PAGNOR.IND", "OLD.DIR\\PAGNOR"},
      {"old.dir/pagnor.dbf", "BAK", "old.dir/pagnor.dbf", "old.dir/pagnor.BAK", "old.dir/pagnor"},
      {"C:FILE", "TXT", "C:FILE.TXT", "C:FILE.TXT", "C:FILE"},
      {"", "DBF", ".DBF", ".DBF", ""},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(DefaultExtension(c.name, c.ext), c.defaulted) << c.name;
    EXPECT_EQ(ForceExtension(c.name, c.ext), c.forced) << c.name;
    EXPECT_EQ(StripExtension(c.name), c.stripped) << c.name;
  }
  // At most 79 characters.
  EXPECT_EQ(DefaultExtension(std::string(78, 'N'), "DBF"), std::string(78, 'N') + ".");
}

// Blanks alone are cut; a tab stays and stops the cut.
TEST_F(RuntimeTest, TrimRight) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"ab  ", "ab"}, {"   ", ""}, {"", ""}, {" a b ", " a b"}, {"x\t ", "x\t"}};
  for (const auto& c : cases) EXPECT_EQ(TrimRight(c.in), c.out) << '"' << c.in << '"';
}

// ---- DOS memory blocks and the handle start-up ----------------------------------

TEST_F(RuntimeTest, DosBlocksComeFromTheHeapBudget) {
  const int64_t before = pc::HeapInUse();
  void* block = AllocateDosBlock(255);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
  EXPECT_GE(pc::HeapInUse() - before, 256);  // whole paragraphs
  static_cast<uint8_t*>(block)[254] = 1;
  FreeDosBlock(block);
  EXPECT_EQ(pc::HeapInUse(), before);
  FreeDosBlock(nullptr);

  // Room for 200 more bytes: the 255-byte block is refused with null and charges nothing, and the
  // 100-byte one still fits afterwards.
  pc::SetHeapBudget(before + 200);
  EXPECT_EQ(AllocateDosBlock(255), nullptr);
  EXPECT_EQ(pc::HeapInUse(), before);
  EXPECT_NE(block = AllocateDosBlock(100), nullptr);
  FreeDosBlock(block);
}

// InitFileHandles holds its block only for the length of the call, so heap use must end where it
// began; a shortage raises no error.
TEST_F(RuntimeTest, InitFileHandlesGivesItsBlockBack) {
  const int64_t before = pc::HeapInUse();
  InitFileHandles();
  EXPECT_EQ(pc::HeapInUse(), before);
  pc::SetHeapBudget(before + 10);  // no room for the block: nothing happens
  InitFileHandles();
  EXPECT_EQ(pc::HeapInUse(), before);
  EXPECT_EQ(ErrorNumber, 0);
}

}  // namespace
