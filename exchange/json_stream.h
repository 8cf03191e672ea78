// Internal to exchange/: JSON written item by item into a text that the
// caller empties as it goes, laid out as a JSON document dumped with an
// indent of two (nested containers on lines of their own, "key": value,
// "[]" and "{}" for empty containers). Strings are UTF-8 and written with
// the escapes \" \\ \b \f \n \r \t and \u00XX for the other control
// characters; nothing else is escaped.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class JsonStream {
 public:
  // Writes into *out (appends; the caller may take and clear it between
  // calls).
  explicit JsonStream(std::string* out) : out_(out) {}
  void BeginArray() { Open('['); }
  // Continues, as an array whose opening was written elsewhere (and that
  // already holds items when has_items is set): the next value is one of
  // its items. Replaces what was open.
  void ContinueArray(bool has_items) {
    has_items_.assign(1, has_items);
    after_key_ = false;
  }
  void EndArray() { Close(']'); }
  // Continues inside an object whose opening brace was written elsewhere,
  // with depth containers open counting that object (2: an object that is
  // an item of the outermost array) and no member yet. Replaces what was
  // open.
  void ContinueObject(size_t depth) {
    has_items_.assign(depth, true);
    if (depth > 0) has_items_.back() = false;
    after_key_ = false;
  }
  void BeginObject() { Open('{'); }
  void EndObject() { Close('}'); }
  // The name of the next member of the current object.
  void Key(std::string_view name);
  void String(std::string_view value);
  void Bool(bool value);
  void Number(int64_t value);
  // Members of the current object.
  void Member(std::string_view name, std::string_view value) {
    Key(name);
    String(value);
  }
  void Member(std::string_view name, const char* value) { Member(name, std::string_view(value)); }
  void Member(std::string_view name, bool value) {
    Key(name);
    Bool(value);
  }

 private:
  void Open(char bracket);
  void Close(char bracket);
  void BeforeValue();
  void Indent(size_t depth);
  void Quoted(std::string_view text);

  std::string* out_;
  std::vector<bool> has_items_;  // one per open container
  bool after_key_ = false;
};
