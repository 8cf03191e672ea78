// Print in the lookup maintenance: the listings of the magazine, category
// and catalog tables through their report forms, with the lookup modules'
// own output chooser and file-name checks.
#include "app/engine.h"
#include "app/lookups.h"
#include "app/reports.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "report/report.h"

namespace {

// The tone of a refused file name.
void RefusalTone() {
  pc::Sound(440);
  pc::Delay(20);
  pc::NoSound();
}

// The file-name check with the module's message; an empty name passes.
bool NameRefused() {
  std::string name = RTrim(*GetBuffer);
  if (name.empty() || ReportFileAllowed(name)) return false;
  RefusalTone();
  GetValidOK = false;
  return true;
}

void ValidMagazineFile() {
  if (NameRefused()) ShowPressAnyKey("Invalid filename.");
}
void ValidCategoryFile() {
  if (NameRefused()) ShowPressAnyKey("Invalid filename.... ");
}
void ValidCatalogFile() {
  if (NameRefused()) MessageBox("Invalid filename.;Press any key... CENTERTEXT", "");
}

// The output chooser of the lookup modules: the colours as they are, a
// narrower box with frame 2.
std::string LookupOutputTo(GetProc valid) {
  PushMenu();
  WindowSave save;
  SaveArea(50, 10, 79, 15, save);
  DrawBox(50, 10, 61, 14, 2, "Output to:");
  SayAt(52, 11, "Screen");
  SayAt(52, 12, "Printer");
  SayAt(52, 13, "File");
  ReadMenu(51, 11, 60, 13, 0, 7);
  std::string destination = DestinationOf(MenuChoiceText, valid);
  RestoreArea(save);
  PopMenu();
  return destination;
}

struct Listing {
  uint8_t* area;      // the module's work area
  const char* form;   // report form, as ReportForm is given it
  const char* file;   // its file name
  void (*missing)();  // the not-found message
  GetProc valid;      // file-name check
};

void PrintListing(const Listing& l) {
  ClockOff();
  uint8_t caller = SelectedArea();
  Select(*l.area);
  if (RecCount() == 0) {
    ShowPressAnyKey("Database is empty....");
  } else if (!FileExists(l.file)) {
    l.missing();
  } else if (FormUsable(l.file)) {
    std::string destination = LookupOutputTo(l.valid);
    if (!destination.empty()) {
      bool screen = destination == "TO SCREEN";
      if (screen)
        PushWindow(1, 1, 80, 25);
      else
        StartProgress();
      int32_t record = RecNo();
      GoTop();
      ReportForm(std::string(l.form) + " " + destination);
      GO(record);
      if (screen)
        PopWindow();
      else
        StopProgress();
    }
  }
  Select(caller);
  ClockOn();
}

}  // namespace

void MagazineReport() {
  PrintListing({&MagazineArea, "MAGAZINE", "MAGAZINE.RPT",
                [] { ShowPressAnyKey("Report form MAGAZINE.RPT not found."); }, ValidMagazineFile});
}

void CategoryReport() {
  PrintListing({&CategoryArea, "CATEGORY", "CATEGORY.RPT",
                [] { ShowPressAnyKey("Report form CATEGORY.RPT not found."); }, ValidCategoryFile});
}

void CatalogReport() {
  PrintListing({&CatalogArea, "CATALOG", "CATALOG.RPT",
                [] { MessageBox("Report form CATALOG.RPT not found.;Press any key... CENTERTEXT", ""); },
                ValidCatalogFile});
}
