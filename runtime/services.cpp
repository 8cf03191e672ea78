/*
 * Gives each cross-layer hook its one definition, null before any start-up code runs.
 */
#include "runtime/services.h"

void (*RecordReadProgress)() = nullptr;
bool (*EscapeEnabledHook)() = nullptr;
bool (*RowColOrderHook)() = nullptr;
RecordPositionService RecordPosition;
void (*MemoEditLink)(const std::string& options, int32_t& block) = nullptr;
