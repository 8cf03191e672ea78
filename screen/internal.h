// Helpers shared by the screen kernel's modules (not part of its interface).
#pragma once
#include <cstdint>
#include <string>

namespace screen_internal {

// One pause of a keyboard-waiting loop that found no key: brings the
// terminal up to date and waits briefly for input on the real terminal (the
// test terminal advances its clock on each poll by itself).
void IdleWait();

// Reads one key as the menus, dialogs and helpers need it: the character, or
// for an extended key 0 with its scan code in *scan (else *scan = 0).
uint8_t ReadKeyPair(uint8_t* scan);

// Progress window settings and state back to their start values (the saved
// area is emptied without restoring).
void ResetProgress();
// StartProgress for a work area with this alias, current record and count.
void StartProgressFor(const std::string& alias, int32_t record, int32_t total);
// The record-read hook for a read of record in the area with this alias.
void ProgressRecordRead(const std::string& alias, int32_t record);

}  // namespace screen_internal
