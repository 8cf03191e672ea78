// MessageBox, CloseDialog and the dialog settings.
#include "screen/dialogs.h"

#include <algorithm>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "runtime/errors.h"
#include "screen/internal.h"
#include "screen/windows.h"

int LastDialogLeft = 0;
int LastDialogTop = 0;

namespace {

struct Pair {
  int fg, bg;
  uint8_t attr() const { return ColorAttr(fg, bg); }
};

struct DialogSettings {
  int top = 255;
  uint8_t style = 1;
  std::string title;
  Pair frame{0, 7}, text{0, 7}, button{0, 7}, selected{15, 0};
  bool color_buttons = false;
  int open_count = 0;
  uint16_t cursor_shape = pc::kColorCursorShape;
} dlg;

const std::string kPressAnyKey = " Press any key... ";
constexpr size_t kMaxButtonRow = 76;

// Position (from 0) of word in s, letter case ignored; npos when absent.
size_t FindWord(const std::string& s, const std::string& word) { return Upper(s).find(word); }

struct Button {
  int offset, width;  // within the button row; width of the whole label
  uint8_t letter;
};

// Writes one line character by character, honouring colour codes 0-5.
void WriteCodedLine(const std::string& line, int row, int col, uint8_t base) {
  uint8_t attr = base;
  for (unsigned char c : line) {
    switch (c) {
      case 0: attr = base; break;
      case 1: attr |= 0x08; break;
      case 2: attr &= 0xF7; break;
      case 3: attr = ActiveGetAttr; break;
      case 4: attr |= 0x80; break;
      case 5: attr = static_cast<uint8_t>((attr & 0x80) | ((attr & 0x0F) << 4 & 0x70) | ((attr >> 4) & 0x07)); break;
      default: FastWrite(std::string(1, static_cast<char>(c)), row, col, attr); ++col;
    }
  }
}

bool HasCodeZero(const std::string& line) { return line.find('\0') != std::string::npos; }

int VisibleLength(const std::string& line) {
  if (!HasCodeZero(line)) return static_cast<int>(line.size());
  int n = 0;
  for (unsigned char c : line)
    if (c > 5) ++n;
  return n;
}

void SetStandard(const Pair& p) {
  StandardAttr = p.attr();
  pc::TextAttr = StandardAttr;
}

// CloseDialog without the cursor restore (MessageBox's own first step).
void CloseDialogQuiet() {
  if (dlg.open_count > 0) {
    PopWindow();
    --dlg.open_count;
  }
}

}  // namespace

void CloseDialog() {
  CloseDialogQuiet();
  pc::SetCursorShape(dlg.cursor_shape);
}

int OpenDialogCount() { return dlg.open_count; }

void SetDialogFrame(int top, uint8_t style, const std::string& title) {
  dlg.top = (RowColOrder && top != 255) ? top + 1 : top;
  dlg.style = style;
  dlg.title = title.substr(0, 80);
  LastDialogTop = top;
}

void SetDialogColors(int frameFg, int frameBg, int textFg, int textBg) {
  dlg.frame = {frameFg, frameBg};
  dlg.text = {textFg, textBg};
}

void SetButtonColors(int fg, int bg, int selectedFg, int selectedBg) {
  dlg.button = {fg, bg};
  dlg.selected = {selectedFg, selectedBg};
}

namespace {

// ---- MessageBox in steps: options, layout, drawing, the two wait loops ----

// What the text and the option string ask for.
struct MessageRequest {
  std::string text;  // without the CENTERTEXT and TIMEOUT= words
  std::string options;
  bool center = false;       // CENTERTEXT
  bool has_timeout = false;  // TIMEOUT=n
  int timeout_seconds = 0;
  bool with_buttons = false;  // BUTTONS= given (even with no word after it)
  std::vector<Button> buttons;
  std::string button_row;  // the labels side by side
  bool mode01 = false;     // option "\0" or "\1": show and return at once
  bool mode24 = false;     // options "\2".."\4": a press-any-key prompt
  int mode = -1;           // 0..4 for those, else -1
};

// Cuts the CENTERTEXT and TIMEOUT= words out of the text (both cut to 255)
// and reads the buttons and the mode from the options. False when no text
// is left to show.
bool ParseMessage(const std::string& text_in, const std::string& options_in, MessageRequest* r) {
  r->text = text_in.substr(0, 255);
  r->options = options_in.substr(0, 255);
  std::string& text = r->text;
  const std::string& options = r->options;
  size_t p = FindWord(text, "CENTERTEXT");
  if (p != std::string::npos) {
    r->center = true;
    text.erase(p, 10);
  }
  p = FindWord(text, "TIMEOUT=");
  if (p != std::string::npos) {
    r->has_timeout = true;
    size_t num = p + 8;
    size_t blank = text.find(' ', num);
    if (blank != std::string::npos && blank < num + 6) {
      std::string digits = text.substr(num, blank - num);
      r->timeout_seconds = StrToInt(digits);
      text.erase(p, blank - p + 1);
    } else {
      text.erase(p, 8);
    }
  }
  if (text.empty()) return false;

  p = FindWord(options, "BUTTONS=");
  if (p != std::string::npos) {
    std::string words = " " + options.substr(p + 8);
    std::string cleaned;
    for (char c : words) {
      if (c == ' ' && (cleaned.empty() || cleaned.back() == ' ')) continue;
      cleaned += c;
    }
    while (!cleaned.empty() && cleaned.back() == ' ') cleaned.pop_back();
    size_t i = 0;
    while (i < cleaned.size() && r->buttons.size() < 16) {
      size_t e = cleaned.find(' ', i);
      if (e == std::string::npos) e = cleaned.size();
      std::string word = cleaned.substr(i, e - i);
      std::string label = " " + word + (IsColorScreen() ? "   " : "  ");
      // The row is kept to the 76 columns a box has inside the screen; a
      // wider one would put the box's left border off the screen.
      if (r->button_row.size() + label.size() > kMaxButtonRow) break;
      r->buttons.push_back({static_cast<int>(r->button_row.size()), static_cast<int>(label.size()),
                            static_cast<uint8_t>(UpCase(word[0]))});
      r->button_row += label;
      i = e + 1;
    }
  }
  r->with_buttons = p != std::string::npos;
  r->mode01 = options.size() == 1 && (options[0] == 0 || options[0] == 1);
  // Modes 2-4: the option string compares between "\x02" and "\x04".
  r->mode24 = options >= std::string(1, '\x02') && options <= std::string(1, '\x04');
  r->mode = (r->mode01 || r->mode24) ? options[0] : -1;
  return true;
}

// Where the box goes: its lines, the text width W, the text's left column L
// and the box's top and bottom rows T and B (screen columns and rows from 1).
struct MessageLayout {
  std::vector<std::string> lines;
  int n = 0, W = 0, L = 0, T = 0, B = 0;
  bool centred = false;
};

// Splits the text at ';' and places the box; notes LastDialogTop and
// LastDialogLeft in the caller's coordinate order.
MessageLayout LayOutMessage(const MessageRequest& r, bool caller_row_first) {
  MessageLayout m;
  std::string t = ";" + r.text + ";";
  size_t a = 0;
  for (;;) {
    size_t b = t.find(';', a + 1);
    if (b == std::string::npos) break;
    m.lines.push_back(t.substr(a + 1, b - a - 1).substr(0, 76));
    a = b;
  }
  // A box holds as many lines as fit between its borders on the screen (and
  // above the button row); further lines are not shown.
  const size_t room = static_cast<size_t>(std::max(1, ScreenRows() - 2 - (r.with_buttons ? 3 : 0)));
  if (m.lines.size() > room) m.lines.resize(room);
  m.n = static_cast<int>(m.lines.size());
  m.W = static_cast<int>(r.button_row.size());
  for (const auto& l : m.lines) m.W = std::max(m.W, VisibleLength(l));
  if (r.mode24) m.W = std::max(m.W, 18);
  m.L = (76 - m.W) / 2 + 3;
  const int H = m.n + (r.with_buttons ? 3 : 0);
  const int rows = ScreenRows();
  m.T = dlg.top == 255 ? (rows - (H + 2)) / 2 : dlg.top;
  m.B = m.T + H + 1;
  if (m.B > rows) {
    m.T -= m.B - rows;
    m.B = rows;
  }
  if (m.T < 1) {  // a box as high as the screen starts on its first row
    m.B += 1 - m.T;
    m.T = 1;
  }
  m.centred = r.center || m.n == 1;
  LastDialogTop = m.T - (caller_row_first ? 1 : 0);
  LastDialogLeft = m.L - 2 - (caller_row_first ? 1 : 0);
  return m;
}

// Draws one button, plain or selected (with its shadow in colour).
class ButtonPainter {
 public:
  ButtonPainter(const MessageRequest& r, const MessageLayout& m)
      : row_(r.button_row),
        line_(m.T + m.n + 2),
        col_(m.centred ? m.L + (m.W - static_cast<int>(r.button_row.size())) / 2 : m.L) {}
  void Draw(const Button& b, bool selected) const {
    const int shown_cut = dlg.color_buttons ? 2 : 1;
    int col = col_ + b.offset;
    std::string label = row_.substr(b.offset, b.width - shown_cut);
    FastWrite(label, line_, col, selected ? dlg.selected.attr() : dlg.button.attr());
    if (!dlg.color_buttons) return;
    const int len = static_cast<int>(label.size());
    uint8_t shadow_attr = static_cast<uint8_t>(dlg.text.attr() & 0x70);
    if (selected) {
      FastWrite(std::string(len - 1, static_cast<char>(0xDF)), line_ + 1, col + 2, shadow_attr);
      FastWrite(std::string(1, static_cast<char>(0xDC)), line_, col + len, shadow_attr);
    } else {
      FastWrite(std::string(len - 1, ' '), line_ + 1, col + 2, dlg.text.attr());
      FastWrite(" ", line_, col + len, dlg.text.attr());
    }
  }

 private:
  const std::string& row_;
  int line_, col_;
};

// Writes the text lines into the open box and the buttons, none selected.
void DrawMessage(const MessageRequest& r, const MessageLayout& m, const ButtonPainter& painter) {
  for (int i = 0; i < m.n; ++i) {
    const std::string& line = m.lines[i];
    int pad = m.centred ? (m.W - VisibleLength(line)) / 2 : 0;
    if (HasCodeZero(line)) {
      if (pad > 0) SayAt(m.L, m.T + 1 + i, std::string(pad, ' '));
      WriteCodedLine(line, m.T + 1 + i, m.L + pad, StandardAttr);
    } else {
      SayAt(m.L, m.T + 1 + i, std::string(pad, ' ') + line);
    }
  }
  for (const auto& b : r.buttons) painter.Draw(b, false);
}

// Moves between the buttons with the arrows and Space until Enter (the
// button's letter), Esc (27) or a button's letter.
uint8_t WaitForButton(const MessageRequest& r, const ButtonPainter& painter) {
  uint8_t result = 0;
  int current = 0;
  for (bool done = false; !done;) {
    painter.Draw(r.buttons[current], true);
    InputContext = 2;
    while (!KeyReady()) screen_internal::IdleWait();
    uint8_t scan;
    uint8_t ch = screen_internal::ReadKeyPair(&scan);
    int previous = current;
    const int count = static_cast<int>(r.buttons.size());
    if ((ch == 0 && scan == pc::kScanRight) || ch == ' ') {
      current = (current + 1) % count;
    } else if (ch == 0 && scan == pc::kScanLeft) {
      current = (current + count - 1) % count;
    } else if (ch == pc::kCharEnter) {
      result = r.buttons[current].letter;
      done = true;
    } else if (ch == pc::kCharEsc) {
      result = pc::kCharEsc;
      done = true;
    } else if (ch != 0) {
      uint8_t u = static_cast<uint8_t>(UpCase(static_cast<char>(ch)));
      for (const auto& b : r.buttons)
        if (b.letter == u) {
          result = u;
          done = true;
          break;
        }
    }
    if (!done && previous != current) painter.Draw(r.buttons[previous], false);
  }
  return result;
}

// Waits for a key the options accept (any key when they name none, and in
// the press-any-key modes), the prompt running along the border in mode 3;
// 0 when the deadline of TIMEOUT= has passed. Extended keys come back as
// 128 + scan code.
// Column of the press-any-key prompt on the bottom border.
int PromptColumn(const MessageLayout& m) { return m.L + (m.W - 18) / 2; }

// The prompt of modes 2-4 on the bottom border, blinking in mode 4.
void DrawPrompt(const MessageRequest& r, const MessageLayout& m) {
  if (!r.mode24) return;
  FastWrite(kPressAnyKey, m.B, PromptColumn(m), StandardAttr);
  if (r.mode == 4) FastAttr(18, m.B, PromptColumn(m), dlg.frame.attr() | 0x80);
}

uint8_t WaitForKey(const MessageRequest& r, const MessageLayout& m, uint32_t deadline) {
  std::string prompt = kPressAnyKey;
  const int prompt_col = PromptColumn(m);
  const std::string accepted = Upper(r.options);
  uint32_t last_move = pc::TickCount();
  for (;;) {
    if (r.mode == 3 && pc::TickCount() - last_move > 2) {
      FastWrite(prompt, m.B, prompt_col, StandardAttr);
      std::rotate(prompt.begin(), prompt.begin() + 1, prompt.end());
      last_move = pc::TickCount();
    }
    uint8_t key;
    bool timed_out = false;
    InputContext = 2;
    if (!KeyReady()) {
      if (!r.has_timeout || static_cast<int32_t>(pc::TickCount() - deadline) <= 0) {
        screen_internal::IdleWait();
        continue;
      }
      key = 0;
      timed_out = true;
    } else {
      uint8_t scan;
      uint8_t ch = screen_internal::ReadKeyPair(&scan);
      key = ch == 0 ? static_cast<uint8_t>(128 + scan) : ch;
    }
    uint8_t u = static_cast<uint8_t>(UpCase(static_cast<char>(key)));
    if (timed_out || accepted.empty() || r.mode24 || (accepted.find(static_cast<char>(u)) != std::string::npos)) {
      return key;
    }
  }
}

}  // namespace

uint8_t MessageBox(const std::string& text_in, const std::string& options_in) {
  CloseDialogQuiet();
  MessageRequest r;
  if (!ParseMessage(text_in, options_in, &r)) return 0;

  const bool caller_row_first = RowColOrder;
  RowColOrder = false;
  const MessageLayout m = LayOutMessage(r, caller_row_first);
  const int rows = ScreenRows();

  PushColors();
  SetStandard(dlg.frame);
  // The saved area takes in the shadow, as far as it lies on the screen.
  PushWindow(m.L - 2, m.T, std::min(m.L + m.W + 3, pc::kScreenCols), std::min(m.B + 1, rows));
  DrawBox(m.L - 2, m.T, m.L + m.W + 1, m.B, dlg.style, dlg.title);

  const int cur_x = pc::WhereX(), cur_y = pc::WhereY();
  const uint16_t win_min = pc::WindMin, win_max = pc::WindMax;
  dlg.cursor_shape = pc::CursorShape();
  HideCursor();
  pc::Window(1, 1, pc::kScreenCols, rows);
  SetStandard(dlg.text);
  auto restore_window = [&] {
    pc::Window((win_min & 0xFF) + 1, (win_min >> 8) + 1, (win_max & 0xFF) + 1, (win_max >> 8) + 1);
  };

  const ButtonPainter painter(r, m);
  DrawMessage(r, m, painter);

  if (r.mode01) {
    restore_window();
    if (r.mode == 0) pc::SetCursorShape(dlg.cursor_shape);
    pc::GotoXY(cur_x, cur_y);
    PopColors();
    RowColOrder = caller_row_first;
    ++dlg.open_count;
    return 0;
  }

  const uint32_t start_ticks = pc::TickCount();
  const uint32_t deadline = start_ticks + static_cast<int16_t>(static_cast<int16_t>(r.timeout_seconds * 182) / 10);
  DrawPrompt(r, m);
  const uint8_t context = InputContext;
  uint8_t result = r.with_buttons && !r.buttons.empty() ? WaitForButton(r, painter) : WaitForKey(r, m, deadline);
  InputContext = context;

  restore_window();
  result = static_cast<uint8_t>(UpCase(static_cast<char>(result)));
  pc::SetCursorShape(dlg.cursor_shape);
  pc::GotoXY(cur_x, cur_y);
  PopColors();
  PopWindow();
  RowColOrder = caller_row_first;
  return result;
}

void InitDialogs() {
  dlg = DialogSettings{};
  dlg.color_buttons = IsColorScreen();
  dlg.cursor_shape = pc::CursorShape();
  LastDialogLeft = 0;
  LastDialogTop = 0;
  screen_internal::ResetProgress();
}
