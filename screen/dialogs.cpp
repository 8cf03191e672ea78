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
  uint16_t cursor_shape = 0x0607;
} dlg;

const std::string kPressAnyKey = " Press any key... ";
constexpr size_t kMaxButtonRow = 76;

std::string UpperAscii(const std::string& s) {
  std::string u = s;
  for (char& c : u) c = UpCase(c);
  return u;
}

// Position (from 0) of word in s, letter case ignored; npos when absent.
size_t FindWord(const std::string& s, const std::string& word) { return UpperAscii(s).find(word); }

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
      default:
        FastWrite(std::string(1, static_cast<char>(c)), row, col, attr);
        ++col;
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

uint8_t MessageBox(const std::string& text_in, const std::string& options_in) {
  std::string text = text_in.substr(0, 255);
  std::string options = options_in.substr(0, 255);
  CloseDialogQuiet();

  bool center = false;
  size_t p = FindWord(text, "CENTERTEXT");
  if (p != std::string::npos) {
    center = true;
    text.erase(p, 10);
  }
  bool has_timeout = false;
  int timeout_seconds = 0;
  p = FindWord(text, "TIMEOUT=");
  if (p != std::string::npos) {
    has_timeout = true;
    size_t num = p + 8;
    size_t blank = text.find(' ', num);
    if (blank != std::string::npos && blank < num + 6) {
      std::string digits = text.substr(num, blank - num);
      timeout_seconds = StrToInt(digits);
      text.erase(p, blank - p + 1);
    } else {
      text.erase(p, 8);
    }
  }
  if (text.empty()) return 0;

  // Buttons.
  std::vector<Button> buttons;
  std::string button_row;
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
    while (i < cleaned.size() && buttons.size() < 16) {
      size_t e = cleaned.find(' ', i);
      if (e == std::string::npos) e = cleaned.size();
      std::string word = cleaned.substr(i, e - i);
      std::string label = " " + word + (IsColorScreen() ? "   " : "  ");
      // The row is kept to the 76 columns a box has inside the screen; a
      // wider one would put the box's left border off the screen.
      if (button_row.size() + label.size() > kMaxButtonRow) break;
      buttons.push_back({static_cast<int>(button_row.size()), static_cast<int>(label.size()),
                         static_cast<uint8_t>(UpCase(word[0]))});
      button_row += label;
      i = e + 1;
    }
  }
  const bool with_buttons = p != std::string::npos;
  const bool mode01 = options.size() == 1 && (options[0] == 0 || options[0] == 1);
  // Modes 2-4: the option string compares between "\x02" and "\x04".
  const bool mode24 = options >= std::string(1, '\x02') && options <= std::string(1, '\x04');
  const int mode = (mode01 || mode24) ? options[0] : -1;

  const bool caller_row_first = RowColOrder;
  RowColOrder = false;

  std::vector<std::string> lines;
  {
    std::string t = ";" + text + ";";
    size_t a = 0;
    for (;;) {
      size_t b = t.find(';', a + 1);
      if (b == std::string::npos) break;
      lines.push_back(t.substr(a + 1, b - a - 1).substr(0, 76));
      a = b;
    }
  }
  // A box holds as many lines as fit between its borders on the screen (and
  // above the button row); further lines are not shown.
  const size_t room = static_cast<size_t>(std::max(1, ScreenRows() - 2 - (with_buttons ? 3 : 0)));
  if (lines.size() > room) lines.resize(room);
  const int n = static_cast<int>(lines.size());
  int W = static_cast<int>(button_row.size());
  for (const auto& l : lines) W = std::max(W, VisibleLength(l));
  if (mode24) W = std::max(W, 18);
  const int L = (76 - W) / 2 + 3;
  const int H = n + (with_buttons ? 3 : 0);
  const int rows = ScreenRows();
  int T = dlg.top == 255 ? (rows - (H + 2)) / 2 : dlg.top;
  int B = T + H + 1;
  if (B > rows) {
    T -= B - rows;
    B = rows;
  }
  if (T < 1) {  // a box as high as the screen starts on its first row
    B += 1 - T;
    T = 1;
  }
  LastDialogTop = T - (caller_row_first ? 1 : 0);
  LastDialogLeft = L - 2 - (caller_row_first ? 1 : 0);

  PushColors();
  SetStandard(dlg.frame);
  // The saved area takes in the shadow, as far as it lies on the screen.
  PushWindow(L - 2, T, std::min(L + W + 3, pc::kScreenCols), std::min(B + 1, rows));
  DrawBox(L - 2, T, L + W + 1, B, dlg.style, dlg.title);

  const int cur_x = pc::WhereX(), cur_y = pc::WhereY();
  const uint16_t win_min = pc::WindMin, win_max = pc::WindMax;
  dlg.cursor_shape = pc::CursorShape();
  HideCursor();
  pc::Window(1, 1, pc::kScreenCols, rows);
  SetStandard(dlg.text);
  auto restore_window = [&] {
    pc::Window((win_min & 0xFF) + 1, (win_min >> 8) + 1, (win_max & 0xFF) + 1, (win_max >> 8) + 1);
  };

  const bool centred = center || n == 1;
  for (int i = 0; i < n; ++i) {
    const std::string& line = lines[i];
    int pad = centred ? (W - VisibleLength(line)) / 2 : 0;
    if (HasCodeZero(line)) {
      if (pad > 0) SayAt(L, T + 1 + i, std::string(pad, ' '));
      WriteCodedLine(line, T + 1 + i, L + pad, StandardAttr);
    } else {
      SayAt(L, T + 1 + i, std::string(pad, ' ') + line);
    }
  }

  const int button_line = T + n + 2;
  const int button_col = centred ? L + (W - static_cast<int>(button_row.size())) / 2 : L;
  const int shown_cut = dlg.color_buttons ? 2 : 1;
  auto draw_button = [&](const Button& b, bool selected) {
    int col = button_col + b.offset;
    std::string label = button_row.substr(b.offset, b.width - shown_cut);
    FastWrite(label, button_line, col, selected ? dlg.selected.attr() : dlg.button.attr());
    if (!dlg.color_buttons) return;
    const int len = static_cast<int>(label.size());
    uint8_t shadow_attr = static_cast<uint8_t>(dlg.text.attr() & 0x70);
    if (selected) {
      FastWrite(std::string(len - 1, static_cast<char>(0xDF)), button_line + 1, col + 2, shadow_attr);
      FastWrite(std::string(1, static_cast<char>(0xDC)), button_line, col + len, shadow_attr);
    } else {
      FastWrite(std::string(len - 1, ' '), button_line + 1, col + 2, dlg.text.attr());
      FastWrite(" ", button_line, col + len, dlg.text.attr());
    }
  };
  for (const auto& b : buttons) draw_button(b, false);

  if (mode01) {
    restore_window();
    if (mode == 0) pc::SetCursorShape(dlg.cursor_shape);
    pc::GotoXY(cur_x, cur_y);
    PopColors();
    RowColOrder = caller_row_first;
    ++dlg.open_count;
    return 0;
  }

  const uint32_t start_ticks = pc::TickCount();
  const uint32_t deadline = start_ticks + static_cast<int16_t>(static_cast<int16_t>(timeout_seconds * 182) / 10);
  std::string prompt = kPressAnyKey;
  const int prompt_col = L + (W - 18) / 2;
  if (mode24) {
    FastWrite(prompt, B, prompt_col, StandardAttr);
    if (mode == 4) FastAttr(18, B, prompt_col, dlg.frame.attr() | 0x80);
  }

  const uint8_t context = InputContext;
  uint8_t result = 0;
  if (with_buttons && !buttons.empty()) {
    int current = 0;
    for (bool done = false; !done;) {
      draw_button(buttons[current], true);
      InputContext = 2;
      while (!KeyReady()) screen_internal::IdleWait();
      uint8_t scan;
      uint8_t ch = screen_internal::ReadKeyPair(&scan);
      int previous = current;
      const int count = static_cast<int>(buttons.size());
      if ((ch == 0 && scan == 0x4D) || ch == ' ') {
        current = (current + 1) % count;
      } else if (ch == 0 && scan == 0x4B) {
        current = (current + count - 1) % count;
      } else if (ch == pc::kCharEnter) {
        result = buttons[current].letter;
        done = true;
      } else if (ch == pc::kCharEsc) {
        result = 27;
        done = true;
      } else if (ch != 0) {
        uint8_t u = static_cast<uint8_t>(UpCase(static_cast<char>(ch)));
        for (const auto& b : buttons)
          if (b.letter == u) {
            result = u;
            done = true;
            break;
          }
      }
      if (!done && previous != current) draw_button(buttons[previous], false);
    }
  } else {
    const std::string accepted = UpperAscii(options);
    uint32_t last_move = pc::TickCount();
    for (;;) {
      if (mode == 3 && pc::TickCount() - last_move > 2) {
        FastWrite(prompt, B, prompt_col, StandardAttr);
        std::rotate(prompt.begin(), prompt.begin() + 1, prompt.end());
        last_move = pc::TickCount();
      }
      uint8_t key;
      bool timed_out = false;
      InputContext = 2;
      if (!KeyReady()) {
        if (!has_timeout || static_cast<int32_t>(pc::TickCount() - deadline) <= 0) {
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
      if (timed_out || accepted.empty() || mode24 ||
          (accepted.find(static_cast<char>(u)) != std::string::npos)) {
        result = key;
        break;
      }
    }
  }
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
