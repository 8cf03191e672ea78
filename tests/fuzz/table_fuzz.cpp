// Fuzz target: a table file and its memo file as another writer (or a
// damaged disk) may leave them. The input is split in two at the first
// occurrence of the 8 bytes "=MEMO=\r\n": the table before it, the memo file
// after it (no memo file without the marker). Opens the table with USE, walks
// it front to back and back to front, reads every memo of every record,
// appends a record, replaces one and packs: every way through must end in a
// clean error number, never in a fault.
#include <cstring>
#include <string>

#include "memo/memo.h"
#include "runtime/errors.h"
#include "table/table.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr int kMaxSteps = 2000;  // records walked per direction

void ReadMemos() {
  for (uint8_t f = 1; f <= FieldCount(); ++f) {
    if (FieldType(f) != 'M') continue;
    const void* at = FieldAddress(f);
    if (!at) continue;
    int32_t block = 0;  // the user buffer is packed: the number may lie at any address
    std::memcpy(&block, at, sizeof block);
    MemoLineList list;
    if (!TakeLineList(list)) return;
    ReadMemo(list, block);
    ErrorNumber = 0;
    GiveBackLineList(list);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::EnterScratchDirectory();
  fuzz::ClearScratch();
  const char marker[] = "=MEMO=\r\n";
  const uint8_t* split = nullptr;
  for (size_t i = 0; i + 8 <= size && !split; ++i)
    if (std::memcmp(data + i, marker, 8) == 0) split = data + i;
  size_t table_size = split ? size_t(split - data) : size;
  fuzz::WriteFile("T.DBF", data, table_size);
  if (split) fuzz::WriteFile("T.DBT", split + 8, size - table_size - 8);
  fuzz::StartEngine();

  USE("T", nullptr, 0);
  if (ErrorNumber == 0 && CurrentTable()) {
    int steps = 0;
    for (GoTop(); !dEOF() && ErrorNumber == 0 && steps < kMaxSteps; SKIP(1), ++steps) ReadMemos();
    ErrorNumber = 0;
    steps = 0;
    for (GoBottom(); !dBOF() && ErrorNumber == 0 && steps < kMaxSteps; SKIP(-1), ++steps) ReadMemos();
    ErrorNumber = 0;
    for (uint8_t f = 1; f <= FieldCount(); ++f) (void)FieldText(f);
    GO(1);
    ErrorNumber = 0;
    if (RecCount() > 0) {
      DeleteRec();
      ErrorNumber = 0;
      Replace();
      ErrorNumber = 0;
    }
    ClearRecord();
    Append();
    ErrorNumber = 0;
    Pack();
    ErrorNumber = 0;
  }
  CloseAllWorkAreas();
  ErrorNumber = 0;
  return 0;
}
