// What an export may write to: never a file that the program keeps in the
// data directory, and only from a directory that holds the catalog.
#include <cstdio>
#include <string>
#include <vector>

#include "app/article.h"
#include "exchange/exchange.h"
#include "platform/files.h"
#include "runtime/text.h"

namespace {

// The extensions of the files the program reads or writes in a data
// directory: tables, memo files, indexes, report forms, the help file, the
// lock, the import journal and its work copy, files set aside (.BAD) and
// backups of the upgrade (.BAK).
constexpr const char* kKeptExtensions[] = {"DBF", "DBT", "IND", "RPT", "HLP", "LCK", "JNL", "JN$", "BAD", "BAK"};
// Files kept under other names: the import's staging folder, the editor's
// work file, and the printer's default file.
constexpr const char* kKeptNames[] = {"PAGINOR.IMP", "TEMPTXT.TXT", "PAGINOR-PRINTER.TXT"};

std::string UpperName(const std::string& name) {
  std::string u = name;
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return u;
}

bool IsKeptName(const std::string& base) {
  std::string u = UpperName(base);
  for (const char* n : kKeptNames)
    if (u == n) return true;
  size_t dot = u.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = u.substr(dot + 1);
  for (const char* e : kKeptExtensions)
    if (ext == e) return true;
  return false;
}

// The directory part of an absolute name ("/" for a file at the root).
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// True when output names, or is the same file as, one that the program keeps
// in the current directory (the data directory) or its staging folder.
bool IsCatalogFile(const std::string& output) {
  std::string dir = DirectoryOf(output);
  std::string base = output.substr(output.rfind('/') + 1);
  if (pc::SameFile(dir, ".") && IsKeptName(base)) return true;
  // The import's staging folder, there or not.
  std::string folder = dir.substr(dir.rfind('/') + 1);
  if (UpperName(folder) == "PAGINOR.IMP" && pc::SameFile(DirectoryOf(dir), ".")) return true;
  if (pc::FileExists("PAGINOR.IMP") && pc::SameFile(dir, "PAGINOR.IMP")) return true;
  // Another name of a kept file (a link, or a path through a link).
  if (!pc::FileExists(output)) return false;
  std::vector<pc::DirEntry> entries;
  pc::FindFiles("*", 0x27, &entries);
  for (const pc::DirEntry& e : entries)
    if (IsKeptName(e.name) && pc::SameFile(output, e.name)) return true;
  return false;
}

}  // namespace

int CheckExport(const ExportRequest& rq) {
  const std::string dir = pc::CurrentDir();
  std::string source = rq.table.empty()          ? kArticleTable
                       : rq.table == "magazine" ? "MAGAZINE.DBF"
                       : rq.table == "category" ? "CATEGORY.DBF"
                                                : "CATALOG.DBF";
  if (!pc::FileExists(source)) {
    if (rq.table.empty())
      std::fprintf(stderr, "paginor: no catalog in %s: %s is missing\n", dir.c_str(), source.c_str());
    else
      std::fprintf(stderr, "paginor: no %s table in %s: %s is missing\n", rq.table.c_str(), dir.c_str(),
                   source.c_str());
    return 1;
  }
  if (!rq.output.empty() && rq.output != "-" && IsCatalogFile(rq.output)) {
    std::fprintf(stderr, "paginor: %s is a file of the catalog in %s; export writes only to a file of its own\n",
                 rq.output.c_str(), dir.c_str());
    return 1;
  }
  return 0;
}
