// (backend being written)
#include "platform/internal.h"
namespace pc::detail {
bool ScreenActive() { return false; }
void StartCursesTerminal() {}
int PendingTermination() { return 0; }
void CheckTermination() {}
}
