// The builds of the keys: one index (Index_On: generate, sort, write the
// tree) or several together (Index_On_All at start-up: one read of the
// table, the keys sorted in runs of bounded memory on threads, each tree
// written as its runs are merged).
#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "index/build_internal.h"
#include "index/key_runs.h"
#include "index/sort.h"
#include "index/tree_writer.h"
#include "platform/console.h"
#include "platform/heap.h"

namespace ix {

void (*WorkerFaultForTesting)(size_t job) = nullptr;

void Progress(const std::string& text) {
  if (IndexProgress) pc::Write(text);
}

void Workers::Start(size_t b, std::function<void()> job) {
  auto guarded = [this, b, job = std::move(job)] {
    try {
      if (WorkerFaultForTesting) WorkerFaultForTesting(b);
      job();
    } catch (...) {
      failed_[b] = 1;
    }
  };
  try {
    threads_[b] = std::thread(guarded);
  } catch (const std::system_error&) {
    guarded();
  }
}

void Workers::Wait() {
  for (size_t b = 0; b < threads_.size(); ++b) Wait(b);
}

void Workers::Wait(size_t b) {
  if (threads_[b].joinable()) threads_[b].join();
}

namespace {

// The key of the current record as the index stores it, into key; false
// after raising an error.
bool KeyOfRecord(OpenIndex& ix, KeyMaker key_maker, std::string& key) {
  std::string text = key_maker();
  if (Failed()) return false;
  // A plain key is stored as the text itself.
  if (ix.soundex || ix.descending)
    key = Transform(ix, text);
  else
    key.swap(text);
  if (key.size() != ix.key_length) {
    RaiseError(kErrInvalidSize, KeyLengthText(ix, ix.soundex || ix.descending ? text : key, " [Index_On]"));
    return false;
  }
  return true;
}

// Advances the spinner by steps, as far as its cell can show (modulo four).
void SpinnerSteps(int64_t steps) {
  for (int64_t t = steps % 4; t > 0; --t) SpinnerTick();
}

// The heap the run buffers of the builds together take: 128 bytes a record
// (fewer runs to merge), but no less than kLeastRunBytes and no more than
// kMostRunBytes, so the first start stays in bounded memory whatever the
// size of the catalog.
constexpr int64_t kRunBytesPerRecord = 128;
constexpr int64_t kLeastRunBytes = int64_t(40) << 20;
constexpr int64_t kMostRunBytes = int64_t(128) << 20;
// Runs shorter than this are not worth the merge: the builds are made one
// after the other instead.
constexpr int32_t kLeastRun = 4096;

// The state of the builds together.
struct Together {
  Together(std::vector<OpenIndex>& builds, int32_t records) : ixs(builds), count(records) {}
  std::vector<OpenIndex>& ixs;
  const int32_t count;
  std::vector<std::unique_ptr<KeyRuns>> runs;
  SortFile file;
  std::vector<char> failed;                        // a build whose sort failed on its thread
  std::vector<uint64_t> steps;                     // each build's quicksort steps
  std::vector<std::unique_ptr<RunStarts>> starts;  // each build's runs of equal keys
  int32_t reads = 0;
  // Each build's places of its records (rank), and the quicksorts over
  // them on threads (waited for before the rank arrays go).
  struct Ranks {
    std::vector<int32_t*> at;
    size_t bytes = 0;
    ~Ranks() {
      for (int32_t* r : at)
        if (r) pc::HeapFree(r, bytes);
    }
  } ranks;
  std::unique_ptr<Workers> sorts;
};

// A run buffer for every build, all for the same number of records, within
// the run bytes and what the heap has; false when the runs would be short.
bool MakeRuns(Together& t) {
  size_t per_record = 0;
  for (const OpenIndex& ix : t.ixs) per_record += KeyRuns::BytesPerItem(ix.key_length);
  // Beside the runs: each build's places of the records and the run of each
  // item (5 bytes a record), the read buffer of one merge.
  const int64_t beside = int64_t(t.ixs.size()) * 5 * int64_t(t.count) + int64_t(KeyRuns::kReadBytes);
  const int64_t wanted = std::clamp(kRunBytesPerRecord * t.count, kLeastRunBytes, kMostRunBytes);
  const int64_t budget = std::min<int64_t>(wanted, pc::MaxAvail() - beside - kSortReserve);
  if (budget <= 0) return false;
  const int32_t capacity = int32_t(std::min<int64_t>(t.count, budget / int64_t(per_record)));
  if (capacity < std::min(kLeastRun, t.count)) return false;
  if (size_t((t.count - 1) / capacity) + 1 > KeyRuns::kMostRuns) return false;
  for (const OpenIndex& ix : t.ixs) {
    t.runs.push_back(std::make_unique<KeyRuns>(ix.key_length, capacity));
    if (!t.runs.back()->Ready()) return false;
  }
  t.failed.assign(t.ixs.size(), 0);
  return true;
}

// Sorts every build's run buffer, each on a thread of its own.
void SortBuffers(Together& t) {
  Workers w(t.runs.size());
  for (size_t b = 0; b < t.runs.size(); ++b) w.Start(b, [&t, b] { t.runs[b]->SortBuffer(); });
  w.Wait();
  for (size_t b = 0; b < t.runs.size(); ++b) t.failed[b] |= w.Failed(b);
}

// The fields that any of the key makers reads (all, when one has not said).
bool FieldsOfAll(const std::vector<OpenIndex>& ixs, std::vector<bool>& fields) {
  for (const OpenIndex& ix : ixs) {
    std::vector<bool> f;
    if (!KeyFieldsOf(ix.key_maker, FieldCount(), f)) return false;
    if (fields.empty()) fields.assign(f.size(), false);
    for (size_t n = 0; n < f.size(); ++n)
      if (f[n]) fields[n] = true;
  }
  return true;
}

// Every record read once and keyed for every build; full run buffers are
// sorted and spilled. An error is left for Index_On to raise: it is quietly
// forgotten here (false).
bool ReadAllKeys(Together& t) {
  std::vector<bool> fields;
  const bool some_fields = FieldsOfAll(t.ixs, fields);
  const bool screen = ErrorScreenOn;
  const std::string text = ContextText;
  ErrorScreenOn = false;
  ErrorNumber = 0;
  Indexing = true;
  bool ok = true;
  std::string key;
  for (int32_t r = 1; r <= t.count && ok; ++r) {
    int32_t rr = r;
    if (some_fields) {
      LoadRecordFields(rr, fields);
    } else {
      LoadRecord(rr);
    }
    ++t.reads;
    ok = !Failed();
    for (size_t b = 0; b < t.ixs.size() && ok; ++b) {
      ok = KeyOfRecord(t.ixs[b], t.ixs[b].key_maker, key);
      if (ok) t.runs[b]->Add(r, key);
    }
    if (ok && r < t.count && t.runs[0]->Full()) {
      SortBuffers(t);
      for (size_t b = 0; b < t.runs.size() && ok; ++b) ok = t.runs[b]->Spill(t.file);
    }
  }
  if (ok) SortBuffers(t);
  Indexing = false;
  ErrorScreenOn = screen;
  if (!ok) {
    ErrorNumber = 0;
    ContextText = text;
  }
  return ok;
}

// Each build's places of its records, by one pass of its merge, and the
// steps its quicksort would take over them, each such sort on a thread of
// its own while the next build's runs are merged. False (quietly) when the
// sort file cannot be read back.
bool SortSteps(Together& t) {
  const size_t n = t.ixs.size();
  t.ranks.at.assign(n, nullptr);
  t.ranks.bytes = size_t(t.count) * sizeof(int32_t);
  t.starts.resize(n);
  t.steps.assign(n, 0);
  t.sorts = std::make_unique<Workers>(n);
  const bool screen = ErrorScreenOn;
  ErrorScreenOn = false;
  bool ok = true;
  bool in_buffers = true;
  for (size_t b = 0; b < n && ok; ++b) {
    if (t.failed[b]) continue;
    const size_t bytes = t.ranks.bytes;
    int32_t*& rank = t.ranks.at[b];
    rank = static_cast<int32_t*>(pc::MaxAvail() > int64_t(bytes) ? pc::HeapAlloc(bytes) : nullptr);
    t.starts[b] = std::make_unique<RunStarts>(t.count);
    ok = rank && t.runs[b]->PrepareSurvey();
    in_buffers = in_buffers && t.runs[b]->InBuffer();
  }
  auto steps = [&t](size_t b) { return [&t, b] { t.steps[b] = QuicksortSteps(t.ranks.at[b], t.count); }; };
  if (ok && in_buffers) {
    // Nothing in the sort file: the surveys, too, on threads.
    Workers surveys(n);
    for (size_t b = 0; b < n; ++b)
      if (t.ranks.at[b]) surveys.Start(b, [&t, b] { t.runs[b]->Survey(t.file, *t.starts[b], t.ranks.at[b]); });
    surveys.Wait();
    for (size_t b = 0; b < n; ++b) {
      t.failed[b] |= surveys.Failed(b);
      if (t.ranks.at[b] && !t.failed[b]) t.sorts->Start(b, steps(b));
    }
  } else {
    // Each survey reads the sort file here; the quicksort it allows runs on
    // a thread while the next build's runs are merged.
    for (size_t b = 0; b < n && ok; ++b) {
      if (!t.ranks.at[b]) continue;
      ok = t.runs[b]->Survey(t.file, *t.starts[b], t.ranks.at[b]);
      if (ok) t.sorts->Start(b, steps(b));
    }
  }
  ErrorScreenOn = screen;
  if (!ok) {
    t.sorts->Wait();
    ErrorNumber = 0;
    return false;
  }
  return true;
}

// Writes build b's file as its Index_On writes it, the tree laid out as its
// runs are merged once more.
void WriteBuild(Together& t, size_t b) {
  Guarded(true, [&] {
    OpenIndex& ix = t.ixs[b];
    IndexFile file;
    if (!BeginIndexFile(ix, file)) return;
    bool written = false;
    if (!t.failed[b]) {
      Indexing = true;
      KeyRuns& runs = *t.runs[b];
      written = runs.Replay(t.file) && WriteTreeInOrder(ix, t.count, *t.starts[b], [&] { return runs.Next(); });
      Indexing = false;
    }
    // The quicksort's steps, counted on a thread while the tree was written.
    t.sorts->Wait(b);
    if (!Failed() && (t.failed[b] || t.sorts->Failed(b)))
      RaiseError(kErrInsufficientMemory, "Insufficient memory to sort keys: [Index_On]");
    if (!written || Failed()) {
      FinishIndexFile(ix, file);
      return;
    }
    if (t.steps[b] > 0) SpinnerSteps(int64_t((t.steps[b] - 1) % 4 + 1));
    EndIndexFile(ix, file);
  });
  t.runs[b].reset();
  t.starts[b].reset();
}

}  // namespace

// Generates, sorts and writes the tree of an index over N > 1 records.
bool BuildTree(OpenIndex& ix, KeyMaker key_maker, int32_t count) {
  SortArea sort(ix.key_length);
  if (!sort.Prepare(count)) return false;
  // Only the fields the key maker reads are decoded, when it has said which.
  // A build that stops early leaves the record it was on whole in the
  // buffer, as one that decodes every field does.
  std::vector<bool> fields;
  const bool some_fields = KeyFieldsOf(key_maker, FieldCount(), fields);
  auto stop = [&] {
    if (some_fields) RecordToBuffer();
    return false;
  };
  Progress("Generating keys...");
  std::string key;
  for (int32_t r = 1; r <= count; ++r) {
    int32_t rr = r;
    if (some_fields) {
      LoadRecordFields(rr, fields);
    } else {
      LoadRecord(rr);
    }
    if (Failed()) return stop();
    if (!KeyOfRecord(ix, key_maker, key)) return stop();
    if (!sort.Add(r, key)) return stop();
    if (IndexProgress) Progress("\r" + std::to_string(r));
  }
  Progress("\r" + std::string(10, ' ') + "\rSorting keys...   ");
  if (!sort.Sort()) return false;
  Progress("Creating Index File...");
  return WriteTree(ix, sort, count);
}

bool BuildTogether(std::vector<OpenIndex>& ixs, int32_t count) {
  TableDescriptor* table = CurrentTable();
  // A relation runs on every record read: the reads must be as many as
  // one build after the other makes.
  if (!table || table->relation) return false;
  Together t(ixs, count);
  if (!MakeRuns(t)) return false;
  const int32_t back = RecNo();
  const bool back_read = back >= 1 && back <= count;  // the read after each build
  if (!ReadAllKeys(t) || !SortSteps(t)) {
    // The buffer gets back the record it held; the spinner as if none of
    // this had been read: a step count that is a multiple of four.
    int32_t again = back;
    LoadRecord(again);
    SpinnerSteps(4 - (t.reads + (back_read ? 1 : 0)) % 4);
    return false;
  }
  if (back >= 1) {
    int32_t again = back;
    LoadRecord(again);
  }
  // The spinner as after one read of every record per build.
  SpinnerSteps(int64_t(ixs.size() - 1) * (int64_t(count) + (back_read ? 1 : 0)));
  for (size_t b = 0; b < ixs.size(); ++b) WriteBuild(t, b);
  return true;
}

}  // namespace ix
