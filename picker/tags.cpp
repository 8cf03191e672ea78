// The tags of the tag list: a doubly linked list of nodes on the heap, in the
// order in which the lines were tagged, handed out by NextTagged.
//
// Invariants:
//   1. g_count is the number of nodes between g_first and g_last.
//   2. Every node was taken from pc::HeapAlloc with sizeof(TagNode) bytes and
//      goes back with pc::HeapFree when it leaves the list.
#include "picker/picker_internal.h"
#include "platform/heap.h"
#include "runtime/errors.h"

namespace picker {
namespace {

struct TagNode {
  int32_t record;  // record number (line number in line mode)
  int32_t line;    // line number in the list
  TagNode* prev;
  TagNode* next;
};

TagNode* g_first = nullptr;
TagNode* g_last = nullptr;
int g_count = 0;

void Unlink(TagNode* n) {
  (n->prev ? n->prev->next : g_first) = n->next;
  (n->next ? n->next->prev : g_last) = n->prev;
  pc::HeapFree(n, sizeof(TagNode));
  --g_count;
}

}  // namespace

void DiscardTags() {
  while (g_first != nullptr) Unlink(g_first);
}

bool AddTag(int32_t record, int32_t line) {
  if (pc::MaxAvail() <= int64_t(sizeof(TagNode))) {
    RaiseError(kErrInsufficientMemory, "[TagItems]");
    return false;
  }
  auto* n = static_cast<TagNode*>(pc::HeapAlloc(sizeof(TagNode)));
  if (n == nullptr) {
    RaiseError(kErrInsufficientMemory, "[TagItems]");
    return false;
  }
  *n = TagNode{record, line, g_last, nullptr};
  (g_last ? g_last->next : g_first) = n;
  g_last = n;
  ++g_count;
  return true;
}

void RemoveTag(int32_t line) {
  for (TagNode* n = g_first; n != nullptr; n = n->next) {
    if (n->line == line) {
      Unlink(n);
      return;
    }
  }
}

bool IsTagged(int32_t line) {
  for (TagNode* n = g_first; n != nullptr; n = n->next)
    if (n->line == line) return true;
  return false;
}

}  // namespace picker

int32_t NextTagged() {
  if (picker::g_first == nullptr) return 0;
  int32_t record = picker::g_first->record;
  picker::Unlink(picker::g_first);
  return record;
}

int TagCount() { return picker::g_count; }
