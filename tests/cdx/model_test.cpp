// The node cache's read-once and write-once cases, damaged compound files,
// random operations against an in-memory model, and shared use by
// separate processes.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>

#include "cdx_fixture.h"
#include "core/stack.h"

namespace xrt::test {
namespace {

using Model = CdxTest;

// Names come from (i * 7) % 97, so record 1 is n7 and record 14 is n1: keys arrive out of order.
// The first 97 records have distinct names and later ones repeat them, so 400 records give four or
// five per name. The other tests rely on these bytes and counts.
void Names(CdxTest& t, int records) {
  t.Run({"DBCREATE('t', {{'NAME','C',12,0},{'N','N',8,0}})"});
  t.Use("t");
  for (int i = 1; i <= records; ++i)
    t.Run({"DBAPPEND()", "T->NAME := 'n" + std::to_string((i * 7) % 97) + "'", "T->N := " + std::to_string(i % 17)});
  t.Run({"DBCOMMIT()"});
}

TEST_F(Model, CacheReadsOnceAndWritesOnce) {
  Names(*this, 3);
  ASSERT_EQ(Create(nullptr, "NAME", "NAME"), 0);
  CdxFile* f = FileAt(D(), 0);
  // The root is a byte offset into the file, which is why the raw reads and writes below can use
  // it directly.
  const uint32_t root = f->tags[0]->root;
  uint8_t a[kNodeSize], b[kNodeSize], disk[kNodeSize];
  // Opens the outer span. Reads and writes of nodes up to its matching EndCacheUse go through the
  // cache, while CdxReadAt shows what has reached the file.
  BeginCacheUse(f);
  ASSERT_TRUE(ReadNode(f, root, a));
  // A fill that no earlier read returned tells cached bytes from bytes read again.
  uint8_t other[kNodeSize];
  std::memset(other, 0x55, kNodeSize);
  ASSERT_TRUE(CdxWriteAt(f, root, other, kNodeSize));  // behind the cache's back
  ASSERT_TRUE(ReadNode(f, root, b));
  EXPECT_EQ(std::memcmp(a, b, kNodeSize), 0);  // read once: the cached bytes
  // Two writes of the same node in one span, each changing another byte; the comparison with `a`
  // after the outer span ends needs both changes on disk.
  a[100] = 1;
  WriteNode(f, root, a);
  a[101] = 2;
  WriteNode(f, root, a);
  ASSERT_TRUE(ReadNode(f, root, b));
  EXPECT_EQ(b[101], 2);  // a read after a write sees the write
  // Spans nest. Ending this inner one must leave the changed node in memory, so byte 0 on disk is
  // still the 0x55 put there directly.
  BeginCacheUse(f);
  EndCacheUse(f);  // the inner span writes nothing
  ASSERT_TRUE(CdxReadAt(f, root, disk, kNodeSize));
  EXPECT_EQ(disk[0], 0x55);
  uint8_t past[kNodeSize];
  // One node beyond the end of the file: the read answers false and raises the failure flag, and
  // the open span still ends normally afterwards.
  EXPECT_FALSE(ReadNode(f, static_cast<uint32_t>(f->size + kNodeSize), past));
  EXPECT_TRUE(cdxState.readFailed);
  EndCacheUse(f);  // the outer span writes the node once, as last changed
  ASSERT_TRUE(CdxReadAt(f, root, disk, kNodeSize));
  EXPECT_EQ(std::memcmp(disk, a, kNodeSize), 0);
  EXPECT_TRUE(f->cacheList.empty());
  EXPECT_FALSE(cdxState.pool.empty());
  // Used alone, the next span reads the kept copy, which follows every
  // write made since, whole node or part of one.
  ASSERT_FALSE(f->shared);
  EXPECT_EQ(f->keptIndex.count(root), 1u);
  std::memset(other, 0x66, kNodeSize);
  ASSERT_TRUE(CdxWriteAt(f, root, other, kNodeSize));
  BeginCacheUse(f);
  ASSERT_TRUE(ReadNode(f, root, b));
  EndCacheUse(f);
  EXPECT_EQ(std::memcmp(b, other, kNodeSize), 0);
  // A one-byte write at offset 10 must change that byte of the kept copy and leave its neighbour
  // at 0x66.
  ASSERT_TRUE(CdxWriteAt(f, root + 10, "\x77", 1));
  BeginCacheUse(f);
  ASSERT_TRUE(ReadNode(f, root, b));
  EndCacheUse(f);
  EXPECT_EQ(b[10], 0x77);
  EXPECT_EQ(b[11], 0x66);
}

TEST_F(Model, DefectsEndTheProgramWithAFailureCode) {
  Names(*this, 2);
  ASSERT_EQ(Create(nullptr, "NAME", "NAME"), 0);
  CdxFile* f = FileAt(D(), 0);
  uint8_t node[kNodeSize];
  // No span is open here, so each of the three calls breaks the cache's precondition and ends the
  // process with code 1. EXPECT_EXIT runs each statement in a child process, so `f` is still
  // usable for the next one.
  EXPECT_EXIT(EndCacheUse(f), ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT((void)ReadNode(f, 1024, node), ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(WriteNode(f, 1024, node), ::testing::ExitedWithCode(1), "");
}

// Each damage is applied to a fresh copy of a valid file of two tags; the
// file then opens with a corruption error or walks cleanly, and the table
// can always be reindexed.
TEST_F(Model, DamagedFilesGiveCorruptionErrors) {
  Names(*this, 400);
  ASSERT_EQ(Create(nullptr, "NAME", "NAME"), 0);
  ASSERT_EQ(Create(nullptr, "N", "N"), 0);
  // Fetched while the table is open, since the damage cases need the root as an index into the
  // file's bytes after the area is closed.
  const uint32_t nameRoot = FileAt(D(), 0)->tags[0]->root;
  Run({"DBCLOSEAREA()"});
  // Read after the close, so the image holds what the creation wrote, and each case starts from
  // the same bytes.
  const std::vector<uint8_t> good = Bytes("t.cdx");
  // Stores v low byte first, the order of the header fields and sibling links that the cases
  // change.
  auto u32 = [&](std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  } cases[] = {
      {"directory root outside", [&](auto& b) { u32(b, 0, 0x100000); }},
      {"directory root unaligned", [&](auto& b) { u32(b, 0, 1030); }},
      {"tag header garbage", [&](auto& b) { std::memset(b.data() + 1536, 0xEE, 1024); }},
      {"key expression does not compile", [&](auto& b) { std::memcpy(b.data() + 1536 + 512, "(((", 3); }},
      {"tag root outside", [&](auto& b) { u32(b, 1536, 0x7FFFFE00); }},
      {"bad node type", [&](auto& b) { b[nameRoot] = 0x44; }},
      {"key count too large", [&](auto& b) { b[nameRoot + 2] = 0xFF; b[nameRoot + 3] = 0x7F; }},
      {"bit widths", [&](auto& b) { b[nameRoot + 23] = 9; }},
      {"interior child outside", [&](auto& b) {
         // The first interior entry follows a 12-byte node header and holds a 12-byte key, a
         // 4-byte record number and then the child's offset, hence 12 + 12 + 4. That offset is
         // stored high byte first, but 0x00FFFF00 reads the same in both orders, so u32 serves. A
         // root that is a leaf has no such entry and is left alone.
         if (!(b[nameRoot] & 2)) u32(b, nameRoot + 12 + 12 + 4, 0x00FFFF00);
       }},
      {"interior child is its parent", [&](auto& b) {
         if (!(b[nameRoot] & 2)) {
           // Written byte by byte because child offsets are high byte first, unlike the fields u32
           // writes. The descent from the root then arrives at the root again.
           const uint32_t at = nameRoot + 12 + 12 + 4;
           b[at] = static_cast<uint8_t>(nameRoot >> 24);
           b[at + 1] = static_cast<uint8_t>(nameRoot >> 16);
           b[at + 2] = static_cast<uint8_t>(nameRoot >> 8);
           b[at + 3] = static_cast<uint8_t>(nameRoot);
         }
       }},
      {"sibling cycle", [&](auto& b) {
         // Starts behind the directory header (1024 bytes), its leaf (512) and the first tag
         // header (1024), and goes node by node. Type 2 is a leaf that is not a root; its right
         // link, at offset 8, is pointed at the leaf itself.
         for (size_t at = 2560; at + 512 <= b.size(); at += 512)
           if (b[at] == 2) u32(b, at + 8, static_cast<uint32_t>(at));
       }},
      {"truncated", [&](auto& b) { b.resize(b.size() / 2); }},
      {"free list cycle", [&](auto& b) { u32(b, 4, 2048); }},
      {"all ones", [&](auto& b) { std::fill(b.begin() + 1024, b.end(), 0xFF); }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    WriteBytes("t.cdx", bytes);
    // Damage may be noticed at the open or later on a walk, so "none" is accepted here as well as
    // the corruption error; another error or a crash is not.
    const std::string opened = ErrorOf("DBUSEAREA(.T., 'DBFCDX', 't')");
    EXPECT_TRUE(opened == "none" || opened == "DBFCDX/32/1012") << c.what << ": " << opened;
    if (opened != "none") {
      Run({"DBCLOSEALL()"});
      continue;
    }
    // Skips of 500 pass both ends of the table, so a walk over sound nodes crosses the whole tag
    // in each direction, and the seek descends from the root.
    std::string walked = ErrorOf(
        "DBGOTOP(), DBSKIP(500), DBGOBOTTOM(), DBSKIP(-500), DBSEEK('n5'), DBSKIP(3)");
    EXPECT_TRUE(walked == "none" || walked == "DBFCDX/32/1012") << c.what << ": " << walked;
    // Both tags are tried, as damage to one can leave the other usable. The loop stops when an
    // earlier error has left no current area.
    for (int order = 1; order <= 2; ++order) {
      if (!A()) break;
      (void)Focus(std::to_string(order));
      // The append also sends a key insertion through the damaged nodes. Appended records stay in
      // t.dbf for the later cases: at most two from each of the 14, so no more than 428 records,
      // still below the skip of 450.
      walked = ErrorOf("DBGOTOP(), DBSKIP(450), DBGOBOTTOM(), DBSKIP(-450), DBAPPEND(), DBCOMMIT()");
      EXPECT_TRUE(walked == "none" || walked == "DBFCDX/32/1012") << c.what << ": " << walked;
    }
    Run({"DBCLOSEALL()"});
    // Reindexing from the table always recovers.
    std::filesystem::remove(folder_ + "t.cdx");
    // The missing production file is an error the program may default.
    Run({"LASTERR := ERRORBLOCK({|e| .F.})", "DBUSEAREA(.T., 'DBFCDX', 't')", "ERRORBLOCK(LASTERR)"});
    // The table must have opened without its index, because the error block answered .F. and the
    // open went on.
    ASSERT_NE(A(), nullptr) << c.what;
    Pending(nullptr);
    ASSERT_EQ(Create(nullptr, "NAME", "NAME"), 0) << c.what;
    Verify();
    Run({"DBCLOSEALL()"});
  }
}

// A walk one record at a time over leaves whose links turn back ends on
// the corruption error instead of going round for ever.
TEST_F(Model, SiblingLinksThatTurnBackAreCorruption) {
  // Enough records for the four leaves asserted below, so that first, second, before and last are
  // different nodes.
  Names(*this, 1200);
  ASSERT_EQ(Create(nullptr, "NAME", "NAME"), 0);
  Run({"DBCLOSEAREA()"});
  const std::vector<uint8_t> good = Bytes("t.cdx");
  auto get = [](const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
  };
  auto put = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  // The leaves of the tag in key order (the directory's leaf is skipped).
  std::vector<uint32_t> leaves;
  // The leftmost leaf has no left sibling (0xFFFFFFFF) but does have a right one. A leaf that is
  // its own root has neither, so it does not match.
  for (size_t at = 2560; at + 512 <= good.size(); at += 512)
    if ((good[at] & 2) && get(good, at + 4) == 0xFFFFFFFFu && get(good, at + 8) != 0xFFFFFFFFu) leaves = {uint32_t(at)};
  ASSERT_EQ(leaves.size(), 1u);
  // Follows the right links from there; the limit of 100 ends the loop even if the links never
  // reach the end mark.
  for (uint32_t r = get(good, leaves[0] + 8); r != 0xFFFFFFFFu && leaves.size() < 100; r = get(good, r + 8))
    leaves.push_back(r);
  ASSERT_GE(leaves.size(), 4u);
  const uint32_t first = leaves[0], second = leaves[1], last = leaves.back(), before = leaves[leaves.size() - 2];
  struct Case {
    const char* what;
    bool forward;
    std::function<void(std::vector<uint8_t>&)> damage;
  } cases[] = {
      {"right link to itself", true, [&](auto& b) { put(b, first + 8, first); }},
      {"right link to the leaf before", true, [&](auto& b) { put(b, second + 8, first); }},
      {"right link back, left links agreeing", true, [&](auto& b) {
         // First and second now form a ring in which each link is matched by its opposite, so
         // comparing a leaf with its neighbour cannot reveal it; the walk has to notice that it
         // makes no progress.
         put(b, second + 8, first);
         put(b, first + 4, second);
       }},
      {"left link to itself", false, [&](auto& b) { put(b, last + 4, last); }},
      {"left link to the leaf after", false, [&](auto& b) { put(b, before + 4, last); }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    WriteBytes("t.cdx", bytes);
    // The damage lies in leaf links alone, so the open must succeed and the error must come from
    // the walk.
    ASSERT_EQ(ErrorOf("DBUSEAREA(.T., 'DBFCDX', 't')"), "none") << c.what;
    std::string error = ErrorOf(c.forward ? "DBGOTOP()" : "DBGOBOTTOM()");
    // 2000 steps exceed the 1200 records, so an unnoticed cycle fails the expectation below
    // instead of hanging the test. Reaching the end of the file leaves the error at "none" and
    // fails it too.
    for (int steps = 0; error == "none" && steps < 2000; ++steps) {
      if (Ev(c.forward ? "EOF()" : "BOF()") == "L:.T.") break;
      error = ErrorOf(c.forward ? "DBSKIP(1)" : "DBSKIP(-1)");
    }
    EXPECT_EQ(error, "DBFCDX/32/1012") << c.what;
    Run({"DBCLOSEALL()"});
  }
}

// A record whose bytes were changed behind the tag's back (its entry left
// where its old key was): a shared walk one record at a time, which finds
// its place again by the record's key at every step, ends on the
// corruption error instead of going round for ever.
TEST_F(Model, AWalkThatTurnsBackIsCorruption) {
  Names(*this, 300);
  ASSERT_EQ(Create(nullptr, "NAME", "NAME"), 0);
  Run({"DBCLOSEAREA()"});
  std::vector<uint8_t> b = Bytes("t.dbf");
  // Bytes 8 and 10 of a DBF header hold the header length and the record length, both 16 bits and
  // low byte first.
  const size_t header = b[8] | b[9] << 8, length = b[10] | b[11] << 8;
  struct Case {
    const char* what;
    uint32_t record;
    const char* name;  // the new bytes of its NAME (12 wide)
  } cases[] = {
      {"a late record now sorts first", 290, "a           "},
      {"an early record now sorts first", 20, "a           "},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> damaged = b;
    // Records are numbered from 1 and begin with a deletion flag, hence the - 1 and the + 1. With
    // a length of 21 (1 + 12 + 8), the name of record 290 starts 289 * 21 + 1 = 6070 bytes after
    // the header.
    std::memcpy(damaged.data() + header + (c.record - 1) * length + 1, c.name, 12);
    WriteBytes("t.dbf", damaged);
    // The last argument opens the table shared, the mode in which the walk looks up its place by
    // key again.
    ASSERT_EQ(ErrorOf("DBUSEAREA(.T., 'DBFCDX', 't', , .T.)"), "none") << c.what;
    std::string error = ErrorOf("DBGOTOP()");
    for (int steps = 0; error == "none" && steps < 2000; ++steps) {
      if (Ev("EOF()") == "L:.T.") break;
      error = ErrorOf("DBSKIP(1)");
    }
    EXPECT_EQ(error, "DBFCDX/32/1012") << c.what;
    Run({"DBCLOSEALL()"});
  }
}

// --- Model-based test ------------------------------------------------------------

struct Spec {
  const char* bag;  // null: production
  const char* name;
  const char* expr;
  const char* condition;
  bool unique, descending, custom;
};

// Expected recognises just these expressions and treats every condition as N > 0. A tag with
// another expression or condition needs a matching branch there, or the model will disagree with
// the index.
const Spec kSpecs[] = {
    {nullptr, "NAME", "NAME", nullptr, false, false, false},
    {nullptr, "NUM", "N", nullptr, false, false, false},
    {nullptr, "DAY", "D", nullptr, false, true, false},
    {nullptr, "UNAME", "NAME", nullptr, true, false, false},
    {nullptr, "POS", "UPPER(NAME)", "N > 0", false, false, false},
    {"extra", "DNUM", "N", nullptr, false, true, false},
    {"extra", "HAND", "NAME", nullptr, false, false, true},
};

// Row i of the model stands for record i + 1; rows are appended and never removed, so the
// numbering holds for the whole run.
struct Row {
  std::string name;
  int n;
  // Counted from 1 January 2020, so ordering by this number is the same as ordering by the date
  // field.
  int day;
  std::string note;  // the memo: empty, within one block, or over several
};

// The records of tag `s` in navigation order as the model sees them.
std::vector<int> Expected(const Spec& s, const std::vector<Row>& rows, std::map<int, std::string>& custom,
                          std::vector<std::pair<std::string, int>>& uniq) {
  std::vector<std::pair<std::string, int>> keys;
  // Makes text order equal to numeric order, negatives included: adding 1e9 keeps the value
  // positive and the zero padding gives a fixed width. -10 becomes 0000000999999990.000, which
  // sorts before 5 as 0000001000000005.000.
  auto numKey = [](double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%020.3f", v + 1e9);
    return std::string(b);
  };
  // A custom tag keeps the key a record had when it was added; later renames in RunModel leave
  // this map alone.
  if (s.custom) {
    for (auto& [r, k] : custom) keys.emplace_back(k, r);
  } else if (s.unique) {
    keys = uniq;
  } else {
    for (size_t i = 0; i < rows.size(); ++i) {
      const Row& r = rows[i];
      if (s.condition && r.n <= 0) continue;
      std::string k = std::string(s.expr) == "N" ? numKey(r.n) : std::string(s.expr) == "D" ? numKey(r.day) : r.name;
      if (std::string(s.expr) == "UPPER(NAME)")
        for (char& c : k) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      keys.emplace_back(k, static_cast<int>(i + 1));
    }
  }
  // Pairs sort by key and then by record number, so equal keys come in record order.
  std::sort(keys.begin(), keys.end());
  std::vector<int> out;
  for (auto& k : keys) out.push_back(k.second);
  // Reversing the whole list also reverses ties: records 3 and 8 with the same day come out as 8,
  // 3.
  if (s.descending) std::reverse(out.begin(), out.end());
  return out;
}

std::string Join(const std::vector<int>& v) {
  std::string s;
  for (int x : v) {
    if (!s.empty()) s += ' ';
    s += std::to_string(x);
  }
  return s;
}

void RunModel(CdxTest& t, unsigned seed, int steps) {
  // The standard fixes the output of mt19937, so a seed replays the same run. Adding, removing or
  // reordering a draw changes what every seed means.
  std::mt19937 rng(seed);
  t.Run({"DBCREATE('mod', {{'NAME','C',8,0},{'N','N',5,0},{'D','D',8,0},{'NOTE','M',10,0}}, 'DBFCDX')"});
  t.Use("mod");
  std::vector<Row> rows;
  std::map<int, std::string> custom;
  std::vector<std::pair<std::string, int>> uniq;  // (key, record) of the unique tag
  // The first record with a key keeps it; a later record with the same key gets no entry.
  auto uniqueInsert = [&](const std::string& k, int r) {
    for (auto& e : uniq)
      if (e.first == k) return;
    uniq.emplace_back(k, r);
  };
  auto uniqueRemove = [&](int r) {
    uniq.erase(std::remove_if(uniq.begin(), uniq.end(), [&](auto& e) { return e.second == r; }), uniq.end());
  };
  // Forty names, with one draw in four cut to two characters (k37 becomes k3), give many
  // duplicates and keys that are prefixes of others.
  auto name = [&]() {
    std::string s(1, 'k');
    s += std::to_string(rng() % 40);
    s.resize(rng() % 4 == 0 ? 2 : s.size(), ' ');
    return s;
  };
  // The tags are created while the table is still empty, so every key in them arrives through a
  // later append, update or explicit addition, not through a bulk build.
  for (const Spec& s : kSpecs) {
    t.Pending(s.condition, s.descending, s.custom);
    ASSERT_EQ(t.Create(s.bag, s.name, s.expr, s.unique), 0) << s.name;
  }
  auto padded = [](std::string s) {
    s.resize(8, ' ');
    return s;
  };
  auto note = [&](int step) {
    // A quarter of the notes are empty; of the rest, a third have 200 to 1099 fill characters and
    // the others 0 to 39, where 0 again means empty.
    const unsigned length = rng() % 4 == 0 ? 0 : rng() % 3 == 0 ? 200 + rng() % 900 : rng() % 40;
    return length ? std::to_string(step) + "-" + std::string(length, static_cast<char>('a' + rng() % 26)) : "";
  };
  auto noteText = [](const std::string& n) {
    if (n.empty()) return std::string("''");
    // Turns a note into a short expression: 12-aaa has its dash at index 2, so the prefix is 3
    // long and the result is '12-' + REPLICATE('a', 3).
    const size_t dash = n.find('-') + 1;
    return "'" + n.substr(0, dash) + "' + REPLICATE('" + n.substr(n.size() - 1) + "', " +
           std::to_string(n.size() - dash) + ")";
  };
  for (int step = 0; step < steps; ++step) {
    // Out of ten draws, four append, four update, one adds to the custom tag and one checks. An
    // empty table forces an append, because the other branches take a remainder by rows.size().
    const unsigned op = rng() % 10;
    if (op < 4 || rows.empty()) {
      // Braces evaluate their parts from left to right, which keeps the order of the random draws
      // fixed.
      Row r{padded(name()), static_cast<int>(rng() % 21) - 10, static_cast<int>(rng() % 30), note(step)};
      t.Run({"DBAPPEND()", "MOD->NAME := '" + r.name + "'", "MOD->N := " + std::to_string(r.n),
             "MOD->D := STOD('20200101') + " + std::to_string(r.day), "MOD->NOTE := " + noteText(r.note),
             "DBCOMMIT()"});
      // Pushed before uniqueInsert, so that rows.size() is the number of the record just appended.
      rows.push_back(r);
      uniqueInsert(r.name, static_cast<int>(rows.size()));
    } else if (op < 8) {
      const int rec = static_cast<int>(rng() % rows.size()) + 1;
      Row& r = rows[static_cast<size_t>(rec - 1)];
      const std::string old = r.name;
      if (rng() % 2) r.name = padded(name());
      else r.n = static_cast<int>(rng() % 21) - 10;
      if (rng() % 3 == 0) r.note = note(step);
      t.Run({"DBGOTO(" + std::to_string(rec) + ")", "MOD->NAME := '" + r.name + "'",
             "MOD->N := " + std::to_string(r.n), "MOD->NOTE := " + noteText(r.note), "DBCOMMIT()"});
      if (old != r.name) {
        // A renamed record gives up its unique entry if it had one, and then claims the new key if
        // that is free. Other records with the old name do not take over: if 2 and 5 are both k7
        // and 2 is renamed, k7 leaves the tag although 5 still has it.
        const bool held = std::any_of(uniq.begin(), uniq.end(), [&](auto& e) { return e.second == rec; });
        if (held) uniqueRemove(rec);
        uniqueInsert(r.name, rec);
      }
    } else if (op == 8) {
      const int rec = static_cast<int>(rng() % rows.size()) + 1;
      (void)t.Focus("HAND", "extra");
      t.Run({"DBGOTO(" + std::to_string(rec) + ")"});
      // A record enters the custom tag once, under its name at this moment; drawing it again
      // changes nothing.
      if (!custom.count(rec)) {
        EXPECT_EQ(t.Info(36), ".T.");
        custom[rec] = rows[static_cast<size_t>(rec - 1)].name;
      }
    } else {
      // Check one tag's order both ways and its key count.
      const Spec& s = kSpecs[rng() % std::size(kSpecs)];
      // A production tag has no bag name of its own, so it is looked up in the file named after
      // the table.
      ASSERT_EQ(t.Focus(s.name, s.bag ? s.bag : "mod"), 0);
      const std::string want = Join(Expected(s, rows, custom, uniq));
      ASSERT_EQ(t.Walk(), want) << "seed " << seed << " step " << step << " tag " << s.name;
      // WalkBack is held against the same string, so it must list the records from top to bottom
      // even though it visits them from the other end.
      ASSERT_EQ(t.WalkBack(), want) << "seed " << seed << " step " << step << " tag " << s.name;
      const size_t rec = rng() % rows.size();
      ASSERT_EQ(t.Ev("(DBGOTO(" + std::to_string(rec + 1) + "), MOD->NOTE)"), "C:" + rows[rec].note)
          << "seed " << seed << " step " << step;
    }
  }
  std::string why;
  ASSERT_TRUE(CdxVerify(t.A(), &why)) << why << " (seed " << seed << ")";
  for (size_t i = 0; i < rows.size(); ++i)
    ASSERT_EQ(t.Ev("(DBGOTO(" + std::to_string(i + 1) + "), MOD->NOTE)"), "C:" + rows[i].note)
        << "seed " << seed << " record " << i + 1;
  for (const Spec& s : kSpecs) {
    ASSERT_EQ(t.Focus(s.name, s.bag ? s.bag : "mod"), 0);
    ASSERT_EQ(t.Walk(), Join(Expected(s, rows, custom, uniq))) << "seed " << seed << " tag " << s.name;
  }
  // The files as written, read afresh: nothing lived only in the kept nodes.
  t.Run({"DBCLOSEAREA()"});
  t.Use("mod");
  // The production file opens with the table, but the extra bag has to be added to the order list
  // again before its tags can be focused.
  t.Run({"ORDLISTADD('extra')"});
  ASSERT_TRUE(CdxVerify(t.A(), &why)) << why << " (seed " << seed << ", reopened)";
  for (const Spec& s : kSpecs) {
    ASSERT_EQ(t.Focus(s.name, s.bag ? s.bag : "mod"), 0);
    ASSERT_EQ(t.Walk(), Join(Expected(s, rows, custom, uniq))) << "seed " << seed << " tag " << s.name << " reopened";
  }
}

TEST_F(Model, RandomOperationsAgreeWithTheModel) {
  unsigned seed = 20240611;
  int steps = 700;
  // Failure messages print the seed, so a failing run can be repeated through this variable.
  // Setting it also raises the steps to 3000, unless XRT_MODEL_STEPS, read last, gives another
  // number.
  if (const char* s = std::getenv("XRT_MODEL_SEED")) {
    seed = static_cast<unsigned>(std::strtoul(s, nullptr, 10));
    steps = 3000;
  }
  if (const char* s = std::getenv("XRT_MODEL_STEPS")) steps = std::atoi(s);
  RunModel(*this, seed, steps);
}

// --- Processes ---------------------------------------------------------------------

TEST_F(Model, SharedUseBySeparateProcesses) {
  // The suite's short run; XRT_SHARED_OPS=5000 is the full one (./x fuzz).
  constexpr int kProcesses = 8;
  const char* opsText = std::getenv("XRT_SHARED_OPS");
  const int kOps = opsText ? std::atoi(opsText) : 150;
  Run({"DBCREATE('sh', {{'NAME','C',10,0},{'N','N',8,0},{'W','N',4,0}})"});
  Use("sh");
  // N starts at 0 in every record, so the sum of N at the end is the number of increments that
  // survived.
  for (int i = 1; i <= 40; ++i) Run({"DBAPPEND()", "SH->NAME := 'r" + std::to_string(i) + "'", "SH->N := 0"});
  ASSERT_EQ(Create(nullptr, "NAME", "NAME"), 0);
  ASSERT_EQ(Create(nullptr, "N", "N"), 0);
  ASSERT_EQ(Create(nullptr, "W", "STR(W) + NAME"), 0);
  // Closed before the forks, so that each child opens the table for itself and inherits no open
  // area.
  Run({"DBCLOSEAREA()"});
  std::vector<pid_t> children;
  for (int p = 1; p <= kProcesses; ++p) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Use("sh", true);
      // Seeding with the process number gives each child its own sequence of records.
      std::mt19937 rng(static_cast<unsigned>(p));
      bool ok = true;
      int increments = 0;
      for (int i = 0; i < kOps && ok; ++i) {
        // Every third operation, starting with the first, is an append: (kOps + 2) / 3 of them, or
        // 50 for 150 operations. Eight processes then bring the 40 records to 440.
        if (i % 3 == 0) {
          ok = Ev("DBAPPEND(), SH->NAME := 'p" + std::to_string(p) + "-" + std::to_string(i) + "', SH->W := " +
                  std::to_string(p) + ", DBCOMMIT(), DBUNLOCK(), .T.") == "L:.T.";
        } else {
          // Updates go to the first 40 records alone, so the processes compete for the same ones.
          const int rec = static_cast<int>(rng() % 40) + 1;
          // N is read and written while the record lock is held, and an increment is counted just
          // when the lock was granted. A refused lock is no failure.
          if (Ev("DBGOTO(" + std::to_string(rec) + "), IF(DBRLOCK(" + std::to_string(rec) +
                 "), (SH->N := SH->N + 1, DBCOMMIT(), DBUNLOCK(), .T.), .F.)") == "L:.T.")
            ++increments;
        }
      }
      FILE* out = std::fopen(("count" + std::to_string(p)).c_str(), "w");
      if (out) {
        std::fprintf(out, "%d", increments);
        std::fclose(out);
      }
      // _exit leaves without the parent's exit handlers or the test's teardown, which would
      // otherwise run once more in each child. It flushes no streams either, so the count file is
      // closed first.
      _exit(ok && Ev("UNEXPECTED") == "C:" ? 0 : 3);
    }
    children.push_back(child);
  }
  for (pid_t c : children) {
    int status = 0;
    // Each child is waited for before the parent opens the table, so the totals below are final.
    waitpid(c, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  Use("sh");
  EXPECT_EQ(Ev("LASTREC()"), "N:" + std::to_string(40 + kProcesses * ((kOps + 2) / 3)));
  Verify();
  Ev("LASTERR := 0");
  Ev("DBEVAL({|| LASTERR += SH->N})");
  // The first two characters are the type prefix of a shown number, "N:".
  const int updates = std::stoi(Ev("LASTERR").substr(2));
  int counted = 0;
  for (int p = 1; p <= kProcesses; ++p) {
    FILE* in = std::fopen((folder_ + "count" + std::to_string(p)).c_str(), "r");
    // A count file that is missing or unreadable counts as 0, which makes the totals differ if
    // that child had updated anything.
    int n = 0;
    if (in) {
      if (std::fscanf(in, "%d", &n) != 1) n = 0;
      std::fclose(in);
    }
    counted += n;
  }
  EXPECT_EQ(updates, counted);  // no update lost
  // Without this, a run in which every lock was refused would pass with 0 equal to 0.
  EXPECT_GT(updates, 0);
  // Each tag must answer the full record count, so no key was lost while the processes inserted
  // side by side.
  for (const char* tag : {"NAME", "N", "W"}) EXPECT_EQ(Info(26, tag), std::to_string(40 + kProcesses * ((kOps + 2) / 3)));
}

}  // namespace
}  // namespace xrt::test
