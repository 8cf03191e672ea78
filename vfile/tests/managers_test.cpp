// The emulated expanded-memory manager and extended-memory driver
// (platform/ems.h, platform/xms.h) that virtual files run on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ems.h"
#include "platform/pc.h"
#include "platform/xms.h"

namespace {

// The steps share one manager, so the page counts build on each other: every later number depends
// on which handles are still held.
TEST(EmsManager, PagesHandlesAndThePageFrame) {
  // The size is in kilobytes and a page is 16 KB, so 160 / 16 gives the 10 pages checked below.
  pc::EmsConfigure(160);  // 10 pages
  ASSERT_TRUE(pc::EmsDeviceOpen());
  EXPECT_EQ(pc::EmsGetStatus(), pc::kEmsOk);
  uint16_t free_pages = 0, total = 0;
  ASSERT_EQ(pc::EmsGetPageCounts(&free_pages, &total), pc::kEmsOk);
  EXPECT_EQ(free_pages, 10);
  EXPECT_EQ(total, 10);
  uint8_t* frame = nullptr;
  ASSERT_EQ(pc::EmsGetPageFrame(&frame), pc::kEmsOk);
  uint16_t a = 0, b = 0;
  ASSERT_EQ(pc::EmsAllocatePages(3, &a), pc::kEmsOk);
  ASSERT_EQ(pc::EmsAllocatePages(1, &b), pc::kEmsOk);
  EXPECT_NE(a, b);
  // 3 pages for a and 1 for b leave 10 - 4 = 6.
  pc::EmsGetPageCounts(&free_pages, &total);
  EXPECT_EQ(free_pages, 6);
  // What is written through the frame stays with the page mapped there.
  ASSERT_EQ(pc::EmsMapPage(0, 2, a), pc::kEmsOk);
  // frame points at physical page 0, which now shows logical page 2 of a. Mapping another page
  // there hides this text without erasing it.
  std::strcpy(reinterpret_cast<char*>(frame), "page a2");
  ASSERT_EQ(pc::EmsMapPage(0, 0, b), pc::kEmsOk);
  EXPECT_EQ(frame[0], 0) << "a new page is zero";
  std::strcpy(reinterpret_cast<char*>(frame), "page b0");
  // The same logical page now appears in physical page 3, so its text is found three page sizes
  // further into the frame.
  ASSERT_EQ(pc::EmsMapPage(3, 2, a), pc::kEmsOk);
  EXPECT_STREQ(reinterpret_cast<char*>(frame + 3 * pc::kEmsPageSize), "page a2");
  ASSERT_EQ(pc::EmsMapPage(1, 0, b), pc::kEmsOk);
  EXPECT_STREQ(reinterpret_cast<char*>(frame + pc::kEmsPageSize), "page b0");
  // Refusals.
  EXPECT_EQ(pc::EmsMapPage(0, 3, a), pc::kEmsLogicalPageRange);
  // Handle a has logical pages 0 to 2 and the frame has physical pages 0 to 3, so 3 and 4 are each
  // the first number out of range.
  EXPECT_EQ(pc::EmsMapPage(4, 0, a), pc::kEmsPhysicalPageRange);
  EXPECT_EQ(pc::EmsMapPage(0, 0, 200), pc::kEmsInvalidHandle);
  uint16_t c = 0;
  // With 6 pages free of 10, a request for 7 could succeed later, while 11 exceeds the whole
  // memory. The two cases have different codes.
  EXPECT_EQ(pc::EmsAllocatePages(7, &c), pc::kEmsNotEnoughPages);
  EXPECT_EQ(pc::EmsAllocatePages(11, &c), pc::kEmsTooManyPages);
  // Giving a handle back returns its pages.
  EXPECT_EQ(pc::EmsDeallocatePages(a), pc::kEmsOk);
  EXPECT_EQ(pc::EmsDeallocatePages(a), pc::kEmsInvalidHandle);
  pc::EmsGetPageCounts(&free_pages, &total);
  // The 3 pages of a join the 6 that were free; b still holds the tenth.
  EXPECT_EQ(free_pages, 9);
  // A scripted fault, once.
  pc::EmsFailNext(0x44, 0x80);
  // The scripted code comes back from the next map call although b is valid. The identical call
  // after it succeeds, which shows the fault is used up.
  EXPECT_EQ(pc::EmsMapPage(0, 0, b), 0x80);
  EXPECT_EQ(pc::EmsMapPage(0, 0, b), pc::kEmsOk);
}

TEST(EmsManager, NotInstalled) {
  pc::EmsConfigure(0);
  EXPECT_FALSE(pc::EmsDeviceOpen());
  uint16_t f = 0, t = 0, h = 0;
  EXPECT_NE(pc::EmsGetStatus(), pc::kEmsOk);
  EXPECT_NE(pc::EmsGetPageCounts(&f, &t), pc::kEmsOk);
  EXPECT_NE(pc::EmsAllocatePages(1, &h), pc::kEmsOk);
  // The configuration outlives the test, so a manager is put back for whatever runs next in this
  // process.
  pc::EmsConfigure(2048);
  EXPECT_TRUE(pc::EmsDeviceOpen());
}

TEST(XmsDriver, BlocksAndMoves) {
  pc::XmsConfigure(64);
  ASSERT_TRUE(pc::XmsInstalled());
  uint16_t largest = 0, total = 0;
  EXPECT_EQ(pc::XmsQueryFree(&largest, &total), pc::kXmsOk);
  EXPECT_EQ(total, 64);
  uint16_t h = 0, g = 0;
  ASSERT_EQ(pc::XmsAllocate(16, &h), pc::kXmsOk);
  pc::XmsQueryFree(&largest, &total);
  EXPECT_EQ(total, 48);
  char out[32] = "extended memory", in[32] = {};
  pc::XmsMoveStruct m;
  // The length covers the whole 32-byte array, not just the text. Handle 0 stands for conventional
  // memory, whose offset comes from XmsConventional; with a block's handle the offset counts from
  // the start of the block.
  m.length = sizeof out;
  m.source_handle = 0;
  m.source_offset = pc::XmsConventional(out);
  m.dest_handle = h;
  m.dest_offset = 100;
  ASSERT_EQ(pc::XmsMove(&m), pc::kXmsOk);
  // The same request turned round: the length stays 32, and only the two ends change places.
  m.source_handle = h;
  m.source_offset = 100;
  m.dest_handle = 0;
  m.dest_offset = pc::XmsConventional(in);
  ASSERT_EQ(pc::XmsMove(&m), pc::kXmsOk);
  EXPECT_STREQ(in, "extended memory");
  // Refusals.
  m.source_offset = 16384 - 8;
  // The block is 16 KB, or 16384 bytes. The move starts inside it at 16376 but would end at 16408,
  // so the length is at fault; an offset of 20000 is already outside, so there the offset is.
  EXPECT_EQ(pc::XmsMove(&m), pc::kXmsInvalidLength);
  m.source_offset = 20000;
  EXPECT_EQ(pc::XmsMove(&m), pc::kXmsInvalidSourceOffset);
  // The bad offset is still set, so this also shows that the handle is checked before the offset.
  m.source_handle = 99;
  EXPECT_EQ(pc::XmsMove(&m), pc::kXmsInvalidSourceHandle);
  EXPECT_EQ(pc::XmsAllocate(49, &g), pc::kXmsNoMemory);
  EXPECT_EQ(pc::XmsFree(h), pc::kXmsOk);
  EXPECT_EQ(pc::XmsFree(h), pc::kXmsInvalidHandle);
  pc::XmsQueryFree(&largest, &total);
  EXPECT_EQ(total, 64);
  // All 64 KB are free again, so the refusal can come only from the scripted fault.
  pc::XmsFailNext(0x09, pc::kXmsNoHandle);
  EXPECT_EQ(pc::XmsAllocate(1, &g), pc::kXmsNoHandle);
}

TEST(XmsDriver, NotInstalled) {
  pc::XmsConfigure(0);
  EXPECT_FALSE(pc::XmsInstalled());
  uint16_t l = 0, t = 0, h = 0;
  EXPECT_EQ(pc::XmsQueryFree(&l, &t), pc::kXmsNotImplemented);
  EXPECT_EQ(pc::XmsAllocate(16, &h), pc::kXmsNotImplemented);
  pc::XmsConfigure(4096);
}

}  // namespace

namespace {

// The sizes come from PAGINOR_EMS_KB and PAGINOR_XMS_KB (present by default).
struct SettingCase {
  // Unset and empty are separate cases that must both give the defaults: 128 pages (2048 KB) of
  // expanded and 4096 KB of extended memory.
  const char* ems;  // nullptr = unset
  const char* xms;
  bool ems_present;
  uint16_t ems_pages;
  bool xms_present;
  uint16_t xms_kb;
};

TEST(MemoryManagerSettings, SizesAndPresenceFollowTheSettings) {
  const SettingCase cases[] = {
      {nullptr, nullptr, true, 128, true, 4096},
      {"0", "0", false, 0, false, 0},
      {"160", "48", true, 10, true, 48},
      {"", "", true, 128, true, 4096},
  };
  for (const SettingCase& c : cases) {
    SCOPED_TRACE(std::string(c.ems ? c.ems : "unset") + " / " + (c.xms ? c.xms : "unset"));
    if (c.ems)
      setenv("PAGINOR_EMS_KB", c.ems, 1);
    else
      unsetenv("PAGINOR_EMS_KB");
    if (c.xms)
      setenv("PAGINOR_XMS_KB", c.xms, 1);
    else
      unsetenv("PAGINOR_XMS_KB");
    // A size of -1 makes the manager take its size from the environment, so these calls must come
    // after the variables are set.
    pc::EmsConfigure(-1);
    pc::XmsConfigure(-1);
    EXPECT_EQ(pc::EmsDeviceOpen(), c.ems_present);
    EXPECT_EQ(pc::XmsInstalled(), c.xms_present);
    // Starting from zero lets the rows without a manager compare with 0 even if a refused query
    // leaves its outputs alone.
    uint16_t free_pages = 0, total = 0, largest = 0, free_kb = 0;
    pc::EmsGetPageCounts(&free_pages, &total);
    pc::XmsQueryFree(&largest, &free_kb);
    EXPECT_EQ(total, c.ems_pages);
    EXPECT_EQ(free_kb, c.xms_kb);
  }
  // Both variables and both managers go back to the defaults, or the last row's settings would
  // carry over into later tests.
  unsetenv("PAGINOR_EMS_KB");
  unsetenv("PAGINOR_XMS_KB");
  pc::EmsConfigure(-1);
  pc::XmsConfigure(-1);
}

}  // namespace
