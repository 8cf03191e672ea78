// The cataloger's application state, kept for the whole run.
//
// Invariants:
//   1. order is 1..4 and names the controlling index of the article work area
//      (changed only by the Index command, and for a while by reports and
//      collections, which restore it).
//   2. filter_value has no leading or trailing blanks and is upper case; a
//      filter is installed only while it is not empty (it may be non-empty
//      with no filter installed after a Limit that matched nothing).
#pragma once
#include <string>

struct AppState {
  int order = 1;             // current order 1..4
  std::string filter_value;  // text of the Limit command (<= 255 characters)
  std::string search_text;   // text of Search and QkSearch (<= 255 characters)
  bool status_blank = true;  // the next StatusLine first blanks row 1
};

extern AppState App;

// Back to the start state: order 1, empty texts, status-line flag set.
void ResetAppState();
