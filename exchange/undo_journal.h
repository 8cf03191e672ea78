// Internal to exchange/: the undo journal of an import that adds a few
// articles to a large catalog, so that the import costs what it adds.
//
// The import changes the catalog's files where they are. Before the first
// change the journal PAGINOR.JNL (written as PAGINOR.JN$, synced, renamed)
// holds the length of every file of the catalog (or that it did not exist).
// While the import runs, what it appends past a file's old length goes to
// the file at once, and what it writes over the old bytes is held in memory
// (its reads see it). To commit, the old bytes of every range written over
// are added to the journal and synced, the held bytes are written and the
// changed files synced, and the journal is removed: the import stands.
//
// Journal text:
//   PAGINOR UNDO JOURNAL 1\n
//   FILE\t<old length, -1 when the file did not exist>\t<name>\n   (each file)
//   BEGIN\n
//   PAGE\t<file number from 0>\t<offset>\t<length>\n<the old bytes>\n  (each range)
//   END\n
// Rolling back (RollBackUndoJournal): every complete PAGE record is written
// back, every file cut to its old length (a new one removed), each synced,
// and the journal removed. A record cut short is ignored: the bytes it was
// to save were not written over yet.
//
// The import may only open, read, write, seek and size the catalog's files
// and create those that did not exist; a file it created may be removed
// again or renamed over another that did not exist (an index built in its
// work file), as the rollback removes both. Any other file call (a file
// created over, renamed, removed or cut below its old length; a file of
// another name written) is refused with error 5 and marks the transaction
// unsupported: the caller rolls it back and imports another way.
#pragma once
#include <memory>
#include <string>
#include <vector>

constexpr const char* kUndoJournalHead = "PAGINOR UNDO JOURNAL 1";

class UndoTransaction {
 public:
  UndoTransaction();
  ~UndoTransaction();  // ends the transaction's file calls (as End)
  // Writes the journal of the files (names in the current directory) and
  // takes over the file calls. 0, or the DOS error (nothing changed; no
  // journal left).
  int Begin(const std::vector<std::string>& files);
  // True when the import made a call the transaction cannot hold.
  bool Unsupported() const;
  // Gives the file calls back (every file of the catalog must be closed).
  void End();
  // Ends, saves the old bytes, writes the held ones, removes the journal.
  // 0, or the DOS error; the caller then rolls back.
  int Commit();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Rolls the catalog back from an undo journal whose text is given, and
// removes the journal. 0, or the DOS error; 13 (data invalid) when its head
// is not whole (nothing is then touched).
int RollBackUndoJournal(const std::string& journal_name, const std::string& text);
