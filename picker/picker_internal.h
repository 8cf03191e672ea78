// Internals of the file picker shared by its source files.
#pragma once
#include <cstdint>

#include "picker/picker.h"

namespace picker {

// The writable window descriptions.
ListWindow& PickWindowState();
ListWindow& TagWindowState();

// The list run shared by PickList, TagList and PickFile. tag selects the tag
// list's behaviour (mark column, Space, tags, result); letter_search the
// first-character search; notice shows the lines without a bar and ends on
// Esc only (result 0).
int32_t RunList(const ListWindow& w, PickLineProc line, int32_t first, int32_t last, int32_t start, bool tag,
                bool letter_search, bool notice = false);

// Tags (tags.cpp). DiscardTags frees every node; AddTag appends one (false
// and error 217 "[TagItems]" without heap); RemoveTag drops the node of a
// line; IsTagged tells whether a line has one.
void DiscardTags();
bool AddTag(int32_t record, int32_t line);
void RemoveTag(int32_t line);
bool IsTagged(int32_t line);

// Text width of a window: right - left - 1, one less with a mark column.
int16_t TextWidthOf(const ListWindow& w, bool tag);

}  // namespace picker
