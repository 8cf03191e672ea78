// The batch platform of runs without a screen: console text stays in the
// cell buffer, and a wait for a key ends the run with exit code 1.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/pc.h"
#include "platform/video.h"

namespace {

TEST(BatchPlatform, AKeyWaitEndsTheRunWithOneLineAndExitCode1) {
  EXPECT_EXIT(
      {
        pc::StartBatchPlatform();
        pc::ReadKey();
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "^paginor: a key was asked for in a run without a screen\n$");
}

TEST(BatchPlatform, ConsoleTextGoesToTheCellBufferNotToStdout) {
  EXPECT_EXIT(
      {
        pc::StartBatchPlatform();
        ::testing::internal::CaptureStdout();
        pc::WriteLn("Creating CATEGORY.DBF...");
        std::string out = ::testing::internal::GetCapturedStdout();
        std::string row;
        for (int c = 0; c < 24; ++c) row += static_cast<char>(pc::VideoCells()[c].ch);
        // The verdict goes to stderr, which the death test reads.
        std::fprintf(stderr, "row 1: %s; stdout: [%s]\n", row.c_str(), out.c_str());
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "^row 1: Creating CATEGORY.DBF...; stdout: \\[\\]\n$");
}

}  // namespace
