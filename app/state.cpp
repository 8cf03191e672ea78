// The cataloger's application state.
#include "app/state.h"

AppState App;

void ResetAppState() { App = AppState(); }
