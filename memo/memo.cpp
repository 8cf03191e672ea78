// Memo store start-up and EditMemo.
#include "memo/memo.h"

#include "memo/memo_file.h"
#include "runtime/errors.h"
#include "runtime/text.h"
#include "table/hooks.h"
#include "table/table.h"

MemoWindowSetting MemoWindow;
void (*MemoEditor)(const std::string& options) = nullptr;

namespace memoio {
void InstallFileHooks();
}

namespace {

void PackMemoHook() { PackMemoFile(); }

// The hook through which forms open a memo field: while no editor is linked
// into the program there is nothing to open, and the field stays as it is.
void EditMemoHook(const std::string& options, int32_t& block) {
  if (!MemoEditor) return;
  EditMemo(options, block);
}

}  // namespace

void InitMemo() {
  MemoWindow = MemoWindowSetting();
  MemoMode = false;
  MemoShowOnly = false;
  memoio::LastReadBlocks = 0;
  memoio::InstallFileHooks();
  MemoHook.PackMemo = PackMemoHook;
  MemoHook.EditMemo = EditMemoHook;
  MemoEditLink = EditMemoHook;
  MemoStorePresent = true;
}

bool CheckMemoField(const std::string& op) { return memoio::MemoFieldCheck(op); }

void EditMemo(const std::string& options, int32_t& block) {
  if (!memoio::MemoFieldCheck("EditMemo")) return;
  std::string name = MemoFileName();
  if (!MemoEditor) {
    RaiseError(kErrInvalidParameter, "Memo editor not linked into program. [EditMemo]");
    return;
  }
  if (MemoLines.slots) GiveBackLineList(MemoLines);
  if (!TakeLineList(MemoLines)) {
    RaiseError(kErrInsufficientMemory, name + " [EditMemo]");
    return;
  }
  MemoShowOnly = UpperAscii(options).find("SHOW") != std::string::npos;
  ErrorNumber = 0;
  ReadMemo(MemoLines, block);
  if (ErrorNumber == 0) {
    // The editor always has at least one (empty) line to work on.
    if (MemoLines.count < 1) MemoLines.count = 1;
    MemoEditorStatus = 1;
    MemoMode = true;
    MemoEditor(options);
    MemoMode = false;
    if (MemoEditorStatus == 0) {
      WriteMemo(MemoLines, block);
    } else if (MemoEditorStatus == 2) {
      block = 0;
    }
  }
  GiveBackLineList(MemoLines);
  MemoShowOnly = false;
}
