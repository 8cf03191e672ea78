// report_catalog_bench DIR [REPEATS [NAME]]: "Summary by Article" (PAGNOR2 in title
// order) and "Detail by Magazine" (PAGNOR in magazine order) of the catalog
// in DIR (its table, memo file and four indexes, as the cataloger opens
// them) written to OUT2.TXT and OUT.TXT there; prints the median seconds of
// each, and of the processor time they took (only the report whose name
// begins with NAME, when given). The report engine alone,
// without the terminal.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/article.h"
#include "index/index.h"
#include "memo/memo.h"
#include "platform/pc.h"
#include "platform/terminal.h"
#include "report/report.h"
#include "runtime/dos.h"
#include "runtime/errors.h"
#include "screen/dialogs.h"
#include "screen/menus.h"
#include "screen/windows.h"
#include "table/table.h"

namespace {

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: report_catalog_bench DIR [REPEATS [NAME]]\n");
    return 2;
  }
  int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const std::string only = argc > 3 ? argv[3] : "";
  std::filesystem::current_path(argv[1]);
  pc::StartTestPlatform();
  pc::SetIdleAdvanceMs(0);
  pc::SetIdleLimit(1L << 40);  // the pause test polls the keyboard double
  InitRuntimeCore();
  ErrorScreenOn = false;
  InitWindows();
  InitMenus();
  InitDialogs();
  InitTableEngine();
  InitIndexEngine();
  DeclareOrderKeyFields();
  InitMemo();
  InitPrinterOutput();
  Select(0);
  USE("PAGNOR", &Article, sizeof Article);
  Set_Index_To("PAGNOR.IND", 1, MagazineIssueKey);
  Set_Index_To("PAGNOR1", 2, TitleKey);
  Set_Index_To("PAGNOR2", 3, CategoryTitleKey);
  Set_Index_To("PAGNOR3", 4, CatalogKey);
  if (ErrorNumber != 0) {
    std::fprintf(stderr, "cannot open the catalog: %u\n", ErrorNumber);
    return 1;
  }
  struct Run {
    const char* name;
    const char* form;
    uint8_t order;
    const char* file;
    const char* heading;
  };
  const Run runs[] = {{"Summary by Article", "PAGNOR2", 2, "OUT2.TXT", "Paginor Summary by Article "},
                      {"Detail by Magazine", "PAGNOR", 1, "OUT.TXT", "Paginor Detail Listing "}};
  for (const Run& r : runs) {
    if (std::string(r.name).compare(0, only.size(), only) != 0) continue;
    std::vector<double> times, cpu;
    for (int i = 0; i < repeats; ++i) {
      SET_ORDER_TO(r.order);
      GoTop();
      double t = Now();
      std::clock_t c = std::clock();
      ReportForm(std::string(r.form) + " TO FILE " + r.file + "{PRECODE= \"<15>\"} HEADING = \"" + r.heading + "\"");
      times.push_back(Now() - t);
      cpu.push_back(double(std::clock() - c) / CLOCKS_PER_SEC);
      if (ErrorNumber != 0) {
        std::fprintf(stderr, "%s: error %u\n", r.name, ErrorNumber);
        return 1;
      }
    }
    std::sort(times.begin(), times.end());
    std::sort(cpu.begin(), cpu.end());
    std::printf("%s: %.3f s, processor %.3f s (medians of %d; least %.3f s, %.3f s)\n", r.name,
                times[times.size() / 2], cpu[cpu.size() / 2], repeats, times[0], cpu[0]);
  }
  CloseAllWorkAreas();
  CloseAllIndexes();
  return 0;
}
