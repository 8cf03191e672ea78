// DOS-level services: handle table start-up, the timer-tick chain, the
// country, the runtime core start-up, and small file-name and text helpers.
#include "runtime/dos.h"

#include <cstdlib>

#include "platform/clock.h"
#include "platform/exitchain.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "runtime/dates.h"
#include "runtime/errors.h"

uint16_t CountryCode = 0;
char DecimalChar = '.';
char ThousandsChar = ',';

namespace {

// ---- Timer-tick chain ---------------------------------------------------------
// Invariants:
//  1. Slot 1 holds the tick handler found by InitRuntimeCore, handle 1.
//  2. Occupied slots (proc != nullptr) are contiguous from slot 1.
//  3. The last occupied slot's procedure is the installed tick handler
//     (pc::SetTickHandler), except before InitRuntimeCore has run.
//  4. A slot's handle is one more than the previous slot's handle at the time
//     it was added and moves with its procedure (RemoveISRVector).
struct TickSlot {
  ISRProc proc = nullptr;
  uint8_t handle = 0;
};
constexpr int kTickSlots = 10;
TickSlot tick_slots[kTickSlots + 1];  // 1..10; [0] unused

void ClearTickTable() {
  for (TickSlot& s : tick_slots) s = TickSlot{};
}

// Stands in slot 1 when no tick handler was installed at start-up, so that
// the first procedure of the chain always has one to call.
void NoTickHandler() {}

// Slot 1 := the tick handler installed now, handle 1.
void TakeOriginalTickHandler() {
  ClearTickTable();
  ISRProc original = pc::GetTickHandler();
  tick_slots[1].proc = original != nullptr ? original : NoTickHandler;
  tick_slots[1].handle = 1;
}

// Slot 2..10 holding the handle, or 0.
int FindHandleSlot(uint8_t handle) {
  for (int i = 2; i <= kTickSlots; ++i)
    if (tick_slots[i].proc != nullptr && tick_slots[i].handle == handle) return i;
  return 0;
}

// Exit handler of the runtime core: gives the tick back to the handler found
// at start-up.
void RuntimeCoreExit() {
  if (tick_slots[1].proc != nullptr) pc::SetTickHandler(tick_slots[1].proc);
}

// Header placed before each DOS block: its whole size in the heap budget.
// 16 bytes, one paragraph, so the block itself stays paragraph-aligned.
struct alignas(16) DosBlockHeader {
  size_t bytes;
};
static_assert(sizeof(DosBlockHeader) == 16);

// Position of the extension's '.' in the last path component (after '\', '/' or
// ':'), or npos when the name has none.
size_t ExtensionDot(const std::string& name) {
  const size_t sep = name.find_last_of("\\/:");
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return std::string::npos;
  if (sep != std::string::npos && dot < sep) return std::string::npos;
  return dot;
}

}  // namespace

// ---- File handles -------------------------------------------------------------

void InitFileHandles() {
  // The block stands for the enlarged handle table. As on DOS 3.30 and later
  // it goes straight back and the handle count is raised instead; a Linux
  // process may already hold far more than 255 descriptors (the soft limit is
  // 1024 or more), so the count stays as it is. Without the block nothing is
  // done and nothing is reported.
  void* block = AllocateDosBlock(255);
  if (block == nullptr) return;
  FreeDosBlock(block);
}

// ---- Timer-tick chain ---------------------------------------------------------

uint8_t AddISRVector(ISRProc p) {
  if (tick_slots[1].proc == nullptr) TakeOriginalTickHandler();
  int slot = 0;
  for (int i = 2; i <= kTickSlots; ++i) {
    if (tick_slots[i].proc == nullptr) {
      slot = i;
      break;
    }
  }
  if (slot == 0) {
    RaiseError(kErrBeyondRange, "Vector table full [AddISRVector]");
    return 0;
  }
  if (p == nullptr) {  // an empty slot is a nil procedure: keep the chain whole
    RaiseError(kErrInvalidParameter, "NIL procedure [AddISRVector]");
    return 0;
  }
  tick_slots[slot].proc = p;
  tick_slots[slot].handle = static_cast<uint8_t>(tick_slots[slot - 1].handle + 1);
  pc::SetTickHandler(p);
  return tick_slots[slot].handle;
}

ISRProc ChainISRAddress(uint8_t handle) {
  const int slot = FindHandleSlot(handle);
  if (slot == 0) {
    RaiseError(kErrBeyondRange, "Handle not found [ChainISRAddress]");
    return nullptr;
  }
  return tick_slots[slot - 1].proc;
}

void RemoveISRVector(uint8_t handle) {
  const int slot = FindHandleSlot(handle);
  if (slot == 0) {
    RaiseError(kErrBeyondRange, "Handle not found [RemoveISRVector]");
    return;
  }
  if (slot == kTickSlots || tick_slots[slot + 1].proc == nullptr) {
    pc::SetTickHandler(tick_slots[slot - 1].proc);
    tick_slots[slot] = TickSlot{};
    return;
  }
  // Later slots move down with their handles; the installed handler stays.
  for (int i = slot; i < kTickSlots; ++i) tick_slots[i] = tick_slots[i + 1];
  tick_slots[kTickSlots] = TickSlot{};
}

// ---- Country ------------------------------------------------------------------

void ReadCountry() {
  int country = pc::DosCountryCode();
  if (country < 0) country = 0;
  if (const char* env = std::getenv("COUNTRY")) {
    std::string s = std::string("COUNTRY=") + env;
    std::string packed;
    for (char c : s)
      if (c != ' ') packed += c;
    std::string digits = packed.substr(8, 3);
    size_t first = 0;
    while (first < digits.size() && (digits[first] == ' ' || digits[first] == '0')) ++first;
    digits.erase(0, first);
    while (!digits.empty() && digits.back() == ' ') digits.pop_back();
    // An empty value, or one that is no number, leaves the DOS country code
    // in force; zeros alone ("000") read as country 0.
    bool numeric = packed.size() > 8;
    for (char c : digits)
      if (c < '0' || c > '9') numeric = false;
    if (numeric) country = digits.empty() ? 0 : std::atoi(digits.c_str());
  }
  CountryCode = static_cast<uint16_t>(country);
  switch (CountryCode) {
    case 33: DateFormat = 4; break;
    case 34: DateFormat = 6; break;
    case 39: DateFormat = 3; break;
    case 44: DateFormat = 2; break;
    case 49: DateFormat = 5; break;
    default: DateFormat = 0; break;
  }
  if (DateFormat >= 3) {
    DecimalChar = ',';
    ThousandsChar = '.';
  } else {
    DecimalChar = '.';
    ThousandsChar = ',';
  }
}

// ---- Runtime core -------------------------------------------------------------

void InitRuntimeCore() {
  ErrorNumber = 0;
  ContextText.clear();
  ErrorScreenOn = true;
  PauseOnError = false;
  ErrorScreenHook = nullptr;
  HelpProc = nullptr;
  HelpOn = false;
  HelpKeys[0] = 187;
  HelpKeys[1] = 212;
  HelpKeys[2] = 222;
  IdleProc = nullptr;
  ExtendedKeyPending = false;
  InputContext = 0;
  TakeOriginalTickHandler();
  pc::AddExitHandler(RuntimeCoreExit);
  ReadCountry();
}

// ---- File-name and text helpers -------------------------------------------------

std::string DefaultExtension(const std::string& name, const std::string& ext) {
  std::string result = ExtensionDot(name) == std::string::npos ? name + "." + ext : name;
  if (result.size() > 79) result.resize(79);
  return result;
}

std::string ForceExtension(const std::string& name, const std::string& ext) {
  std::string result = StripExtension(name) + "." + ext;
  if (result.size() > 79) result.resize(79);
  return result;
}

std::string StripExtension(const std::string& name) {
  const size_t dot = ExtensionDot(name);
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string CenturyDigits() {
  std::string year = std::to_string(pc::GetDate().year);
  if (year.size() < 4) year.insert(0, 4 - year.size(), '0');
  return year.substr(0, 2);
}

// ---- DOS memory blocks ----------------------------------------------------------

void* AllocateDosBlock(uint32_t size) {
  const size_t paragraphs = (static_cast<size_t>(size) + 15) / 16;
  const size_t bytes = sizeof(DosBlockHeader) + paragraphs * 16;
  if (pc::MaxAvail() < static_cast<int64_t>(bytes)) return nullptr;
  void* raw = pc::HeapAlloc(bytes);
  if (raw == nullptr) return nullptr;
  auto* header = static_cast<DosBlockHeader*>(raw);
  header->bytes = bytes;
  return header + 1;
}

void FreeDosBlock(void* block) {
  if (block == nullptr) return;
  DosBlockHeader* header = static_cast<DosBlockHeader*>(block) - 1;
  pc::HeapFree(header, header->bytes);
}
