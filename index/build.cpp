// Index building: Index_On over the current table and REINDEX of every
// open index of an area.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "index/build_internal.h"
#include "platform/console.h"

namespace ix {

namespace {
// The new index file of the build in progress (removed on every way out of
// the build, and at program end when the program was ended in one).
std::string build_work;

// The fields each key maker reads, as declared by SetKeyFields.
struct KeyFields {
  KeyMaker key_maker;
  std::vector<uint8_t> fields;
};
std::vector<KeyFields> key_fields;
}  // namespace

bool KeyFieldsOf(KeyMaker key_maker, int field_count, std::vector<bool>& flags) {
  flags.clear();
  for (const KeyFields& k : key_fields) {
    if (k.key_maker != key_maker) continue;
    std::vector<bool> f(size_t(field_count) + 1, false);
    for (uint8_t n : k.fields) {
      if (n < 1 || n > field_count) return false;
      f[n] = true;
    }
    flags.swap(f);
    return true;
  }
  return false;
}

void ForgetKeyFields() { key_fields.clear(); }

bool sort_file_open = false;

// The file an index is built in before it replaces name: the name with the
// extension $$N.
std::string BuildWorkName(const std::string& name) {
  size_t base = BaseStart(name);
  size_t dot = name.find('.', base);
  return (dot == std::string::npos ? name : name.substr(0, dot)) + ".$$N";
}

void RemoveBuildLeftovers() {
  if (!build_work.empty()) pc::FileDelete(build_work);
  build_work.clear();
  if (sort_file_open) pc::FileDelete(kSortFile);
  sort_file_open = false;
}

bool PrepareIndexOn(const std::string& text, KeyMaker key_maker, OpenIndex& ix) {
  if (TrimBlanks(text).empty()) {
    RaiseError(kErrInvalidParameter, "Index filename not specified. [Index_On/MakeIndex]");
    return false;
  }
  bool soundex = false, descending = false;
  std::string name = ParseOptions(text, nullptr, &soundex, &descending);
  if (!CurrentTable()) {
    RaiseError(kErrNoDatabaseInUse, "Database not open attempting to index to " + name + ". [Index_On/MakeIndex]");
    return false;
  }
  if (FileOpenAsIndex(name, nullptr, nullptr)) {
    RaiseError(kErrFileInUse, name + "  [MakeIndex/INDEX_ON]");
    return false;
  }
  if (!key_maker) {
    RaiseError(kErrInvalidParameter, "Attempt to index with NIL KeyMaker. [Index_On/MakeIndex]");
    return false;
  }
  ix.name = name;
  ix.soundex = soundex;
  ix.descending = descending;
  ix.key_maker = key_maker;
  if (soundex) {
    ix.key_length = SoundexLength;
  } else {
    std::string key = key_maker();
    if (Failed()) return false;
    if (key.empty() || key.size() > size_t(kMaxKey)) {
      ix.key_length = key.empty() ? 1 : kMaxKey;
      RaiseError(kErrInvalidSize, KeyLengthText(ix, key, " [Index_On]"));
      return false;
    }
    ix.key_length = uint8_t(key.size());
  }
  ix.node_size = ix.key_length + kHeaderBytes;
  ix.header.key_length = ix.key_length;
  ix.header.count = RecCount();
  return true;
}

void FinishIndexFile(OpenIndex& ix, IndexFile& f) {
  ix.view = nullptr;
  ix.view_file = -1;
  if (ix.file >= 0) pc::FileClose(ix.file);
  ix.file = -1;
  if (!build_work.empty()) pc::FileDelete(build_work);
  build_work.clear();
  ReleaseHeap(f.charged, kIndexRecordBytes);
}

bool BeginIndexFile(OpenIndex& ix, IndexFile& f) {
  f.charged = ChargeHeap(kIndexRecordBytes);
  if (!f.charged) {
    RaiseError(kErrInsufficientMemory, "Insufficient memory to create index " + ix.name + ". [Index_On/MakeIndex]");
    return false;
  }
  // The tree is written to a work file that replaces the index file in one
  // rename once it is whole: a build that fails or is cut off leaves the
  // index file as it was (or missing, as it was), never half written.
  f.work = BuildWorkName(ix.name);
  int err = pc::FileCreate(f.work, &ix.file);
  if (err) {
    ix.file = -1;
    RaiseError(uint16_t(err), "Error creating index file: " + ix.name);
    FinishIndexFile(ix, f);
    return false;
  }
  build_work = f.work;
  if (!WriteHeader(ix)) {
    FinishIndexFile(ix, f);
    return false;
  }
  return true;
}

void EndIndexFile(OpenIndex& ix, IndexFile& f) {
  WriteHeader(ix);
  if (!Failed()) {
    int err = pc::FileCommit(ix.file);
    if (err) RaiseError(uint16_t(err), "Error writing index file: " + ix.name + ". [Index_On]");
  }
  if (!Failed()) {
    int err = pc::FileClose(ix.file);
    ix.file = -1;
    if (err) RaiseError(uint16_t(err), "Error closing index file: " + ix.name);
  }
  if (!Failed()) {
    int err = pc::FileRename(f.work, ix.name);
    if (err)
      RaiseError(uint16_t(err), "Error writing index file: " + ix.name + ". [Index_On]");
    else
      build_work.clear();
  }
  FinishIndexFile(ix, f);
}

void IndexOn(const std::string& text, KeyMaker key_maker) {
  OpenIndex ix;
  if (!PrepareIndexOn(text, key_maker, ix)) return;
  IndexFile file;
  if (!BeginIndexFile(ix, file)) return;
  int32_t count = RecCount();
  uint8_t node[kNodeBytes] = {};
  Put32(node + kNode, 1);
  node[kKeyLen] = ix.key_length;
  if (count == 0) {
    if (!WriteRecordAt(ix, 1, node)) {
      FinishIndexFile(ix, file);
      return;
    }
  } else if (count == 1) {
    int32_t back = RecNo();
    if (back != 1) {
      int32_t one = 1;
      LoadRecord(one);
      if (Failed()) {
        FinishIndexFile(ix, file);
        return;
      }
    }
    bool ok = false;
    std::string key = StoredKey(ix, " [Index_On]", &ok);
    if (ok && back != 1 && back >= 1) LoadRecord(back);
    if (!ok || Failed()) {
      FinishIndexFile(ix, file);
      return;
    }
    Put32(node + kRec, 1);
    std::memcpy(node + kKey, key.data(), ix.key_length);
    if (!WriteRecordAt(ix, 1, node)) {
      FinishIndexFile(ix, file);
      return;
    }
    ix.header.first = ix.header.last = 1;
  } else {
    int32_t back = RecNo();
    Indexing = true;
    bool ok = BuildTree(ix, key_maker, count);
    Indexing = false;
    if (ok && back >= 1) LoadRecord(back);
    if (!ok || Failed()) {
      FinishIndexFile(ix, file);
      return;
    }
  }
  EndIndexFile(ix, file);
}

// Index_On_All: the builds together when nothing can tell them from builds
// one after the other; otherwise one after the other.
void IndexOnAll(const std::vector<IndexBuild>& builds) {
  auto one_by_one = [&] {
    for (const IndexBuild& b : builds) Guarded(true, [&] { IndexOn(b.text, b.key_maker); });
  };
  TableDescriptor* table = CurrentTable();
  const int32_t count = table ? RecCount() : 0;
  // Together only in memory, without the progress displays (which would
  // show one pass where there were several), over a real table of more
  // than one record, standing on a record or at its end.
  if (builds.size() < 2 || !IndexSortMemory || IndexProgress || RecordReadProgress || !table || table->is_virtual ||
      count < 2 || RecNo() < 1) {
    one_by_one();
    return;
  }
  // Each build as its Index_On would begin it, quietly: on any error they
  // are left to Index_On one after the other, which raises it in its place.
  std::vector<OpenIndex> ixs(builds.size());
  const bool screen = ErrorScreenOn;
  const std::string text = ContextText;
  ErrorScreenOn = false;
  ErrorNumber = 0;
  bool ready = true;
  for (size_t i = 0; i < builds.size() && ready; ++i) {
    ready = PrepareIndexOn(builds[i].text, builds[i].key_maker, ixs[i]);
    for (size_t j = 0; j < i && ready; ++j) ready = ixs[j].name != ixs[i].name;
  }
  ready = ready && ErrorNumber == 0;
  ErrorNumber = 0;
  ContextText = text;
  ErrorScreenOn = screen;
  if (!ready) {
    one_by_one();
    return;
  }
  if (!BuildTogether(ixs, count)) one_by_one();
}

static void Reindex() {
  if (!CurrentTable()) {
    RaiseError(kErrNoDatabaseInUse, "No database open in current work area [REINDEX]");
    return;
  }
  AreaIndexes* ap = Area();
  if (!ap || !AnyIndex(*ap)) {
    RaiseError(kErrIndexNotOpen, "No open indexes with " + TableName() + " [REINDEX]");
    return;
  }
  AreaIndexes& a = *ap;
  uint8_t order = a.order;
  // Back to order 1 without looking records up: the indexes may no longer
  // match the table (Pack has just moved its records), and Set_Index_To of
  // slot 1 positions the table afresh.
  if (order != 1) {
    a.order = 1;
    RebuildActive(a);
  }
  for (uint8_t s = 1; s <= kSlots; ++s) {
    OpenIndex* ix = a.opened[s];
    if (!ix) continue;
    bool had_cache = s == 1 && a.cache != nullptr;
    bool soundex = ix->soundex, descending = ix->descending;
    KeyMaker km = ix->key_maker;
    std::string name = ix->name;
    CloseSlot(a, s);
    if (Failed()) return;
    std::string opts = name + (soundex ? " SOUNDEX" : "") + (descending ? " DESCENDING" : "");
    Guarded(true, [&] { IndexOn(opts, km); });
    if (Failed()) return;
    Guarded(true, [&] { SetIndexTo(opts + (had_cache ? "" : " NOCACHE"), s, km); });
    if (Failed()) return;
  }
  if (order != 1 && a.opened[order]) {
    if (a.active[1]) {
      SetOrderTo(order);
    } else {
      // Slot 1 was closed while this order controlled: nothing to exchange
      // from, the order simply comes back.
      ChangeOrder(a, order, RecNo() > RecCount());
    }
  }
}

}  // namespace ix

using namespace ix;

void Index_On(const std::string& text, KeyMaker key_maker) {
  Guarded(true, [&] { IndexOn(text, key_maker); });
}

void Index_On_All(const std::vector<IndexBuild>& builds) { IndexOnAll(builds); }

void SetKeyFields(KeyMaker key_maker, const std::vector<uint8_t>& fields) {
  auto it =
      std::find_if(key_fields.begin(), key_fields.end(), [&](const KeyFields& k) { return k.key_maker == key_maker; });
  if (it != key_fields.end()) key_fields.erase(it);
  if (key_maker && !fields.empty()) key_fields.push_back({key_maker, fields});
}

void REINDEX() {
  Guarded(false, [] { Reindex(); });
}
