/*
 * Brings process-wide runtime state to a known start, then starts the engines named in a bit mask.
 * MakeNameTable builds on a started table engine and fills records through the shared record
 * buffer, one Append per row.
 */
#include "testing/engines.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "form/form.h"
#include "index/index.h"
#include "memo/memo.h"
#include "platform/pc.h"
#include "runtime/dates.h"
#include "runtime/dos.h"
#include "runtime/errors.h"
#include "screen/clock.h"
#include "screen/dialogs.h"
#include "screen/menus.h"
#include "screen/windows.h"
#include "table/table.h"
#include "vfile/vfile.h"

namespace testing_support {

void StartEngines(unsigned engines, bool mono) {
  // Needed layers join the mask before the first start below, so kMemos alone (16) becomes kMemos
  // with kTables (20).
  if (engines & (kIndexes | kMemos | kVirtualFiles)) engines |= kTables;
  if (engines & (kScreenModules | kForms)) engines |= kWindows;
  unsetenv("COUNTRY");
  pc::StartTestPlatform(mono);
  InitRuntimeCore();
  // Assigned after InitRuntimeCore, so these values stand whatever it sets.
  ErrorScreenOn = false;
  DateFormat = 0;
  Century = false;
  DecimalChar = '.';
  ThousandsChar = ',';
  if (engines & kWindows) InitWindows();
  if (engines & kScreenModules) {
    InitMenus();
    InitClock();
    InitDialogs();
  }
  if (engines & kTables) InitTableEngine();
  if (engines & kIndexes) InitIndexEngine();
  if (engines & kMemos) InitMemo();
  if (engines & kVirtualFiles) InitVirtualFiles();
  if (engines & kForms) InitForms();
}

void MakeNameTable(const std::string& name, const std::vector<std::string>& rows, int width) {
  std::vector<FieldEntry> f = {MakeField("NAME", 'C', static_cast<uint8_t>(width))};
  TableDescriptor d;
  CreateDbf(d, name, 1, f.data());
  USE(name, nullptr, 0);
  for (const std::string& r : rows) {
    bool del = !r.empty() && r[0] == '*';
    auto* buf = static_cast<uint8_t*>(FieldAddress(0));
    buf[0] = 0;
    auto* s = static_cast<uint8_t*>(FieldAddress(1));
    std::string text = del ? r.substr(1) : r;
    // A field is a length byte followed by its characters. Longer text is cut: with width 8,
    // "ABCDEFGHIJ" stores length 8 and "ABCDEFGH".
    s[0] = static_cast<uint8_t>(std::min<size_t>(text.size(), size_t(width)));
    std::memcpy(s + 1, text.data(), s[0]);
    Append();
    if (del) DeleteRec();
  }
}

}  // namespace testing_support
