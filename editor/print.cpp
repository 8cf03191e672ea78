// Printing the text or the block through the printer port, and the printer
// settings form.
#include "editor/internal.h"
#include "form/form.h"
#include "platform/keyboard.h"
#include "platform/printer.h"
#include "screen/dialogs.h"

namespace ed {

namespace {

constexpr uint8_t kFormFeed = 0x0C;
// Any one of these three bits in a status byte makes Ready refuse it.
constexpr uint8_t kNotReady = pc::kPrnTimeout | pc::kPrnIoError | pc::kPrnPaperOut;

// The setting counts ports from 1 and the pc printer calls from 0, so LPT1 is passed as 0.
// PrinterSettings keeps S.port between 1 and 3.
int Port() { return S.port - 1; }

// Having no fault bit is not enough: a status of 0 is still not ready, because the selected bit
// must be set too.
bool Ready(uint8_t status) { return (status & kNotReady) == 0 && (status & pc::kPrnSelected) != 0; }

// Sends bytes; false when the printer reports a fault.
bool Send(const std::string& bytes) {
  for (unsigned char c : bytes)
    if (!Ready(pc::PrinterOut(Port(), c))) return false;
  return true;
}

// Sends one printed line, asking "Retry or Abort?" after a fault; false
// when the user aborts.
bool SendLine(const std::string& bytes) {
  // Send does not tell how many bytes went out, so a retry starts the line again from its first
  // byte. An empty string, such as a top margin of 0 lines, sends nothing and succeeds.
  while (!Send(bytes)) {
    if (Ask("Printer not ready.;Retry or Abort?", "RA") != 'R') return false;
  }
  return true;
}

// Peeks first, so that printing does not stop to wait for a key. Only Escape is taken out of the
// queue; another key stays there for whoever reads next.
bool EscWaiting() {
  pc::Key k;
  if (!pc::PeekKey(&k)) return false;
  if (k.ch != 27) return false;
  pc::ReadKey();
  return true;
}

void Print(const std::vector<std::string>& lines) {
  if (!Ready(pc::PrinterStatus(Port()))) {
    Notice("Printer not ready.");
    return;
  }
  MessageBox("Press ESCape to stop printing.", std::string(1, '\x00'));
  std::string top_lines;
  for (int i = 0; i < S.top_margin; ++i) top_lines += "\r\n";
  const std::string margin(size_t(S.left_margin), ' ');
  bool ok = SendLine(top_lines);
  for (size_t i = 0; ok && i < lines.size(); ++i) {
    std::string text = lines[i];
    // The soft return is the editor's own mark at the end of a wrapped line and must not reach the
    // paper.
    if (!text.empty() && static_cast<uint8_t>(text.back()) == kSoftReturn) text.pop_back();
    ok = SendLine(margin + text + "\r\n");
    const int number = int(i) + 1;
    if (ok && (number % S.page_lines == 0 || i + 1 == lines.size()))
      ok = SendLine(std::string(1, static_cast<char>(kFormFeed)) + top_lines);
    // Escape is looked for between lines, so a line is not cut in the middle. The flush below
    // still runs for what was sent.
    if (ok && EscWaiting()) break;
  }
  // The spooler or printer file may not take the job: it is kept for a
  // retry, or given up.
  while (!pc::PrinterFlush(Port())) {
    if (Ask("Printer not ready.;Retry or Abort?", "RA") != 'R') {
      pc::PrinterInit(Port());
      break;
    }
  }
  CloseDialog();
}

std::vector<std::string> TextLines() {
  std::vector<std::string> v;
  for (int i = 1; i <= Count(); ++i) v.push_back(Raw(i));
  return v;
}

}  // namespace

void PrintText() {
  if (Ask("Print document? [Y/N]", "YN") != 'Y') return;
  Print(TextLines());
}

void PrintBlockOrText() {
  if (!BlockShown()) {
    PrintText();
    return;
  }
  if (Ask("Print marked block? [Y/N]", "YN") != 'Y') return;
  std::vector<std::string> lines = BlockLines();
  // An empty last entry would print as a blank line and count towards the page. A block that is
  // just one empty line is kept.
  if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  Print(lines);
}

void PrinterSettings() {
  // The form edits byte copies, so leaving it with Escape or Ctrl-Q changes no setting.
  uint8_t port = uint8_t(S.port), top = uint8_t(S.top_margin), left = uint8_t(S.left_margin),
          page = uint8_t(S.page_lines);
  PushColors();
  SetColors(E.colors[4].fg, E.colors[4].bg, E.colors[5].fg, E.colors[5].bg);
  const int l = 20, t = 8;
  PushWindow(l, t, l + 36, t + 6);
  DrawBox(l, t, l + 35, t + 5, 1, "Printer Settings");
  SayGet(l + 2, t + 1, "LPT Printer Port........: ", &port, kGetByte, 1, 0);
  SetGetRange("1", "3");
  SetGetAutoClear();
  SayGet(l + 2, t + 2, "Top Margin (lines)......: ", &top, kGetByte, 2, 0);
  SetGetAutoClear();
  SayGet(l + 2, t + 3, "Left Margin (characters): ", &left, kGetByte, 3, 0);
  SetGetAutoClear();
  SayGet(l + 2, t + 4, "Lines per Page..........: ", &page, kGetByte, 2, 0);
  SetGetRange("1", "99");
  SetGetAutoClear();
  // EscapeEndsRead is shared with other forms, so its old value is put back after the read.
  const bool escape = EscapeEndsRead;
  EscapeEndsRead = true;
  ReadGets();
  EscapeEndsRead = escape;
  const bool confirmed = ReadResult != kReadEscape && ReadResult != kReadCtrlQ;
  PopWindow();
  PopColors();
  if (!confirmed) return;
  // A port or page length out of range keeps the old setting, since Port and the page count in
  // Print rely on these ranges.
  S.port = port >= 1 && port <= 3 ? port : S.port;
  S.top_margin = top;
  S.left_margin = left;
  S.page_lines = page >= 1 && page <= 99 ? page : S.page_lines;
}

}  // namespace ed
