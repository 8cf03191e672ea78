// Start-up of the real platform: which parts of the user's locale it takes.
#include <gtest/gtest.h>

#include <langinfo.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/internal.h"

namespace {

// Sets (or, for nullptr, unsets) an environment variable for one test and
// puts the old value back afterwards.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvVar() {
    if (had_)
      setenv(name_.c_str(), old_.c_str(), 1);
    else
      unsetenv(name_.c_str());
  }

 private:
  std::string name_, old_;
  bool had_ = false;
};

std::string Codeset() { return nl_langinfo(CODESET); }

TEST(Startup, TakesOnlyTheCharacterSetOfTheLocale) {
  struct Case {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    bool utf8;  // the terminal's glyphs are shown as UTF-8
  } cases[] = {
      {"C.UTF-8", nullptr, nullptr, true},
      {nullptr, nullptr, "C.UTF-8", true},
      {nullptr, "C.UTF-8", "C", true},
      {"C", nullptr, "C.UTF-8", false},  // LC_ALL decides
      {nullptr, nullptr, "C", false},
      {nullptr, nullptr, "POSIX", false},
      // named locales that this system may lack: their UTF-8 character set stays
      {nullptr, nullptr, "xx_ZZ.UTF-8", true},
      {"xx_ZZ.utf8", nullptr, nullptr, true},
      {nullptr, "xx_ZZ.UTF-8@euro", nullptr, true},
      {nullptr, nullptr, "xx_ZZ.ISO-8859-1", false},
      {nullptr, nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    std::string what = std::string("LC_ALL=") + (c.lc_all ? c.lc_all : "-") +
                       " LC_CTYPE=" + (c.lc_ctype ? c.lc_ctype : "-") + " LANG=" + (c.lang ? c.lang : "-");
    std::setlocale(LC_ALL, "C");
    EnvVar all("LC_ALL", c.lc_all), ctype("LC_CTYPE", c.lc_ctype), lang("LANG", c.lang);
    pc::detail::UseTerminalCharacterSet();
    EXPECT_EQ(pc::detail::Utf8Locale(), c.utf8) << what << " codeset " << Codeset();
    // Numbers keep the C rules whatever the locale: '.' as decimal point.
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C") << what;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.2f", 3.25);
    EXPECT_STREQ(buf, "3.25") << what;
    EXPECT_STREQ(std::setlocale(LC_TIME, nullptr), "C") << what;
    EXPECT_STREQ(std::setlocale(LC_COLLATE, nullptr), "C") << what;
  }
  std::setlocale(LC_ALL, "C");
}

}  // namespace
