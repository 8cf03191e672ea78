// The screen kernel: direct cell output, windows, boxes and the colour stack
// (windows.h), menus (menus.h), message dialogs, the progress window and the
// text helpers (dialogs.h), and the on-screen clock (clock.h).
//
// Start-up order: after the console layer and the runtime core, InitWindows,
// InitMenus, InitClock; InitDialogs later (after the forms and browse).
#pragma once
#include "screen/clock.h"
#include "screen/dialogs.h"
#include "screen/menus.h"
#include "screen/texthelp.h"
#include "screen/windows.h"
