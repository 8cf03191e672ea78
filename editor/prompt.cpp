// The editor's dialogs: one-line text prompts, questions and notices.
#include "editor/internal.h"
#include "platform/keyboard.h"
#include "platform/terminal.h"
#include "platform/video.h"
#include "runtime/errors.h"
#include "runtime/text.h"
#include "screen/dialogs.h"

namespace ed {

namespace {

// Puts the editor's questions and notices on the screen through MessageBox and hands the answer
// back. AskText opens a box, edits one line inside it with its own loop over ReadKeyCode and
// closes the box again; Ask, Notice and Message leave the whole exchange to a single MessageBox
// call. The 60 columns are shared by the prompt and the answer.
constexpr size_t kPromptWidth = 60;

}  // namespace

std::string AskText(const std::string& prompt_in, const std::string& initial) {
  std::string prompt = prompt_in.substr(0, kPromptWidth - 1);
  std::string line = prompt;
  line.resize(kPromptWidth, ' ');
  MessageBox(line, std::string(1, '\x01'));
  const int row = LastDialogTop + 1;
  const int col = LastDialogLeft + 2 + int(prompt.size());
  // Prompt and answer share 60 columns less one: the 33 characters of the wrap width prompt leave
  // 26 for the answer.
  const int width = int(kPromptWidth) - 1 - int(prompt.size());
  std::string buf = initial.substr(0, size_t(width));
  int pos = 0;
  const uint16_t shape = pc::CursorShape();
  pc::SetCursorShape(pc::NormalCursorShape(pc::VideoMode() == 7));
  bool cancelled = false;
  bool fresh = !buf.empty();  // the first typed character replaces a preset answer
  for (;;) {
    std::string shown = buf;
    shown.resize(size_t(width), ' ');
    FastWrite(shown, row, col, Attr(6));
    // The row and column used by FastWrite count from 1, the cursor position from 0.
    pc::SetCursorPos(row - 1, col + pos - 1);
    int k = ReadKeyCode();
    if (k == pc::kCharEnter) break;
    if (k == pc::kCharEsc) {
      cancelled = true;
      break;
    }
    if (k >= 32 && k < kExtended && k != 127 && fresh) {
      buf.clear();
      pos = 0;
    }
    // Whatever the first key is, it ends this state, so Left or End keeps the preset answer for
    // editing.
    fresh = false;
    if (k == kExtended + pc::kScanLeft || k == pc::CtrlKey('S')) {
      if (pos > 0) --pos;
    } else if (k == kExtended + pc::kScanRight || k == pc::CtrlKey('D')) {
      if (pos < int(buf.size())) ++pos;
    } else if (k == kExtended + pc::kScanHome) {
      pos = 0;
    } else if (k == kExtended + pc::kScanEnd) {
      pos = int(buf.size());
    } else if (k == pc::kCharBackspace || k == 127) {
      if (pos > 0) buf.erase(size_t(--pos), 1);
    } else if (k == kExtended + pc::kScanDel || k == pc::CtrlKey('G')) {
      if (pos < int(buf.size())) buf.erase(size_t(pos), 1);
    } else if (k == pc::CtrlKey('Y')) {
      buf.clear();
      pos = 0;
    } else if (k >= 32 && k < kExtended && k != 127) {
      if (int(buf.size()) < width) buf.insert(size_t(pos++), 1, static_cast<char>(k));
    }
  }
  pc::SetCursorShape(shape);
  CloseDialog();
  // Esc and an empty answer both come back as an empty string; AskWrapWidth takes either as giving
  // up.
  if (cancelled) return std::string();
  return TrimBlanks(buf);
}

uint8_t Ask(const std::string& text, const std::string& keys) {
  return MessageBox(text, keys + std::string(1, '\x1B'));
}

void Notice(const std::string& text) { MessageBox(text + kPressAnyKey, ""); }

void Message(const std::string& text) { MessageBox(text, ""); }

}  // namespace ed
