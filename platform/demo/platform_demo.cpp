// A small program on the real terminal backend: coloured cells, the CP437
// glyphs, typed keys echoed as (character, scan code), and three endings
// (F10: normal end, F9: an error screen and exit code 215, or a signal);
// p prints one line on each of LPT1-LPT4 and shows the status bytes.
#include <cstdio>
#include <string>

#include "platform/console.h"
#include "platform/exitchain.h"
#include "platform/heap.h"
#include "platform/keyboard.h"
#include "platform/pc.h"
#include "platform/printer.h"
#include "platform/video.h"

namespace {

void Put(int row, int col, uint8_t ch, uint8_t attr) {
  pc::VideoCells()[row * pc::kScreenCols + col] = pc::Cell{ch, attr};
}

void PutText(int row, int col, const std::string& text, uint8_t attr) {
  for (size_t i = 0; i < text.size() && col + int(i) < pc::kScreenCols; ++i) {
    Put(row, col + int(i), uint8_t(text[i]), attr);
  }
}

std::string Hex(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X", v & 0xFF);
  return buf;
}

void OnExit() {
  pc::TextAttr = 0x07;
  pc::GotoXY(1, pc::VideoRows());
  pc::Write("Demo closed by its exit handler.");
}

void DrawScreen() {
  pc::TextAttr = 0x07;
  pc::ClrScr();
  PutText(0, 0, " Paginor platform demo " + std::string(57, ' '), 0x1F);
  PutText(0, 66, "video mode " + std::to_string(pc::VideoMode()), 0x1F);
  PutText(0, 40, "heap " + std::to_string(pc::MemAvail() / 1024) + " KB", 0x1F);
  // Row 2: every foreground on every background: "0123456789ABCDEF" per bg.
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < 16; ++fg) {
      Put(2 + bg / 4, (bg % 4) * 17 + fg, uint8_t("0123456789ABCDEF"[fg]), uint8_t(fg | bg << 4));
    }
  }
  PutText(4, 0, "BLINK", 0x8E);
  PutText(4, 6, "\xC9\xCD\xCD\xBB \x01\x02\x03\x04 \xB0\xB1\xB2\xDB \x82\x81\xE1", 0x1E);
  // Rows 5-8: the 256 glyphs, 64 a row, from column 8.
  for (int i = 0; i < 256; ++i) Put(5 + i / 64, 8 + i % 64, uint8_t(i), 0x07);
  PutText(10, 0, "Type keys. F10 ends, F9 ends with an error screen, b rings.", 0x0A);
}

void ShowKey(int n, pc::Key k) {
  std::string line = "key " + std::to_string(n) + ": ch=" + Hex(k.ch) + " scan=" + Hex(k.scan) +
                     " flags=" + Hex(pc::KeyFlags()) +
                     ((pc::KeyFlags() & pc::kFlagScrollLock) ? " scroll=on" : " scroll=off");
  line.resize(44, ' ');
  PutText(12, 0, line, 0x0F);
  // History rows 14-21, newest at the top.
  for (int r = 21; r > 14; --r) {
    for (int c = 0; c < 44; ++c) pc::VideoCells()[r * 80 + c] = pc::VideoCells()[(r - 1) * 80 + c];
  }
  PutText(14, 0, line, 0x07);
}

}  // namespace

int main() {
  pc::StartPlatform();
  pc::AddExitHandler(OnExit);
  DrawScreen();
  for (int n = 1;; ++n) {
    pc::Key k = pc::ReadKey();
    if (k.ch == 0 && k.scan == 0x44) {  // F10
      pc::TextAttr = 0x07;
      pc::ClrScr();
      pc::WriteLn("Demo ended normally.");
      pc::Halt(0);
    }
    if (k.ch == 0 && k.scan == 0x43) {  // F9
      pc::TextAttr = 0x4F;
      pc::Window(11, 8, 70, 12);
      pc::ClrScr();
      pc::WriteLn(" Error 215: Arithmetic overflow");
      pc::Write(" Context: demo error path [Demo]");
      pc::Window(1, 1, 80, 25);
      pc::Halt(215);
    }
    if (k.ch == 'b') pc::Write("\a");  // one bell
    if (k.ch == 'p') {
      std::string status = "printed:";
      for (int port = 0; port < 4; ++port) {
        for (char c : "LPT" + std::to_string(port + 1) + " job\r\n") pc::PrinterOut(port, uint8_t(c));
        pc::PrinterFlush(port);
        status += " " + Hex(pc::PrinterStatus(port));
      }
      PutText(23, 0, status, 0x07);
    }
    ShowKey(n, k);
  }
}
