// Menus read back from the screen.
//
// The caller draws the menu itself (DrawBox, SayAt for each choice word,
// ColorArea on each hot letter) and then calls ReadMenu with the rectangle
// that holds the choices. ReadMenu finds the choices in the cell buffer,
// moves a light bar over them under keyboard control and leaves the result
// in the public variables below. A rectangle more than one row high is a
// list menu (one choice per row, Up/Down); one row is a bar menu (choices
// side by side, Left/Right). The menu stack saves the variables around a
// nested menu.
#pragma once
#include <cstdint>
#include <string>

// ---- Results and settings (kept between calls) ---------------------------------
// Letter of the chosen (inside MenuHelp: the highlighted) choice; ' ' after Esc.
extern uint8_t MenuChoice;
// Last key as translated by the menu's key reader; 13 after Enter; 19 / 4
// when Left / Right ended a list menu.
extern uint8_t MenuLastKey;
// Number of the chosen (highlighted) choice, from 1; 0 after Esc.
extern int MenuChoiceNo;
// The chosen (highlighted) choice word, upper-cased (<= 80); "" after Esc.
extern std::string MenuChoiceText;
// Choice the next menu starts on (<= 0: the first); set to the chosen number.
// Initially 1.
extern int MenuStart;
// Called whenever the highlighted choice may have changed; nullptr for none.
extern void (*MenuHelp)();
// Light-bar attribute from the last ReadMenu (0 = XOR 77h of the cells).
extern uint8_t MenuBarAttr;

// Reads a menu from the rectangle (absolute, from 1) with the light bar in
// fg on bg; top == bottom selects a bar menu. Results in the variables above;
// the bar stays lit on the chosen choice. No choice found: 254 "ERROR: No
// menu choices found.", variables unchanged. Sets InputContext 1 while it
// waits (0 while MenuHelp runs) and restores it.
void ReadMenu(int left, int top, int right, int bottom, int fg, int bg);
// MenuHelp := proc (nullptr removes it).
void SetMenuHelp(void (*proc)());
// Saves MenuStart, MenuChoiceNo, MenuChoice, MenuLastKey, MenuChoiceText (80),
// MenuHelp and the bar attribute on the menu stack (one heap entry), then
// MenuStart := 1, MenuHelp := nullptr. No heap: 217 "Insufficient Memory
// [PushMenu]".
void PushMenu();
// Restores the values saved by the last PushMenu. Empty: 218 "Empty Menu
// Stack [PopMenu]".
void PopMenu();
// Number of entries on the menu stack (0 when empty).
int MenuStackDepth();

// Menu module start-up: variables and stack to their initial values.
void InitMenus();
