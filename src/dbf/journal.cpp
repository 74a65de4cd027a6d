// The rollback journal of a shared table (journal.h has the design).
#include "dbf/journal.h"

#include <algorithm>
#include <cstring>

#include "dbf/dbf.h"
#include "rdd/rdd.h"
#include "platform/clock.h"
#include "dbf/internal.h"

namespace xrt {
namespace {

// Old bytes are saved in units of this size, aligned to the file's start. A 10-byte write at
// offset 1020 touches bytes 1020 to 1029, so blocks 1 and 2 are both saved.
constexpr uint32_t kBlock = 512;
constexpr uint32_t kChangeLock = kLockBase - 1;  // on the table file, beside the append lock
constexpr uint8_t kFileEntry = 1, kBlockEntry = 2;

// FNV-1a, 32 bits. Entry and Rollback carry on the same loop from the salt's hash, so the
// multiplier must stay the same in all three places.
uint32_t Fnv(const uint8_t* p, size_t n) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

// Low byte first: Put(v, 0x1234, 2) appends 34 12, and Get reads it back.
void Put(std::vector<uint8_t>& v, uint64_t x, int bytes) {
  for (int i = 0; i < bytes; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

uint64_t Get(const uint8_t* p, int bytes) {
  uint64_t x = 0;
  for (int i = 0; i < bytes; ++i) x |= uint64_t{p[i]} << (8 * i);
  return x;
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Rollback opens the folder plus this name for writing, so a name read from the journal is refused
// if it holds '/', starts with a dot or has another extension. Only the last dot counts and case
// does not: "CUST.DBF" passes, "cust.dbf.jnl" fails.
bool RestorableName(const std::string& name) {
  if (name.empty() || name.size() > 255 || name.find('/') != std::string::npos || name[0] == '.') return false;
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) return false;
  const std::string ext = Lower(name.substr(dot));
  return ext == ".dbf" || ext == ".dbt" || ext == ".fpt" || ext == ".ntx" || ext == ".cdx";
}

std::string NameOnly(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The folder keeps its trailing slash so that a bare name can be appended: "data/cust.dbf" gives
// "data/" and "data/cust.dbf.jnl". The journal itself is opened only when first needed.
ChangeJournal::ChangeJournal(const std::string& table, platform::FileHandle lockFile) : lockFile_(lockFile) {
  const size_t slash = table.find_last_of("/\\");
  folder_ = slash == std::string::npos ? std::string() : table.substr(0, slash + 1);
  path_ = table + ".jnl";
}

// Destroyed inside a change, the object stops watching and unlocks but leaves the entries in
// place, so the next Begin or RecoverIfHot undoes that change. The lock file is not closed here.
ChangeJournal::~ChangeJournal() {
  if (depth_) {
    platform::SetWriteObserver(nullptr);
    (void)platform::FileUnlock(lockFile_, kChangeLock, 1);
  }
  if (journal_ != platform::kNoFile) (void)platform::FileClose(journal_);
}

bool ChangeJournal::Open() {
  if (journal_ != platform::kNoFile) return true;
  journal_ = platform::FileOpenOrCreate(path_.c_str());
  return journal_ != platform::kNoFile;
}

void ChangeJournal::Track(platform::FileHandle f, const std::string& name) {
  if (f == platform::kNoFile) return;
  // A handle is listed at most once; tracking it again replaces its old identity and name.
  Untrack(f);
  uint8_t id = 0;
  // One above the highest id in use, so gaps are not refilled: with ids 0 and 2 listed, the new
  // file gets 3.
  for (const Tracked& t : files_) id = static_cast<uint8_t>(std::max<unsigned>(id, t.id + 1u));
  files_.push_back({f, platform::FileIdentity(f), NameOnly(name), false, id, 0});
}

void ChangeJournal::Untrack(platform::FileHandle f) {
  for (size_t i = 0; i < files_.size(); ++i)
    if (files_[i].handle == f) {
      files_.erase(files_.begin() + static_cast<long>(i));
      return;
    }
}

// The tracked file behind a handle; a handle closed and opened again on
// another file is no longer the tracked one.
ChangeJournal::Tracked* ChangeJournal::Find(platform::FileHandle f) {
  for (Tracked& t : files_)
    if (t.handle == f) return t.announced || platform::FileIdentity(f) == t.identity ? &t : nullptr;
  return nullptr;
}

// Ends the entry that starts at `start` in `out` with its sum.
void ChangeJournal::Entry(std::vector<uint8_t>& out, size_t start) {
  uint8_t salt[8];
  for (int i = 0; i < 8; ++i) salt[i] = static_cast<uint8_t>(salt_ >> (8 * i));
  // The salt is summed first though it is stored only in the journal's head. Leftover bytes of an
  // earlier change therefore fail the check in Rollback.
  uint32_t h = Fnv(salt, 8);
  for (size_t i = start; i < out.size(); ++i) h = (h ^ out[i]) * 16777619u;
  Put(out, h, 4);
}

// Writes the entries gathered for one write of a tracked file, in one go,
// before that write happens.
bool ChangeJournal::Flush(std::vector<uint8_t>& out) {
  // Empty when every touched block was already saved or lies beyond the old end.
  if (out.empty()) return true;
  if (!platform::FileWriteAtDirect(journal_, end_, out.data(), static_cast<uint32_t>(out.size()))) return false;
  end_ += out.size();
  out.clear();
  // Against power loss the old bytes are on disk before the new ones go.
  return !journalSync || platform::FileFlush(journal_);
}

bool ChangeJournal::Announce(Tracked& t, std::vector<uint8_t>& out) {
  if (t.announced) return true;
  const int64_t size = platform::FileRegularSize(t.handle);
  if (size < 0) return false;
  // The 12-byte head travels in the same write as the change's first file entry.
  if (end_ == 0 && out.empty()) {
    for (char c : std::string("XJN1")) out.push_back(static_cast<uint8_t>(c));
    Put(out, salt_, 8);
  }
  const size_t start = out.size();
  out.push_back(kFileEntry);
  out.push_back(t.id);
  Put(out, t.name.size(), 2);
  for (char c : t.name) out.push_back(static_cast<uint8_t>(c));
  Put(out, static_cast<uint64_t>(size), 8);
  Entry(out, start);
  t.announced = true;
  t.before = static_cast<uint64_t>(size);
  return true;
}

bool ChangeJournal::Save(Tracked& t, uint64_t offset, uint64_t n) {
  std::vector<uint8_t> out;
  if (!Announce(t, out)) return false;
  // With offset 1000, n 100 and an old size of 1300, blocks 1 and 2 are visited; block 2 yields
  // only the 276 bytes up to the old end.
  for (uint64_t b = offset / kBlock; b * kBlock < offset + n; ++b) {
    if (b * kBlock >= t.before) break;  // beyond the old end: cut off on rollback
    const uint64_t key = uint64_t{t.id} << 48 | b;
    // A block is saved once per change. At a second write it already holds new bytes, and saving
    // those would make Rollback restore the wrong state.
    if (!saved_.insert(key).second) continue;
    uint8_t bytes[kBlock];
    const int64_t got = platform::FileReadAt(t.handle, b * kBlock, bytes, kBlock);
    if (got < 0) return false;
    if (got == 0) continue;
    const size_t start = out.size();
    out.push_back(kBlockEntry);
    out.push_back(t.id);
    Put(out, b * kBlock, 8);
    Put(out, static_cast<uint64_t>(got), 4);
    // 14 is the block entry's fixed part: kind 1, id 1, offset 8, length 4.
    out.resize(start + 14 + static_cast<size_t>(got));
    std::memcpy(out.data() + start + 14, bytes, static_cast<size_t>(got));
    Entry(out, start);
  }
  return Flush(out);
}

bool ChangeJournal::BeforeWrite(platform::FileHandle f, uint64_t offset, uint32_t n) {
  Tracked* t = Find(f);
  return !t || n == 0 || Save(*t, offset, n);
}

bool ChangeJournal::BeforeTruncate(platform::FileHandle f, uint64_t size) {
  Tracked* t = Find(f);
  if (!t) return true;
  const int64_t now = platform::FileRegularSize(f);
  // Growing a file destroys no bytes, but its old size must be recorded so that Rollback can cut
  // it back.
  if (now <= static_cast<int64_t>(size)) {
    std::vector<uint8_t> out;
    return Announce(*t, out) && Flush(out);
  }
  // The tail about to be cut is saved like an overwrite: shrinking 2000 bytes to 1000 saves blocks
  // 1 to 3.
  return Save(*t, size, static_cast<uint64_t>(now) - size);
}

bool ChangeJournal::Rollback() {
  uint8_t head[12];
  const int64_t got = platform::FileReadAt(journal_, 0, head, sizeof head);
  if (got < 12 || std::memcmp(head, "XJN1", 4) != 0) return true;  // nothing to undo
  const int64_t size = platform::FileRegularSize(journal_);
  if (size <= 12 || size > (int64_t{1} << 31)) return Invalidate();
  std::vector<uint8_t> j(static_cast<size_t>(size));
  if (platform::FileReadAt(journal_, 0, j.data(), static_cast<uint32_t>(size)) != size) return false;
  const uint32_t seed = Fnv(&j[4], 8);
  auto sum = [&](size_t at, size_t length) {
    uint32_t h = seed;
    for (size_t i = at; i < at + length; ++i) h = (h ^ j[i]) * 16777619u;
    return h;
  };
  struct File {
    std::string name;
    uint64_t before = 0;
    platform::FileHandle h = platform::kNoFile;
  };
  // One slot for each value of the one-byte id, so an id from the journal indexes directly.
  std::vector<File> files(256);
  bool ok = true;
  size_t at = 12;
  while (at + 2 <= j.size()) {
    const uint8_t kind = j[at], id = j[at + 1];
    size_t length = 0;
    // Length excludes the sum: an 8-character name gives 4 + 8 + 8 = 20, and the next entry starts
    // 24 bytes on. Zero means an unknown kind or a cut-off entry and ends the loop.
    if (kind == kFileEntry && at + 4 <= j.size()) length = 4 + Get(&j[at + 2], 2) + 8;
    else if (kind == kBlockEntry && at + 14 <= j.size()) length = 14 + Get(&j[at + 10], 4);
    if (length == 0 || at + length + 4 > j.size() || Get(&j[at + length], 4) != sum(at, length)) break;
    if (kind == kFileEntry) {
      const std::string name(reinterpret_cast<const char*>(&j[at + 4]), Get(&j[at + 2], 2));
      // A refused name leaves its slot without a handle, so the blocks of that id are skipped
      // while other files are still restored.
      if (RestorableName(name) && files[id].name.empty()) {
        files[id].name = name;
        files[id].before = Get(&j[at + length - 8], 8);
        files[id].h = platform::FileOpen((folder_ + name).c_str(), true);
        if (files[id].h == platform::kNoFile) ok = false;
      }
    } else if (files[id].h != platform::kNoFile) {
      ok &= platform::FileWriteAtDirect(files[id].h, Get(&j[at + 2], 8), &j[at + 14], static_cast<uint32_t>(length - 14));
    }
    at += length + 4;
  }
  // Sizes are corrected after all blocks are back; a file that was shortened has regained its
  // length through those writes.
  for (File& f : files) {
    if (f.h == platform::kNoFile) continue;
    const int64_t now = platform::FileRegularSize(f.h);
    if (now > static_cast<int64_t>(f.before)) ok &= platform::FileTruncate(f.h, f.before);
    if (journalSync) ok &= platform::FileFlush(f.h);
    (void)platform::FileClose(f.h);
  }
  // The journal is emptied only if every step succeeded. Otherwise it stays and can be replayed,
  // since writing the same old bytes again gives the same result.
  return ok && Invalidate();
}

bool ChangeJournal::Invalidate() {
  static const uint8_t zero[4] = {};
  return platform::FileWriteAtDirect(journal_, 0, zero, 4) && (!journalSync || platform::FileFlush(journal_));
}

bool ChangeJournal::Begin() {
  // Only the outermost call does the work. A failed Begin resets the depth to 0, and End at depth
  // 0 does nothing.
  if (depth_++) return true;
  if (!Open()) {
    depth_ = 0;
    return false;
  }
  if (!platform::FileLockWait(lockFile_, kChangeLock, 1)) {
    depth_ = 0;
    return false;
  }
  // Must run under the change lock, where a marked journal can no longer belong to a running
  // change.
  if (!Rollback()) {
    (void)platform::FileUnlock(lockFile_, kChangeLock, 1);
    depth_ = 0;
    return false;
  }
  end_ = 0;
  salt_ = salt_ * 6364136223846793005ull + 1442695040888963407ull + platform::MonotonicNs();
  saved_.clear();
  for (Tracked& t : files_) t.announced = false;
  // Set last, so that the writes of the rollback above are not themselves journaled.
  platform::SetWriteObserver(this);
  return true;
}

bool ChangeJournal::End(bool failed) {
  if (depth_ == 0) return true;
  // Failure at an inner level is remembered until the outermost End, even if the outer levels
  // succeed.
  if (failed) failed_ = true;
  if (--depth_) return true;
  // Watching stops before Rollback, whose restoring writes would otherwise add entries to the
  // journal it is replaying.
  platform::SetWriteObserver(nullptr);
  // A change that failed part way (a write refused, a full disk) is undone
  // at once, as a killed one would be by the next process.
  bool synced = true;
  // The changed files reach the disk before the journal is emptied; the other order could lose
  // both old and new bytes in a power cut.
  if (journalSync && end_ && !failed_)
    for (const Tracked& t : files_)
      if (t.announced) synced &= platform::FileFlush(t.handle);
  // If emptying fails, the entries remain after the unlock and the next Begin rolls them back.
  const bool emptied = end_ == 0 || (synced && (failed_ ? Rollback() : Invalidate()));
  failed_ = false;
  end_ = 0;
  (void)platform::FileUnlock(lockFile_, kChangeLock, 1);
  return emptied;
}

bool ChangeJournal::RecoverIfHot() {
  if (!platform::FileExists(path_.c_str())) return true;
  if (!Open()) return false;
  uint8_t head[4];
  // A first look without the lock; Rollback reads the head again under it, as a writer may have
  // finished in between.
  if (platform::FileReadAt(journal_, 0, head, 4) != 4 || std::memcmp(head, "XJN1", 4) != 0) return true;
  if (!platform::FileLock(lockFile_, kChangeLock, 1)) return false;  // a live writer: its change is running
  const bool ok = Rollback();
  (void)platform::FileUnlock(lockFile_, kChangeLock, 1);
  return ok;
}

// Takes no lock. A journal that cannot be opened answers false, like one that does not exist.
bool JournalHasEntries(const std::string& table) {
  const std::string path = table + ".jnl";
  if (!platform::FileExists(path.c_str())) return false;
  const platform::FileHandle f = platform::FileOpen(path.c_str(), false);
  if (f == platform::kNoFile) return false;
  uint8_t head[4] = {};
  const bool hot = platform::FileReadAt(f, 0, head, 4) == 4 && std::memcmp(head, "XJN1", 4) == 0;
  (void)platform::FileClose(f);
  return hot;
}

// Answers 0 without a journal, so callers need not test for one. Otherwise a nonzero status means
// that no change was begun.
uint16_t BeginChange(DbfArea* d) {
  if (!d->journal) return 0;
  if (d->journal->Begin()) return 0;
  return DbfRaise(d, kGenWrite, 1011, 0, FileErrorCode());
}

uint16_t EndChange(DbfArea* d, uint16_t status) {
  if (!d->journal) return status;
  // A nonzero status makes End roll back and is returned unchanged, so the first error is not
  // masked by one from the journal.
  if (d->journal->End(status != 0) || status) return status;
  return DbfRaise(d, kGenWrite, 1011, 0, FileErrorCode());
}

void TrackFile(DbfArea* d, FileHandle f, const std::string& name) {
  if (d->journal) d->journal->Track(f, name);
}

void UntrackFile(DbfArea* d, FileHandle f) {
  if (d->journal) d->journal->Untrack(f);
}

}  // namespace xrt
