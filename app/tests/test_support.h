// Helpers shared by the cataloger's tests: a shell command's exit code and
// output, a text cut into lines, and an article table of the earlier layout.
#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "table/table.h"

struct ShellRun {
  int code;
  std::string out;
};

// Runs cmd through the shell (its stderr dropped): the exit code (128 + the
// signal when a signal ended it) and what it wrote to stdout.
inline ShellRun Shell(const std::string& cmd) {
  std::string full = cmd + " 2>/dev/null";
  FILE* p = popen(full.c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int rc = pclose(p);
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : 128 + WTERMSIG(rc), out};
}

// The lines of text, without their line feeds.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    lines.push_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  return lines;
}

// Creates (in d) the article table of the earlier layout, the same fields
// without CATALOG_ID: 243-byte records. The memo store must be started.
inline void CreateEarlierArticleTable(TableDescriptor& d, const char* name = "PAGNOR.DBF") {
  FieldList list;
  for (auto [field, width] : std::initializer_list<std::pair<const char*, int>>{
           {"MAGAZINE", 30}, {"DATE", 8}, {"ART_TITLE", 40}, {"PAGE", 4}, {"AUTHOR", 30}, {"ART_CAT", 20},
           {"QKKEY1", 20}, {"QKKEY2", 20}, {"QKKEY3", 20}, {"QKKEY4", 20}, {"QKKEY5", 20}})
    AddField(list, field, 'C', width, 0);
  AddField(list, "ARTICLE", 'M', 10, 0);
  CreateDbf(d, name, list.count, list.fields);
}
