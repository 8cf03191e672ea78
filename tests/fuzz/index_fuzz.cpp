// Fuzz target: an index file as a damaged disk or a killed writer may leave
// it, opened against a sound table. The table is made to fit the file's own
// header (its record count, up to 300, and key length), so that the open
// checks pass and the tree itself is what gets walked: first to last, last to
// first, FIND of a few keys, GO to every record, an Append and a Replace (key
// upkeep), REINDEX. Every way through must end in a clean error number (the
// walks are bounded by the file's node count), never in a fault or a hang.
#include <algorithm>
#include <cstring>
#include <string>

#include "index/index.h"
#include "runtime/errors.h"
#include "table/table.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

uint8_t g_key_length = 1;

// The key: field 1 as stored, cut or blank-padded to the index's key length.
std::string KeyOfField1() {
  auto* s = static_cast<uint8_t*>(FieldAddress(1));
  std::string t(reinterpret_cast<char*>(s + 1), s[0]);
  t.resize(g_key_length, ' ');
  return t;
}

void SetField1(const std::string& text) {
  auto* s = static_cast<uint8_t*>(FieldAddress(1));
  size_t w = FieldLen(1);
  s[0] = static_cast<uint8_t>(std::min(text.size(), w));
  std::memcpy(s + 1, text.data(), s[0]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 21) return 0;
  fuzz::EnterScratchDirectory();
  fuzz::ClearScratch();
  fuzz::StartEngine();
  int32_t count =
      int32_t(uint32_t(data[13]) | uint32_t(data[14]) << 8 | uint32_t(data[15]) << 16 | uint32_t(data[16]) << 24);
  if (count < 0 || count > 300) return 0;
  g_key_length = data[10] >= 1 && data[10] <= 100 ? data[10] : 1;
  FieldEntry f = MakeField("NAME", 'C', std::max<uint8_t>(g_key_length, 4));
  TableDescriptor d;
  CreateDbf(d, "T", 1, &f);
  USE("T", nullptr, 0);
  for (int32_t r = 1; r <= count; ++r) {
    ClearRecord();
    SetField1("K" + std::to_string((r * 37) % 101));
    Append();
  }
  fuzz::WriteFile("T.IND", data, size);
  Set_Index_To("T", 1, KeyOfField1);
  if (ErrorNumber == 0) {
    int steps = 0;
    for (GoTop(); !dEOF() && ErrorNumber == 0 && steps < 1000; SKIP(1), ++steps) {
    }
    ErrorNumber = 0;
    steps = 0;
    for (GoBottom(); !dBOF() && ErrorNumber == 0 && steps < 1000; SKIP(-1), ++steps) {
    }
    ErrorNumber = 0;
    for (const char* k : {"K1", "K5", "K99", "Z", "\xff"}) {
      FIND(k);
      ErrorNumber = 0;
    }
    for (int32_t r = 1; r <= std::min(count, 40); ++r) {
      GO(r);
      ErrorNumber = 0;
    }
    ClearRecord();
    SetField1("K50");
    Append();
    ErrorNumber = 0;
    GO(1);
    ErrorNumber = 0;
    SetField1("A0");
    Replace();
    ErrorNumber = 0;
    REINDEX();
    ErrorNumber = 0;
  }
  CloseAllWorkAreas();
  CloseAllIndexes();
  ErrorNumber = 0;
  return 0;
}
