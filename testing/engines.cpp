#include "testing/engines.h"

#include <cstdlib>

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
  if (engines & (kIndexes | kMemos | kVirtualFiles)) engines |= kTables;
  if (engines & (kScreenModules | kForms)) engines |= kWindows;
  unsetenv("COUNTRY");
  pc::StartTestPlatform(mono);
  InitRuntimeCore();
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

}  // namespace testing_support
