// The Reports command: report type, order, destination and the report.
#include "app/reports.h"

#include "app/article.h"
#include "app/commands.h"
#include "app/engine.h"
#include "app/state.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "report/report.h"

namespace {

struct ReportType {
  const char* entry;
  const char* form;  // form name as ReportForm is given it
  int order;         // 0: the current order
  const char* heading;
  bool contents;  // the table of contents, with its group routines
};

// The menu position is the index into this table: row 11 + i shows entry i, and MenuChoiceNo 1 to
// 5 becomes index 0 to 4. Adding or removing a type also means changing the loop bound of 5 and
// the box height in ChooseType.
constexpr ReportType kTypes[] = {
    {"Table of Contents", "PAGNOR1", 1, "Paginor Table of Contents ", true},
    {"Summary by Article", "PAGNOR2", 2, "Paginor Summary by Article ", false},
    {"Summary by CATEGORY", "PAGNOR2", 3, "Paginor Summary by Category ", false},
    {"Summary by MAGAZINE", "PAGNOR2", 1, "Paginor Summary by Magazine ", false},
    {"Detail by Magazine", "PAGNOR", 0, "Paginor Detail Listing ", false},
};

// Table-of-contents state.
int g_group_counter = 1;
// The magazine and issue last given a heading; a heading is written when the current article
// differs from them.
std::string g_magazine, g_issue;

// The Report Type menu; the chosen type (0..4) or -1 after Esc. Sets the
// type's order.
int ChooseType() {
  PushMenu();
  WindowSave save;
  SaveArea(30, 10, 58, 17, save);
  PushColors();
  if (IsColorScreen()) SetColors(0, 3, 7, 1);
  DrawBox(30, 10, 56, 16, 130, " Report Type ");
  for (int i = 0; i < 5; ++i) SayAt(32, 11 + i, kTypes[i].entry);
  ReadMenu(31, 11, 55, 15, 0, 7);
  int choice = MenuChoiceNo - 1;
  // The order changes here, before the destination is known, so the caller must have saved the old
  // one. Entry 4 has order 0 and keeps the order in force.
  if (choice >= 0 && kTypes[choice].order != 0) SET_ORDER_TO(static_cast<uint8_t>(kTypes[choice].order));
  PopColors();
  RestoreArea(save);
  PopMenu();
  return choice;
}

}  // namespace

void ResetContentsHeadings() {
  g_group_counter = 1;
  g_magazine.clear();
  g_issue.clear();
}

// An empty text means no heading for this article. For magazines A, A, B the results are "1> A",
// empty, then 103 hyphens, a semicolon and "2> B"; the counter advances just on a change.
void MagazineHeading(std::string& text) {
  std::string magazine = Article.magazine.str();
  text.clear();
  if (magazine == g_magazine) return;
  std::string number = LTrim(IntToStr(g_group_counter, 3));
  if (g_group_counter == 1)
    text = number + "> " + magazine;
  else
    text = Replicate('-', 103) + ";" + number + "> " + magazine;
  g_magazine = magazine;
  ++g_group_counter;
}

void IssueHeading(std::string& text) {
  std::string issue = Article.date.str();
  text.clear();
  if (issue == g_issue) return;
  text = "; *  Issue: " + issue;
  g_issue = issue;
}

bool FormUsable(const std::string& form) {
  const std::string file = form.find('.') == std::string::npos ? form + ".RPT" : form;
  if (!FileExists(file) || ReportFormFault(form).empty()) return true;
  ShowPressAnyKey("Report form " + file + " is damaged;and cannot be used.");
  return false;
}

bool ReportFileAllowed(const std::string& name) {
  if (!ValidFileName(name)) return false;
  // The file the report would be written to.
  const std::string target = Upper(name.find('.') == std::string::npos ? (name + ".TXT").substr(0, 12) : name);
  const size_t slash = target.rfind('/');
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  // The search listing and its table, which the program makes itself.
  if (base == "TEMPTXT.TXT" || base == "TEMPR2.DBF") return false;
  if (!FileExists(target)) return true;
  // The files the program keeps: tables, memo files, indexes, report forms,
  // the help file, the lock file of earlier versions, damaged indexes set
  // aside, backups and the import journal (and its work name).
  static const char* const kKept[] = {"DBF", "DBT", "IND", "RPT", "HLP", "LCK", "BAD", "BAK", "JNL", "JN$"};
  const size_t dot = base.rfind('.');
  const std::string ext = dot == std::string::npos ? "" : base.substr(dot + 1);
  for (const char* kept : kKept)
    if (ext == kept) return false;
  return true;
}

void ValidReportFile() {
  // The field is padded with blanks to 12 characters, so it is trimmed before the check.
  std::string name = RTrim(*GetBuffer);
  if (name.empty() || ReportFileAllowed(name)) return;
  pc::Sound(440);
  pc::Delay(20);
  pc::NoSound();
  ShowPressAnyKey("Invalid filename....");
  GetValidOK = false;
}

// The file-name prompt of the output choosers; "TO FILE name" or "".
namespace {

std::string AskReportFile(FileCheck valid) {
  CountedString<12> name;
  name.assign(std::string(12, ' '));
  SayGet(50, 15, "Filename: ", &name, kGetString, 12, 0);
  PICTURE("@!");
  SetGetValid(valid);
  ReadGets();
  std::string typed = RTrim(name.str());
  if (ReadResult == kReadCtrlQ || ReadResult == kReadEscape || typed.empty()) return "";
  // "LISTING" becomes "LISTING.TXT"; the cut keeps the result within the 12 characters of the
  // field.
  if (typed.find('.') == std::string::npos) typed = (typed + ".TXT").substr(0, 12);
  // Column 60 is where the field starts: column 50 plus the 10 characters of "Filename: ". The
  // completed name overwrites the typed one.
  SayAt(60, 15, typed);
  return "TO FILE " + typed;
}

}  // namespace

// The comparison is exact, so the choice must arrive in capitals. An empty result tells
// ReportsCommand to give up.
std::string DestinationOf(const std::string& choice, FileCheck valid) {
  if (choice == "SCREEN") return "TO SCREEN";
  if (choice == "PRINTER") return "TO PRINT";
  if (choice == "FILE") return AskReportFile(valid);
  return "";
}

std::string OutputTo() {
  PushMenu();
  WindowSave save;
  // Larger than the box because the file-name prompt lies below it on row 15 and reaches column
  // 71. DestinationOf therefore has to run before RestoreArea.
  SaveArea(50, 10, 79, 15, save);
  PushColors();
  if (IsColorScreen()) SetColors(0, 3, 7, 1);
  DrawBox(50, 10, 66, 14, 130, " Output to: ");
  SayAt(52, 11, "Screen");
  SayAt(52, 12, "Printer");
  SayAt(52, 13, "File");
  ReadMenu(51, 11, 65, 13, 0, 7);
  std::string destination = DestinationOf(MenuChoiceText, ValidReportFile);
  PopColors();
  RestoreArea(save);
  PopMenu();
  return destination;
}

void ReportsCommand() {
  ResetContentsHeadings();
  if (RecCount() == 0) {
    ShowEmpty();
    return;
  }
  ShowPressAnyKey(
      "Reports require 132 columns on the printer.;If your printer is 80 columns, please set;it "
      "to print in COMPRESSED mode...");
  if (!FileExists("PAGNOR.RPT") && !FileExists("PAGNOR1.RPT") && !FileExists("PAGNOR2.RPT")) {
    ShowPressAnyKey("Report file missing...");
    return;
  }
  ClockOff();
  uint8_t order = CurrentOrder();
  // The article on the card now is the one shown again after the report.
  int32_t record = RecNo();
  int type = ChooseType();
  if (type >= 0 && !FormUsable(kTypes[type].form)) {
    SET_ORDER_TO(order);
    GO(record);
    ClockOn();
    return;
  }
  GoTop();
  std::string destination = OutputTo();
  if (destination.empty()) {
    SET_ORDER_TO(order);
    ClockOn();
    return;
  }
  bool screen = destination == "TO SCREEN";
  if (screen)
    PushWindow(1, 1, 80, 25);
  else
    StartProgress();
  GoTop();
  SetReportGroupProc(nullptr);
  SetReportSubGroupProc(nullptr);
  if (type >= 0) {
    const ReportType& t = kTypes[type];
    if (t.contents) {
      SetReportGroupProc(MagazineHeading);
      SetReportSubGroupProc(IssueHeading);
    }
    ReportForm(std::string(t.form) + " " + destination + "{PRECODE= \"<15>\"} HEADING = \"" + t.heading + "\"");
    // The heading routines read the article record: they must not stay
    // installed for the listings of the lookup tables.
    SetReportGroupProc(nullptr);
    SetReportSubGroupProc(nullptr);
  }
  GO(record);
  if (screen)
    PopWindow();
  else
    StopProgress();
  SET_ORDER_TO(order);
  ClockOn();
}
