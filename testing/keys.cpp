/*
 * Turns a key script into pairs of character and scan code and feeds them to the keyboard queue.
 * ParseKeyScript walks the text once, sending plain characters through Typed and brace names
 * through Named. A bad script is reported as a non-fatal test failure, so the caller still gets
 * the keys that could be read.
 */
#include "testing/keys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "platform/keyboard.h"

namespace testing_support {
namespace {

ScriptKey Typed(uint8_t ch) { return {ch, pc::ScanCodeOf(ch)}; }

bool Named(const std::string& name, ScriptKey* key) {
  static const std::map<std::string, uint8_t> kExtended = {
      {"Up", pc::kScanUp},           {"Down", pc::kScanDown},         {"Left", pc::kScanLeft},
      {"Right", pc::kScanRight},     {"Home", pc::kScanHome},         {"End", pc::kScanEnd},
      {"PgUp", pc::kScanPgUp},       {"PgDn", pc::kScanPgDn},         {"Ins", pc::kScanIns},
      {"Del", pc::kScanDel},         {"CtrlLeft", pc::kScanCtrlLeft}, {"CtrlRight", pc::kScanCtrlRight},
      {"CtrlUp", pc::kScanCtrlUp},   {"CtrlDown", pc::kScanCtrlDown}, {"CtrlHome", pc::kScanCtrlHome},
      {"CtrlEnd", pc::kScanCtrlEnd}, {"CtrlPgUp", pc::kScanCtrlPgUp}, {"CtrlPgDn", pc::kScanCtrlPgDn},
      {"ShiftTab", pc::kScanTab},
  };
  static const std::map<std::string, ScriptKey> kPlain = {
      {"Enter", {pc::kCharEnter, pc::kScanEnter}}, {"Esc", {pc::kCharEsc, pc::kScanEsc}},
      {"Tab", {pc::kCharTab, pc::kScanTab}},       {"BS", {pc::kCharBackspace, pc::kScanBackspace}},
      {"Space", {pc::kCharSpace, pc::kScanSpace}},
  };
  // The character decides the scan code here: {^C} becomes character 3, and ScanCodeOf(3) gives
  // 0x2E.
  if (name.size() == 2 && name[0] == '^') {
    *key = Typed(pc::CtrlKey(name[1]));
    return true;
  }
  if (auto p = kPlain.find(name); p != kPlain.end()) {
    *key = p->second;
    return true;
  }
  if (auto e = kExtended.find(name); e != kExtended.end()) {
    *key = {0, e->second};
    return true;
  }
  // The exact length keeps the letter F apart from the function keys: "AltF" ends here, "AltF1"
  // goes on to the prefixes.
  if (name.size() == 4 && name.rfind("Alt", 0) == 0 && name[3] >= 'A' && name[3] <= 'Z') {
    *key = {0, pc::ScanCodeOf(static_cast<uint8_t>(name[3]))};
    return true;
  }
  // A family of function keys: its prefix, the routine from key number to scan code, and the
  // highest number accepted.
  struct Prefix {
    const char* text;
    uint8_t (*scan)(int);
    int last;
  } prefixes[] = {{"ShiftF", pc::ShiftFunctionScan, 10},
                  {"CtrlF", pc::CtrlFunctionScan, 10},
                  {"AltF", pc::AltFunctionScan, 10},
                  {"F", pc::FunctionScan, 12}};
  for (const Prefix& p : prefixes) {
    std::string pre = p.text;
    if (name.rfind(pre, 0) != 0 || name.size() == pre.size()) continue;
    std::string digits = name.substr(pre.size());
    // No two prefixes start with the same letter, so a wrong tail can end the search at once.
    // Without this test atoi would take "F1x" as F1.
    if (digits.find_first_not_of("0123456789") != std::string::npos) return false;
    int n = std::atoi(digits.c_str());
    if (n < 1 || n > p.last) return false;
    *key = {0, p.scan(n)};
    return true;
  }
  return false;
}

}  // namespace

std::vector<ScriptKey> ParseKeyScript(const std::string& script) {
  std::vector<ScriptKey> keys;
  for (size_t i = 0; i < script.size(); ++i) {
    if (script[i] != '{') {
      keys.push_back(Typed(static_cast<uint8_t>(script[i])));
      continue;
    }
    // Tested before the search for a closing brace, or "{{x" would count as an unclosed name.
    if (i + 1 < script.size() && script[i + 1] == '{') {
      keys.push_back(Typed('{'));
      ++i;
      continue;
    }
    size_t end = script.find('}', i);
    // The rest cannot be split into keys, so parsing stops; "a{Enter" still returns the a.
    if (end == std::string::npos) {
      ADD_FAILURE() << "key script without its closing brace: " << script.substr(i);
      break;
    }
    std::string name = script.substr(i + 1, end - i - 1);
    // Leaves i on the closing brace for the loop's own step: in "{Up}x" it goes to 3, then 4, the
    // x.
    i = end;
    ScriptKey key{};
    if (Named(name, &key)) {
      keys.push_back(key);
    } else {
      ADD_FAILURE() << "unknown key name {" << name << "}";
    }
  }
  return keys;
}

void TypeKeys(const std::string& script) {
  for (const ScriptKey& k : ParseKeyScript(script)) pc::PushKey(k.ch, k.scan);
}

}  // namespace testing_support
