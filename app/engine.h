// The engine interfaces the cataloger works through, and the two ways it
// uses MessageBox besides asking (no wait, press any key).
#pragma once
#include <string>

#include "form/form.h"
#include "index/index.h"
#include "memo/memo.h"
#include "screen/screen.h"
#include "table/table.h"

// Shows text in no-wait mode: the box stays until CloseDialog.
inline void ShowNoWait(const std::string& text) { MessageBox(text, std::string(1, '\0')); }
// Shows text in press-any-key mode and waits for a key.
inline void ShowPressAnyKey(const std::string& text) { MessageBox(text, std::string(1, '\3')); }
