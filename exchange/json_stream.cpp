// JSON written item by item.
#include "exchange/json_stream.h"

// Appends JSON to the caller's text piece by piece, keeping one flag per open container for
// whether it holds items yet. Values and keys first go through BeforeValue, which writes the
// comma, line break and indent that are due, so nothing already written needs changing. Key sets
// after_key_, and the value after it clears the flag and stays on the key's line.
void JsonStream::Indent(size_t depth) {
  out_->push_back('\n');
  out_->append(depth * 2, ' ');
}

void JsonStream::BeforeValue() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  // With no container open, a value gets neither comma nor line break.
  if (has_items_.empty()) return;
  if (has_items_.back()) out_->push_back(',');
  has_items_.back() = true;
  Indent(has_items_.size());
}

void JsonStream::Open(char bracket) {
  BeforeValue();
  out_->push_back(bracket);
  has_items_.push_back(false);
}

void JsonStream::Close(char bracket) {
  bool items = has_items_.back();
  has_items_.pop_back();
  // An empty container closes right after its opening bracket.
  if (items) Indent(has_items_.size());
  out_->push_back(bracket);
}

void JsonStream::Key(std::string_view name) {
  BeforeValue();
  Quoted(name);
  out_->append(": ");
  after_key_ = true;
}

void JsonStream::String(std::string_view value) {
  BeforeValue();
  Quoted(value);
}

void JsonStream::Bool(bool value) {
  BeforeValue();
  out_->append(value ? "true" : "false");
}

void JsonStream::Number(int64_t value) {
  BeforeValue();
  out_->append(std::to_string(value));
}

void JsonStream::Quoted(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  out_->push_back('"');
  size_t plain = 0;  // start of the characters not yet written
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out_->append(text.data() + plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '"': out_->append("\\\""); break;
      case '\\': out_->append("\\\\"); break;
      case '\b': out_->append("\\b"); break;
      case '\f': out_->append("\\f"); break;
      case '\n': out_->append("\\n"); break;
      case '\r': out_->append("\\r"); break;
      case '\t': out_->append("\\t"); break;
      default:
        // Control characters here are below 0x20, so two hex digits do: 0x1f ends in 1f.
        out_->append("\\u00");
        out_->push_back(kHex[c >> 4]);
        out_->push_back(kHex[c & 15]);
    }
  }
  out_->append(text.data() + plain, text.size() - plain);
  out_->push_back('"');
}
