// Shared fixture of the virtual-file tests: a fresh test platform, the table
// engine and the virtual-file manager started with the memory managers sized
// by the test, a scratch directory as the current directory, the halt
// catcher, and a 20-byte record type.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/ems.h"
#include "platform/heap.h"
#include "platform/pc.h"
#include "platform/xms.h"
#include "runtime/errors.h"
#include "table/hooks.h"
#include "table/table.h"
#include "testing/engines.h"
#include "testing/scratch.h"
#include "vfile/vfile.h"

struct VRec {
  uint8_t deleted;  // 1 = deleted
  char name[19];
};
static_assert(sizeof(VRec) == 20);

class VFileTest : public ::testing::Test {
 protected:
  VRec rec_{};
  std::unique_ptr<testing_support::ScratchDir> scratch_;

  // Managers of these sizes (KB, 0 = not installed), then the engine.
  void Start(long ems_kb = 2048, long xms_kb = 4096) {
    // The managers are configured before the virtual files find them.
    testing_support::StartEngines(testing_support::kTables);
    testing_support::CatchHalts();
    pc::SetHeapBudget(int64_t(64) << 20);
    pc::EmsConfigure(ems_kb);
    pc::XmsConfigure(xms_kb);
    InitVirtualFiles();
  }
  void SetUp() override {
    scratch_ = std::make_unique<testing_support::ScratchDir>("vfile_test");
    Start();
  }
  void TearDown() override {
    ErrorScreenOn = false;
    CloseAllWorkAreas();
    EndStorage();
    pc::SetHeapBudget(int64_t(64) << 20);
    testing_support::ReleaseHalts();
    scratch_.reset();
  }

  void Put(const std::string& name) {
    std::memset(&rec_, 0, sizeof rec_);
    std::strncpy(rec_.name, name.c_str(), sizeof rec_.name - 1);
  }
  void Add(const std::string& name) {
    Put(name);
    Append();
    ASSERT_EQ(ErrorNumber, 0) << ContextText;
  }
  std::string Name() const { return std::string(rec_.name); }

  // Names of all records from the top, as SKIP walks them.
  std::vector<std::string> Walk() {
    std::vector<std::string> out;
    GoTop();
    while (!dEOF()) {
      out.push_back(Name());
      SKIP(1);
      if (out.size() > 100000) break;
    }
    return out;
  }

  // Sends the handler a request directly (for codes the table engine does
  // not issue).
  static void Request(uint8_t op, int32_t record = 0) {
    TableDescriptor* d = CurrentTable();
    d->vf_operation = op;
    d->vf_record = record;
    VirtualFileHandler(*d);
  }
};
