// The Index command (next order) and the Limit command (filter on the key
// field of the current order).
#include "app/article.h"
#include "app/commands.h"
#include "app/engine.h"
#include "app/state.h"
#include "browse/browse.h"

// Both commands change which records of the current table are shown, through App.order,
// App.filter_value and the engine's filter. Stepping the order wraps from kOrderCount to 1 and
// drops the filter, whose text belonged to the old order's key field.
void IndexCommand() {
  App.order = App.order % kOrderCount + 1;
  App.filter_value.clear();
  Set_Filter_To(nullptr);
  SET_ORDER_TO(static_cast<uint8_t>(App.order));
  Set_DataDefinition_To(ViewColumns(App.order));
}

namespace {

void RemoveFilter() {
  Set_Filter_To(nullptr);
  App.filter_value.clear();
}

}  // namespace

void LimitCommand() {
  if (RecCount() == 0) {
    ShowEmpty();
    return;
  }
  CountedString<80> field;
  field.assign(App.filter_value);
  PushColors();
  SetColors(7, 0, 0, 7);
  ClearToEol(1, 25);
  SayGet(1, 25, LimitPrompt(App.order), &field, kGetString, LimitWidth(App.order), 1);
  PICTURE("@!");
  SetGetAutoClear();
  ReadGets();
  ClearToEol(1, 25);
  PopColors();

  // A text of blanks only becomes empty here and, like Esc or Ctrl-Q, removes the filter.
  std::string value = Upper(LTrim(RTrim(field.str())));
  if (ReadResult == kReadCtrlQ || ReadResult == kReadEscape || value.empty()) {
    RemoveFilter();
    return;
  }
  App.filter_value = value;
  ShowNoWait("Locating first record which matches filter...");
  Set_Filter_To(OrderFilter(App.order));
  GoTop();
  CloseDialog();
  // End of file right after GoTop means no record passes the filter, so it is lifted.
  if (dEOF()) {
    ShowPressAnyKey("No records contain the specified string...");
    Set_Filter_To(nullptr);
    GoTop();
  }
}
