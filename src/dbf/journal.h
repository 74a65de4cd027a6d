#pragma once
// The rollback journal of a shared table: one change of the table (an
// append with its keys, a record written with its keys and memos, a header
// rewrite) runs under the table's change lock, and before any byte of the
// table, its memo file or an index file of the area is overwritten, the
// bytes as they were go to the journal "<table>.jnl". The change ends by
// emptying the journal, then the lock goes. A process that takes the change
// lock and finds the journal holding entries knows that its writer died
// inside a change: it writes the old bytes back and cuts each file to its
// size before the change, so that every file is as it was (rollback). A
// change that fails part way (a write error) is rolled back by its own
// process at once.
//
// Journal layout (little-endian):
//   0   4   "XJN1"; zero bytes mark a journal with nothing to undo
//   4   8   the change's salt (new for every change)
//   then entries, each ending with a 4-byte FNV-1a sum of the salt and the
//   entry's other bytes:
//   file   u8 1, u8 id, u16 name length, name (no folder), u64 size before
//   block  u8 2, u8 id, u64 offset, u32 length, the old bytes
// The first entry whose sum does not hold ends the journal: a torn entry
// (the write it announced never started) or one left by an earlier change
// (another salt). A change ends by zeroing the first 4 bytes. Only names of
// the table's own kinds (.dbf .dbt .fpt .ntx .cdx) in the journal's folder
// are restored.
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/file.h"

namespace xrt {

// True when the table's journal holds a change to undo (or one running).
bool JournalHasEntries(const std::string& table);

class ChangeJournal final : public platform::WriteObserver {
 public:
  // `table` is the table file's name as opened; `lockFile` its handle.
  ChangeJournal(const std::string& table, platform::FileHandle lockFile);
  ~ChangeJournal();
  ChangeJournal(const ChangeJournal&) = delete;
  ChangeJournal& operator=(const ChangeJournal&) = delete;

  // The files of the area whose writes are journaled (name as opened).
  void Track(platform::FileHandle f, const std::string& name);
  void Untrack(platform::FileHandle f);

  // Begin takes the change lock (waiting), rolls back a journal left by a
  // dead writer and starts watching writes; nested calls only count. End
  // empties the journal and releases the lock at the outermost level.
  // False when the journal cannot be written or rolled back.
  [[nodiscard]] bool Begin();
  // A change ended with `failed` at any level is rolled back, not kept.
  [[nodiscard]] bool End(bool failed = false);
  // Rolls back a journal left by a dead writer, taking the change lock when
  // no other process holds it (an open does this); true when none is left.
  bool RecoverIfHot();

  bool BeforeWrite(platform::FileHandle f, uint64_t offset, uint32_t n) override;
  bool BeforeTruncate(platform::FileHandle f, uint64_t size) override;

 private:
  struct Tracked {
    platform::FileHandle handle;
    uint64_t identity;  // of the file behind the handle when tracked
    std::string name;   // without folder
    bool announced;     // its file entry is in the journal
    uint8_t id;
    uint64_t before;    // its size when announced
  };
  Tracked* Find(platform::FileHandle f);
  bool Announce(Tracked& t, std::vector<uint8_t>& out);
  bool Save(Tracked& t, uint64_t offset, uint64_t n);
  void Entry(std::vector<uint8_t>& out, size_t start);
  bool Flush(std::vector<uint8_t>& out);
  bool Rollback();
  bool Invalidate();
  bool Open();

  std::string folder_, path_;
  platform::FileHandle lockFile_;
  platform::FileHandle journal_ = platform::kNoFile;
  std::vector<Tracked> files_;
  std::unordered_set<uint64_t> saved_;  // id << 48 | block number, this change
  uint64_t end_ = 0;                    // journal length in this change
  uint64_t salt_ = 0;
  unsigned depth_ = 0;
  bool failed_ = false;
};

}  // namespace xrt
