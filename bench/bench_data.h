// The vocabulary of the benchmarks' generated articles: magazine names and
// the words of titles, categories, quick keys and summaries.
#pragma once

namespace bench {

// Supplies the catalog benchmark's row generator with two fixed pools, each paired with a count
// that bounds its random picks; since the generator's seed is fixed, reordering or resizing a pool
// changes the generated data and makes timings incomparable.
inline const char* const kMagazines[] = {"BYTE",
                                         "PC MAGAZINE",
                                         "DR. DOBB'S JOURNAL",
                                         "COMPUTE!",
                                         "INFOWORLD",
                                         "PC WORLD",
                                         "CREATIVE COMPUTING",
                                         "80 MICRO",
                                         "KILOBAUD",
                                         "DATAMATION",
                                         "PC TECH JOURNAL",
                                         "SOFTALK",
                                         "COMPUTER LANGUAGE",
                                         "UNIX REVIEW",
                                         "MACWORLD",
                                         "A+"};
// Total bytes over the bytes of one pointer, so the 16 names give 16 and the modulo picks 0 to 15.
constexpr int kMagazineCount = int(sizeof kMagazines / sizeof *kMagazines);

// No entry may contain the benchmark's absent word ZQXJ, or its zero-hit checks fail. Entries over
// 20 characters would be cut in the category and quick key columns.
inline const char* const kWords[] = {
    "MEMORY",   "DISK",      "PRINTER", "MODEM",     "GRAPHICS", "SPREADSHEET", "DATABASE", "COMPILER",  "NETWORK",
    "KEYBOARD", "MONITOR",   "PASCAL",  "ASSEMBLER", "BASIC",    "REVIEW",      "TUTORIAL", "UTILITY",   "HARDWARE",
    "SOFTWARE", "INTERFACE", "PROGRAM", "VIDEO",     "SOUND",    "GAMES",       "BUSINESS", "EDUCATION", "HOME",
    "LASER",    "MOUSE",     "WINDOWS", "DOS",       "UNIX",     "CHIP",        "BOARD",    "CABLE"};
// Follows the list by itself: 35 entries now, so indexes run 0 to 34.
constexpr int kWordCount = int(sizeof kWords / sizeof *kWords);

}  // namespace bench
