// Services one subsystem offers another across the layers, as procedure
// pointers that the owner installs: the screen and form code reach the data
// engine, and the data engine the screen and form settings, only through
// these (neither includes the other's headers).
//
// Every pointer is nil until its owner installs it; a caller treats nil as
// stated on each.
#pragma once
#include <cstdint>
#include <string>

// Called after every record read (the table engine's GetDbfRecord and the
// index build); the screen's StartProgress installs it, StopProgress clears
// it. Nil: nothing is called.
extern void (*RecordReadProgress)();

// The Esc setting: true when Esc may interrupt Pack and Search. The forms
// install it (EnableEscape); nil counts as off.
extern bool (*EscapeEnabledHook)();

// The coordinate order: true when positions are given row first from 0. The
// screen kernel installs it (SetRowColOrder); nil counts as column first.
extern bool (*RowColOrderHook)();

// The memo editor link: lets the user edit memo `block` of the current
// record (the memo store's EditMemo, see memo/memo.h). The memo store
// installs it (InitMemo); the table engine's start-up clears it with the
// rest of the memo store's links. Nil: no memo store, memo fields cannot be
// edited.
extern void (*MemoEditLink)(const std::string& options, int32_t& block);

// The current work area's place, for the screen's progress window; the table
// engine installs it (InitTableEngine). Nil members: no table, alias "" and
// record numbers 0.
struct RecordPositionService {
  std::string (*Alias)() = nullptr;  // alias of the current work area, "" when none
  int32_t (*RecNo)() = nullptr;      // its current record number
  int32_t (*RecCount)() = nullptr;   // its number of records
};
extern RecordPositionService RecordPosition;
