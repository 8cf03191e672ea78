// What the fuzz targets share: a scratch directory of their own as the
// current directory, the engine started on the test platform with the error
// screen off, and the input written out as files.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Once per process: a fresh scratch directory becomes the current directory.
void EnterScratchDirectory();
// Starts the test platform, the table and index engines and the memo store;
// the error screen is off, so every raised error only sets ErrorNumber.
void StartEngine();
// The same with the runtime core and the screen modules (windows, menus,
// clock, dialogs) started first, as the program starts them; for targets
// whose code writes to the screen.
void StartEngineWithScreen();
// Writes bytes as file name in the current directory (replacing it).
void WriteFile(const std::string& name, const uint8_t* data, size_t size);
// Removes every file of the scratch directory.
void ClearScratch();

}  // namespace fuzz
