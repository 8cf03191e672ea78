// The cataloger's file work on the test platform, for the kill tests of
// Clean (app/tests/clean_kill_test.cpp):
//
//   paginor_clean_child DIR clean        start-up, then Clean (the pack of the
//                                        article table), exit 0
//   paginor_clean_child DIR clean N      the same, but the N-th file-changing
//                                        call of Clean fails, and the process
//                                        ends at once at the error it raises
//                                        (exit 3), as if it were killed there
//   paginor_clean_child DIR add BYTES    start-up, then the disk holds only
//                                        BYTES more bytes, and one article
//                                        with a summary is added; an error
//                                        ends the program as the error screen
//                                        does (the exit chain runs), exit 3
//   paginor_clean_child DIR build N      the start-up, whose N-th file-changing
//                                        call fails, ending the process at
//                                        once at the error it raises (exit 3)
//   paginor_clean_child DIR lookups N    start-up, then what G and Esc do (a
//                                        catalog appended), an article of that
//                                        catalog added, three magazines added
//                                        and one of them removed as Z, Esc, D,
//                                        Y does (deletion mark and Pack); the
//                                        N-th file-changing call of it fails
//                                        and the process ends at once (exit
//                                        3); done, it ends at once as well,
//                                        its files not closed (exit 0): a kill
//                                        after the work
//   paginor_clean_child DIR adds N       start-up, then N times: a catalog
//                                        appended (G, Esc) and an article of
//                                        it added; then it ends at once, its
//                                        files not closed (exit 0); for kills
//                                        at random moments
//   paginor_clean_child DIR upgrade [N]  the start-up on a table of the
//                                        earlier layout, answered with Update
//                                        (the upgrade, then the index build);
//                                        with N its N-th file-changing call
//                                        fails, ending the process at once at
//                                        the error it raises (exit 3); run
//                                        to its end, it prints "started" and
//                                        the count of file-changing calls
//   paginor_clean_child DIR recover      only what the start-up does first
//                                        about an upgrade cut off, exit 0
//   paginor_clean_child DIR start        the start-up of the next run, then
//                                        what the program holds, on stdout:
//                                          orders N1 N2 N3 N4  (records met
//                                            walking each order end to end)
//                                          title|summary   (each live record,
//                                            in record order; summary lines
//                                            joined by \n)
//                                        exit 0; an error raised: exit 4
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/article.h"
#include "app/commands.h"
#include "app/lookups.h"
#include "index/index.h"
#include "memo/memo.h"
#include "platform/exitchain.h"
#include "platform/file_faults.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/pc.h"
#include "runtime/errors.h"
#include "runtime/text.h"

namespace {

int g_code = 3;
void EndNow() {
  std::fprintf(stderr, "error %u: %s\n", unsigned(ErrorNumber), ContextText.c_str());
  std::fflush(stdout);
  std::_Exit(g_code);
}
// As the error screen ends the program: through the exit chain, which
// closes every table and index.
void EndThroughExitChain() {
  std::fprintf(stderr, "error %u: %s\n", unsigned(ErrorNumber), ContextText.c_str());
  pc::SetHaltHook([](int) {
    std::fflush(stdout);
    std::_Exit(3);
  });
  pc::Halt(ErrorNumber);
}

std::string Summary(int32_t block) {
  if (block == 0) return "";
  MemoLineList list;
  if (!TakeLineList(list)) return "<no memory>";
  ReadMemo(list, block);
  std::string text;
  int n = list.count;
  if (n > 1 && LineAt(list, n).empty()) --n;  // the line after the last line end
  for (int i = 1; i <= n; ++i) text += (i > 1 ? "\\n" : "") + LineAt(list, i);
  GiveBackLineList(list);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::string mode = argv[2];
  pc::StartTestPlatform();
  if (pc::ChangeDir(argv[1]) != 0) return 2;
  g_code = mode == "start" ? 4 : 3;
  // Update for the question of the layout test; keys for the messages that
  // name damaged index files (the lookup tables' and the article table's) or
  // the one that ends the upgrade.
  if (mode == "upgrade") pc::PushKey('U', pc::ScanCodeOf('u'));
  for (int i = 0; i < 4; ++i) pc::PushKey(' ', pc::ScanCodeOf(' '));
  StartModules();
  ErrorScreenHook = EndNow;  // the runtime's start clears the hooks
  if (mode == "recover") {
    RecoverUpgrade();
    if (ErrorNumber != 0) EndNow();
    std::_Exit(0);
  }
  if (mode == "upgrade") pc::ResetFileFaults();  // counts from here
  if ((mode == "build" || mode == "upgrade") && argc > 3)
    pc::FailFileCall(std::atoi(argv[3]), kErrWriteFault, pc::kChangingFileCalls);
  OpenArticleFiles();
  if (mode == "build" || mode == "upgrade") {
    int64_t calls = pc::FileCallCount(pc::kChangingFileCalls);
    pc::ResetFileFaults();
    std::printf("started\n");
    if (mode == "upgrade") std::printf("%lld file-changing calls\n", static_cast<long long>(calls));
    std::fflush(stdout);
    std::_Exit(0);
  }
  if (ErrorNumber != 0) EndNow();
  if (mode == "add") {
    SelectAlias("PAGNOR");
    ErrorScreenHook = EndThroughExitChain;
    pc::SetDiskSpace(argc > 3 ? std::atoll(argv[3]) : 0);
    MemoLineList list;
    if (!TakeLineList(list)) EndNow();
    StoreLine(list, 1, "the summary of the added article, long enough to need a block of its own");
    StoreLine(list, 2, std::string(200, 's'));
    int32_t block = 0;
    WriteMemo(list, block);
    GiveBackLineList(list);
    ClearRecord();
    Article.magazine = "ADDED MAGAZINE";
    Article.date = "12-2026";
    Article.art_title = "ADDED ARTICLE";
    Article.art_cat = "ADDED";
    Article.article = block;
    Append();
    pc::SetDiskSpace(-1);
    std::printf("added\n");
  } else if (mode == "adds") {
    int n = argc > 3 ? std::atoi(argv[3]) : 1;
    for (int i = 1; i <= n; ++i) {
      SelectAlias("CATALOG");
      ClearRecord();
      Catalog.catalog_id = std::string(6 - std::to_string(100 + i).size(), ' ') + std::to_string(100 + i);
      Catalog.group = "SHELF K";
      Append();
      SelectAlias("PAGNOR");
      ClearRecord();
      Article.magazine = "ADDED MAGAZINE";
      Article.art_title = "ADDED ARTICLE";
      Article.catalog_id = "SHELF K             " + Catalog.catalog_id.str();
      Append();
    }
    std::printf("added\n");
    std::fflush(stdout);
    std::_Exit(0);
  } else if (mode == "lookups") {
    if (argc > 3) pc::FailFileCall(std::atoi(argv[3]), kErrWriteFault, pc::kChangingFileCalls);
    SelectAlias("CATALOG");
    ClearRecord();
    Catalog.catalog_id = "    42";
    Catalog.group = "SHELF K";
    Catalog.catlg_desc = "ADDED CATALOG";
    Append();
    SelectAlias("PAGNOR");
    ClearRecord();
    Article.magazine = "ADDED MAGAZINE";
    Article.art_title = "ADDED ARTICLE";
    Article.catalog_id = "SHELF K                 42";
    Append();
    SelectAlias("MAGAZINE");
    for (const char* name : {"ZETA", "ALPHA", "MU"}) {
      ClearRecord();
      Magazine.magazine = name;
      Append();
    }
    GO(2);
    DeleteRec();
    Pack();
    std::printf("added\n");
    std::fflush(stdout);
    std::_Exit(0);
  } else if (mode == "clean") {
    SelectAlias("PAGNOR");
    if (argc > 3) pc::FailFileCall(std::atoi(argv[3]), kErrWriteFault, pc::kChangingFileCalls);
    Pack();
    pc::ResetFileFaults();
    if (ErrorNumber != 0) EndNow();
    std::printf("packed\n");
  } else {
    std::printf("orders");
    for (uint8_t order = 1; order <= kOrderCount; ++order) {
      SET_ORDER_TO(order);
      int n = 0;
      for (GoTop(); !dEOF() && ErrorNumber == 0; SKIP(1)) ++n;
      if (ErrorNumber != 0) EndNow();
      std::printf(" %d", n);
    }
    std::printf("\n");
    SET_ORDER_TO(1);
    for (int32_t r = 1; r <= RecCount(); ++r) {
      GO(r);
      if (ErrorNumber != 0) EndNow();
      if (Article.deleted) continue;
      std::printf("%s|%s\n", TrimRight(Article.art_title.str()).c_str(), Summary(Article.article).c_str());
    }
  }
  std::fflush(stdout);
  // The program's own end: every work area and index closed by the exit chain.
  pc::SetHaltHook([](int) {
    std::fflush(stdout);
    std::_Exit(0);
  });
  pc::Halt(0);
}
