// The key-script vocabulary of the tests: a text of keys typed on the test
// platform's keyboard.
//
// Plain characters are typed as themselves (with the scan code of their key).
// A name in braces is one key:
//   {Enter} {Esc} {Tab} {BS} {Space}          character keys
//   {Up} {Down} {Left} {Right} {Home} {End} {PgUp} {PgDn} {Ins} {Del}
//   {CtrlLeft} {CtrlRight} {CtrlUp} {CtrlDown} {CtrlHome} {CtrlEnd}
//   {CtrlPgUp} {CtrlPgDn} {ShiftTab}          extended keys (character 0)
//   {F1}..{F12} {ShiftF1}..{ShiftF10} {CtrlF1}..{CtrlF10} {AltF1}..{AltF10}
//   {AltA}..{AltZ}                            Alt + letter (character 0)
//   {^A}..{^Z} and {^@} {^[} {^\} {^]} {^^} {^_}   control characters
// "{{" types a "{". An unknown name fails the test that uses it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct ScriptKey {
  uint8_t ch;    // character, 0 for an extended key
  uint8_t scan;  // scan code
  bool operator==(const ScriptKey&) const = default;
};

// The keys of a script, in order.
std::vector<ScriptKey> ParseKeyScript(const std::string& script);
// Puts the keys of a script into the keyboard queue.
void TypeKeys(const std::string& script);

}  // namespace testing_support
