/*
 * Starts and clears away what a browse test needs, and supplies the small tables and screen
 * readings it checks. SetUp brings up the screen first and then the engines, and opens a scratch
 * directory for the table files. MakeTable creates a table, opens it and sends each row through
 * SetField into the record buffer before appending it; MakeItems is a ready-made case of it. The
 * remaining helpers read results back from the screen cells, the table file and the recorded
 * tones.
 */
#include "browse/tests/fixture.h"

#include <cstdlib>
#include <cstring>

#include "form/form.h"
#include "index/index.h"
#include "memo/memo.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/pc.h"
#include "platform/terminal.h"
#include "platform/video.h"
#include "runtime/dates.h"
#include "runtime/dos.h"
#include "runtime/errors.h"
#include "screen/screen.h"
#include "table/table.h"

void BrowseTest::SetUp() {
  grid::StartScreen();
  pc::SetManualClock(2026, 12, 24, 10, 0, 0);
  testing_support::CatchHalts();
  pc::SetIdleLimit(5000);
  InitTableEngine();
  InitIndexEngine();
  InitForms();
  SetCountry(0);
  InitMemo();
  InitBrowse();
  scratch_ = std::make_unique<testing_support::ScratchDir>("browse_test");
}

void BrowseTest::TearDown() {
  // Waiting actions usually hold references to locals of the finished test, so they are dropped
  // first. The work areas close before the scratch directory goes, since their files lie in it.
  grid::OnEachWait({});
  CloseAllWorkAreas();
  scratch_.reset();
  testing_support::ReleaseHalts();
}

void SetField(uint8_t n, const std::string& text) {
  auto* p = static_cast<uint8_t*>(FieldAddress(n));
  const char type = FieldType(n);
  if (type == 'C' || type == 'D') {
    std::string t = text;
    // Character fields are filled with blanks, or cut, to the declared length: "ab" in a C 5 field
    // is stored as length byte 5 and "ab" with three blanks. Date text keeps its own length.
    if (type == 'C') t.resize(FieldLen(n), ' ');
    p[0] = static_cast<uint8_t>(t.size());
    std::memcpy(p + 1, t.data(), t.size());
  } else if (type == 'L') {
    p[0] = (text == "T" || text == "Y") ? 1 : 0;
  } else if (FieldDec(n) > 0) {
    // A field with decimals is held as a 6-byte real, one without as a 4-byte integer, whatever
    // its display width.
    Real48 r(std::atof(text.c_str()));
    std::memcpy(p, &r, 6);
  } else {
    int32_t v = std::atoi(text.c_str());
    std::memcpy(p, &v, 4);
  }
}

void MakeTable(const std::string& name, const std::vector<std::string>& fields,
               const std::vector<std::vector<std::string>>& rows) {
  std::vector<FieldEntry> f;
  for (const std::string& decl : fields) {
    char fname[16] = {}, type = 'C';
    int len = 1, dec = 0;
    std::sscanf(decl.c_str(), "%15s %c %d %d", fname, &type, &len, &dec);
    f.push_back(MakeField(fname, type, static_cast<uint8_t>(len), static_cast<uint8_t>(dec)));
  }
  TableDescriptor d;
  CreateDbf(d, name, static_cast<uint8_t>(f.size()), f.data());
  USE(name, nullptr, 0);
  for (const auto& row : rows) {
    // Starts each row from a cleared buffer, so a row with fewer values than fields takes nothing
    // over from the row before.
    ClearRecord();
    bool deleted = false;
    for (size_t i = 0; i < row.size(); ++i) {
      std::string v = row[i];
      if (i == 0 && !v.empty() && v[0] == '*') {
        deleted = true;
        v = v.substr(1);
      }
      SetField(static_cast<uint8_t>(i + 1), v);
    }
    Append();
    if (deleted) DeleteRec();
  }
  GoTop();
}

void MakeItems(int count) {
  std::vector<std::vector<std::string>> rows;
  for (int i = 1; i <= count; ++i) {
    // Two digits keep name order equal to number order up to 99: ITEM09 sorts before ITEM10.
    char name[16];
    std::snprintf(name, sizeof name, "ITEM%02d", i);
    rows.push_back({name, std::to_string(i)});
  }
  MakeTable("ITEMS", {"NAME C 10", "QTY N 5 0"}, rows);
}

// Blanks up to the field length give every key the same length, and upper case makes the order
// ignore case.
std::string NameKey() {
  std::string t = FieldText(1);
  t.resize(FieldLen(1), ' ');
  return Upper(t);
}

void OnWaits(std::vector<std::function<void()>> actions) { grid::OnEachWait(std::move(actions)); }

std::string Row(int r, int left, int right) { return grid::Text(left, r, right, r)[0]; }

uint8_t AttrAt(int row, int col) { return pc::VideoCells()[(row - 1) * 80 + col - 1].attr; }

std::string FileField(uint8_t n, int32_t r) { return Peek(n, r); }

int Bells() { return static_cast<int>(pc::TonesPlayed().size()); }
