// Browse columns of the article work area, chosen by the current order.
#include "app/commands.h"
#include "app/engine.h"
#include "app/state.h"

#if PAGINOR_HAVE_BROWSE
#include "browse/browse.h"
#endif

void InstallBrowseColumns() {
#if PAGINOR_HAVE_BROWSE
#endif
}
