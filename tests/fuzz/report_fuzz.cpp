// Fuzz target: a report-form file (F.RPT) as a damaged disk, another writer
// or a hand edit may leave it. The input is the whole file. A small table
// with the fields the shipped forms name (the article fields with a summary
// memo, the catalog, magazine and category fields, a numeric column for
// totals) is opened, and the form is loaded and run over it twice: to a text
// file, then to the screen (each wait for a key answered with a blank, so the
// "more" prompt and the pause go on). Every way through must end in a clean
// error number or a finished report, never in a fault, a hang or a leak.
//
// A form may rightly ask for a huge report: 128 columns of width 255 with
// 255 blanks between them and a page of one line put a 260,000-character
// page header before every line. The run is bounded the way a user bounds
// it: the file report meets a full disk after 1 MB (its error window, then
// cancelled), and the screen report gets Esc at the 500th wait for a key.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "memo/memo.h"
#include "platform/file_faults.h"
#include "platform/keyboard.h"
#include "report/report.h"
#include "runtime/errors.h"
#include "screen/screen.h"
#include "table/table.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Field numbers of the table (1-based, in the order of Fields()).
constexpr uint8_t kTitle = 4, kGroup = 15, kAmount = 18, kSummary = 19;

std::vector<FieldEntry> Fields() {
  return {MakeField("CATALOG_ID", 'C', 26), MakeField("MAGAZINE", 'C', 30),   MakeField("DATE", 'C', 8),
          MakeField("ART_TITLE", 'C', 40),  MakeField("PAGE", 'C', 4),        MakeField("AUTHOR", 'C', 30),
          MakeField("ART_CAT", 'C', 20),    MakeField("QKKEY1", 'C', 20),     MakeField("QKKEY2", 'C', 20),
          MakeField("QKKEY3", 'C', 20),     MakeField("QKKEY4", 'C', 20),     MakeField("QKKEY5", 'C', 20),
          MakeField("CATEGORY", 'C', 20),   MakeField("CATLG_DESC", 'C', 30), MakeField("GROUP", 'C', 20),
          MakeField("BORN", 'D', 8),        MakeField("OK", 'L', 1),          MakeField("AMOUNT", 'N', 9, 2),
          MakeField("ARTICLE", 'M', 10)};
}

void SetText(uint8_t field, const std::string& text) {
  auto* s = static_cast<uint8_t*>(FieldAddress(field));
  size_t n = std::min<size_t>(text.size(), FieldLen(field));
  s[0] = static_cast<uint8_t>(n);
  std::copy(text.begin(), text.begin() + std::ptrdiff_t(n), s + 1);
}

// A summary of `lines` lines into the memo field of the record buffer.
void SetSummary(int lines) {
  MemoLineList list;
  if (!TakeLineList(list)) return;
  for (int i = 1; i <= lines; ++i)
    StoreLine(list, i, "Summary line " + std::to_string(i) + " of an article about magazines.");
  int32_t block = 0;
  WriteMemo(list, block);
  GiveBackLineList(list);
  std::memcpy(FieldAddress(kSummary), &block, sizeof block);
}

void MakeTable() {
  std::vector<FieldEntry> f = Fields();
  TableDescriptor d;
  CreateDbf(d, "T", static_cast<uint8_t>(f.size()), f.data());
  USE("T", nullptr, 0);
  const char* groups[] = {"ALPHA", "ALPHA", "BETA", "BETA", "BETA", "GAMMA"};
  for (int r = 0; r < 6; ++r) {
    ClearRecord();
    for (uint8_t n = 1; n < kAmount; ++n)
      if (FieldType(n) == 'C') SetText(n, Field(n) + " " + std::to_string(r + 1));
    SetText(kTitle, "A title long enough to wrap in a narrow column, article " + std::to_string(r + 1));
    SetText(kGroup, groups[r]);
    if (r % 2 == 0) SetSummary(r + 1);
    Append();
    if (r == 3) DeleteRec();
  }
  ErrorNumber = 0;
  GoTop();
}

constexpr int64_t kDiskBytes = 1 << 20;
constexpr int kWaitsBeforeEsc = 500;
int g_waits = 0;

// Every wait for a key gets a blank, so the report goes on past each
// prompt, up to the wait that gets Esc.
void TypeBlank() {
  if (++g_waits == kWaitsBeforeEsc)
    pc::PushKey(pc::kCharEsc, pc::kScanEsc);
  else
    pc::PushKey(pc::kCharSpace, pc::kScanSpace);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::EnterScratchDirectory();
  fuzz::ClearScratch();
  fuzz::StartEngineWithScreen();
  InitPrinterOutput();
  IdleProc = TypeBlank;
  MakeTable();
  fuzz::WriteFile("F.RPT", data, size);
  if (ErrorNumber == 0 && CurrentTable()) {
    g_waits = 0;
    pc::SetDiskSpace(kDiskBytes);
    ReportForm("F TO FILE OUT.TXT");
    pc::SetDiskSpace(-1);
    ErrorNumber = 0;
    GoTop();
    g_waits = 0;
    ReportForm("F TO SCREEN HEADING=\"Fuzz\"");
    ErrorNumber = 0;
  }
  IdleProc = nullptr;
  pc::FlushKeys();
  CloseAllWorkAreas();
  ErrorNumber = 0;
  return 0;
}
