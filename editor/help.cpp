// The help file: topics found as named or along PATH, offered in a pick
// list, each shown in a window of its own.
//
// Layout of a help file: lines of at most 80 characters; a line beginning
// with "*" starts a topic and holds its title; the lines after it are the
// topic's text, up to a line beginning with "#".
#include <algorithm>
#include <cstdlib>

#include "editor/internal.h"
#include "picker/picker.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/video.h"
#include "screen/dialogs.h"

namespace ed {

namespace {

constexpr int64_t kHelpMemory = 4150;
constexpr int kMostTopics = 50;
// Limits of a topic window's inner width. The narrowest still holds the 16 characters of "Press
// any key..."; the widest makes 78 columns with the frame, which fits the 80 of the screen.
constexpr int kNarrowest = 18, kWidest = 76;
constexpr size_t kHelpLineWidth = 80;

// The lines of the file, or a DOS error (*open tells which call failed).
int ReadHelpLines(const std::string& name, std::vector<std::string>* lines, bool* open_failed) {
  pc::Handle h;
  *open_failed = true;
  if (int rc = pc::FileOpen(name, pc::kRead, &h)) return rc;
  *open_failed = false;
  std::string data;
  char buf[4096];
  int rc = 0;
  for (;;) {
    uint32_t got = 0;
    rc = pc::FileRead(h, buf, sizeof buf, &got);
    if (rc || got == 0) break;
    data.append(buf, got);
  }
  // Closed before rc is looked at, so the handle is released after a read error too.
  pc::FileClose(h);
  if (rc) return rc;
  std::string cur;
  for (size_t i = 0; i < data.size(); ++i) {
    char c = data[i];
    if (c == 0x1A) break;
    // CR is skipped wherever it stands and LF alone ends a line. Unlike in ReadLines, a lone CR
    // does not break the line.
    if (c == '\r') continue;
    if (c == '\n') {
      lines->push_back(cur.substr(0, kHelpLineWidth));
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) lines->push_back(cur.substr(0, kHelpLineWidth));
  return 0;
}

// PickList calls TopicLine with nothing but a line number, so the topics reach it through this
// pointer. HelpMenu sets it around the list and owns the vector.
std::vector<HelpTopic>* g_topics = nullptr;

std::string TopicLine(int32_t& n) {
  if (!g_topics || n < 1 || n > int32_t(g_topics->size())) return std::string();
  return (*g_topics)[size_t(n - 1)].title;
}

// Shows one topic in a centred framed window and waits for a key.
void ShowTopic(const HelpTopic& t) {
  int width = kNarrowest;
  for (const std::string& l : t.lines) width = std::max(width, int(l.size()));
  width = std::min(width, kWidest);
  const int rows = ScreenRows();
  // Two rows go to the frame. Topic lines beyond the rest are not shown, as the window does not
  // scroll.
  int n = std::min(int(t.lines.size()), rows - 2);
  // Centres the framed window: width 18 gives left = (80 - 20) / 2 + 1 = 31 and right = 50, with
  // 30 columns free on each side.
  const int left = (80 - (width + 2)) / 2 + 1;
  const int top = (rows - (n + 2)) / 2 + 1;
  const int right = left + width + 1, bottom = top + n + 1;
  PushColors();
  // The table counts from 0 and Attr from 1, so colors[8] and Attr(9) are the same entry.
  SetColors(E.colors[8].fg, E.colors[8].bg, E.colors[9].fg, E.colors[9].bg);
  PushWindow(left, top, right, bottom);
  DrawBox(left, top, right, bottom, 1, t.title);
  for (int i = 0; i < n; ++i) {
    std::string s = t.lines[size_t(i)].substr(0, size_t(width));
    // Padding to the full width gives the whole row the help colour, not just the part with text.
    s.resize(size_t(width), ' ');
    FastWrite(s, top + 1 + i, left + 1, Attr(9));
  }
  const std::string press = "Press any key...";
  FastWrite(press, bottom, left + 1 + (width - int(press.size())) / 2, Attr(9));
  pc::FlushScreen();
  ReadKeyCode();
  PopWindow();
  PopColors();
}

}  // namespace

void WithPickWindow(int left, int top, int right, int bottom, const std::string& title, ColorPair text, ColorPair bar,
                    const std::function<void()>& body) {
  const ListWindow saved = PickWindow();
  SetPickWindow(left, top, right, bottom, 1, title);
  SetPickColors(text.fg, text.bg, bar.fg, bar.bg);
  body();
  // The corners in saved count from 0 while SetPickWindow takes them from 1, so a saved left of 0
  // goes back as 1. The restore runs only when body returns normally.
  SetPickWindow(saved.left + 1, saved.top + 1, saved.right + 1, saved.bottom + 1, saved.style, saved.title);
  SetPickColors(saved.std_fg, saved.std_bg, saved.enh_fg, saved.enh_bg);
}

// Corners, style and title of the caller's pick window stay in force; only the four colours are
// changed and put back.
void WithPickColors(ColorPair text, ColorPair bar, const std::function<void()>& body) {
  const ListWindow saved = PickWindow();
  SetPickColors(text.fg, text.bg, bar.fg, bar.bg);
  body();
  SetPickColors(saved.std_fg, saved.std_bg, saved.enh_fg, saved.enh_bg);
}

// Lines before the first "*" line, and those between a "#" line and the next "*", belong to no
// topic and are dropped.
std::vector<HelpTopic> ParseHelp(const std::vector<std::string>& lines, int max_topics) {
  std::vector<HelpTopic> topics;
  bool in_text = false;
  for (const std::string& l : lines) {
    if (!l.empty() && l[0] == '*') {
      // Stops at the title that would be one too many, so the last topic kept still has its
      // complete text.
      if (int(topics.size()) >= max_topics) break;
      topics.push_back({l.substr(1), {}});
      in_text = true;
    } else if (!l.empty() && l[0] == '#') {
      in_text = false;
    } else if (in_text) {
      topics.back().lines.push_back(l);
    }
  }
  return topics;
}

std::string FindHelpFile(const std::string& name) {
  if (pc::FileExists(name)) return name;
  // A name with a directory is tried only as given; PATH is searched for bare names.
  if (name.find('/') != std::string::npos) return std::string();
  const char* path = std::getenv("PATH");
  if (!path) return std::string();
  std::string p = path;
  size_t a = 0;
  // Each round takes the entry from a up to the next colon or the end. For "/a:/b" the entries
  // start at 0 and 3; then a becomes 6, past the length 5, and the loop ends. Empty entries are
  // skipped.
  while (a <= p.size()) {
    size_t b = p.find(':', a);
    if (b == std::string::npos) b = p.size();
    std::string dir = p.substr(a, b - a);
    if (!dir.empty()) {
      std::string candidate = dir + (dir.back() == '/' ? "" : "/") + name;
      if (pc::FileExists(candidate)) return candidate;
    }
    a = b + 1;
  }
  return std::string();
}

void HelpMenu() {
  if (pc::MaxAvail() < kHelpMemory) {
    Notice("Insufficient memory to access help file.");
    return;
  }
  std::string file = FindHelpFile(S.help_file);
  if (file.empty()) {
    Notice("Could not find the Help File named: " + S.help_file);
    return;
  }
  std::vector<std::string> lines;
  bool open_failed = false;
  if (int rc = ReadHelpLines(file, &lines, &open_failed)) {
    Notice((open_failed ? "Could not open the Help File, Error # "
                        : "Could not read from the Editor Help file, Error # ") +
           std::to_string(rc));
    return;
  }
  // One row per topic plus the frame must fit the screen: with 25 rows at most 23 topics are
  // taken.
  std::vector<HelpTopic> topics = ParseHelp(lines, std::min(ScreenRows() - 2, kMostTopics));
  // A bare "*" line without text is no topic to offer.
  topics.erase(std::remove_if(topics.begin(), topics.end(),
                              [](const HelpTopic& t) {
                                return t.title.find_first_not_of(' ') == std::string::npos && t.lines.empty();
                              }),
               topics.end());
  if (topics.empty()) {  // an empty file, or one that is no help file
    Notice("The Help File named: " + S.help_file + " is empty or damaged.");
    return;
  }
  // The box is at least as wide as its own title and two more columns, 16 + 2 = 18. Longer topic
  // titles widen it up to 76.
  size_t width = std::string("EDITOR HELP MENU").size() + 2;
  for (const HelpTopic& t : topics) width = std::max(width, t.title.size());
  width = std::min<size_t>(width, 76);
  const int n = int(topics.size());
  // Centred like a topic window: 5 topics on 25 rows give top = (25 - 7) / 2 + 1 = 10 and bottom =
  // 16.
  const int left = (80 - (int(width) + 2)) / 2 + 1, top = (ScreenRows() - (n + 2)) / 2 + 1;
  g_topics = &topics;
  WithPickWindow(left, top, left + int(width) + 1, top + n + 1, "EDITOR HELP MENU", E.colors[9], E.colors[9], [&] {
    int32_t choice = 1;
    for (;;) {
      // choice is handed back to PickList, so after a topic has been read the list resumes from
      // it. Zero or less leaves the menu.
      choice = PickList(TopicLine, 1, n, choice);
      if (choice <= 0) break;
      ShowTopic(topics[size_t(choice - 1)]);
    }
  });
  // topics ends with this function, so the pointer must not outlive it.
  g_topics = nullptr;
}

void AskHelpFile() {
  std::string name = AskText("Help File:", S.help_file);
  if (name.empty()) return;
  // The name is kept before it is tried; HelpMenu looks for the file at once and reports when it
  // cannot be found. An empty answer keeps the old name.
  S.help_file = name;
  HelpMenu();
}

}  // namespace ed
