// A seeded random sequence of appends, key changes, deletes, recalls, packs
// and zaps against an in-memory model of the table, checking after every
// step that each order walks, in both directions, exactly the records a
// plain sort of the model gives, and that seeks find what a linear search
// finds. XRT_MODEL_SEED picks another seed and XRT_MODEL_STEPS a longer run
// (./x fuzz uses both).
#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <set>

#include "db_fixture.h"
#include "ntx/internal.h"

namespace xrt::test {
namespace {

struct Row {
  std::string name;  // 1-3 letters of "abc" (a wide field: pages of 18 keys split often)
  int n;             // tenths, -50 ... 50
  int day;           // 0 ... 19
  bool deleted = false;
};

// The orders, opened in this order (numbers 1-6).
enum Order { ByName = 1, ByNum, ByDate, ByNameDesc, UniqueName, Positive };

class Model : public DbTest {
 public:
  std::vector<Row> rows;                  // record n is rows[n - 1]
  std::map<std::string, uint32_t> unique;  // key -> the record holding it
  std::mt19937 rng;

  int Pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
  std::string Name() {
    std::string s;
    for (int i = Pick(3) + 1; i > 0; --i) s += static_cast<char>('a' + Pick(3));
    return s;
  }
  static std::string Padded(const std::string& s) { return s + std::string(40 - s.size(), ' '); }

  // Every write of record r passes through the unique order's rule: its
  // old key goes when it changed and r held it; the new key comes unless
  // another record holds it.
  void Touch(uint32_t r, const std::string& oldName) {
    const std::string now = Padded(rows[r - 1].name), old = Padded(oldName);
    if (now != old) {
      auto it = unique.find(old);
      if (it != unique.end() && it->second == r) unique.erase(it);
    }
    if (!unique.count(now)) unique[now] = r;
  }
  void Rebuild() {
    unique.clear();
    for (uint32_t r = 1; r <= rows.size(); ++r) unique.emplace(Padded(rows[r - 1].name), r);
  }
  std::string Set(const Row& w) {
    const int whole = w.n / 10, tenth = std::abs(w.n % 10);
    return "T->NAME := '" + w.name + "', T->N := " + (w.n < 0 && whole == 0 ? "-" : "") + std::to_string(whole) + "." +
           std::to_string(tenth) + ", T->D := STOD('20240101') + " + std::to_string(w.day);
  }

  bool Included(Order o, uint32_t r) const {
    if (o == UniqueName) {
      auto it = unique.find(Padded(rows[r - 1].name));
      return it != unique.end() && it->second == r;
    }
    if (o == Positive) return rows[r - 1].n > 0;
    return true;
  }
  // -1, 0, 1: how records a and b compare in order o.
  int Compare(Order o, uint32_t a, uint32_t b) const {
    const Row &x = rows[a - 1], &y = rows[b - 1];
    auto cmp = [](auto l, auto r) { return l < r ? -1 : l > r ? 1 : 0; };
    switch (o) {
      case ByName:
      case UniqueName: return cmp(Padded(x.name), Padded(y.name));
      case ByNameDesc: return -cmp(Padded(x.name), Padded(y.name));
      case ByNum:
      case Positive: return cmp(x.n, y.n);
      case ByDate: return cmp(x.day, y.day);
    }
    return 0;
  }

  std::vector<uint32_t> WalkOrder(int order, bool backward, bool skipDeleted) {
    Ev("ORDSETFOCUS(" + std::to_string(order) + "), SET(11, " + (skipDeleted ? ".T." : ".F.") + ")");
    WorkArea* a = CurrentArea();
    std::vector<uint32_t> out;
    EXPECT_EQ(backward ? a->methods->GoBottom(a) : a->methods->GoTop(a), 0);
    for (size_t guard = 0; guard <= rows.size() + 1; ++guard) {
      if (backward ? a->bof : a->eof) break;
      out.push_back(Dbf(a)->recordNumber);
      EXPECT_EQ(a->methods->Skip(a, backward ? -1 : 1), 0);
    }
    Ev("SET(11, .F.)");
    return out;
  }

  // The walk holds each expected record once, in key order.
  void Check(int step) {
    const bool skipDeleted = Pick(2);
    for (int o = ByName; o <= Positive; ++o) {
      const auto order = static_cast<Order>(o);
      std::vector<uint32_t> forward = WalkOrder(o, false, skipDeleted);
      std::vector<uint32_t> backward = WalkOrder(o, true, skipDeleted);
      std::reverse(backward.begin(), backward.end());
      ASSERT_EQ(forward, backward) << "order " << o << " step " << step;
      std::set<uint32_t> expected, got(forward.begin(), forward.end());
      for (uint32_t r = 1; r <= rows.size(); ++r)
        if (Included(order, r) && !(skipDeleted && rows[r - 1].deleted)) expected.insert(r);
      ASSERT_EQ(got.size(), forward.size()) << "a record twice, order " << o << " step " << step;
      ASSERT_EQ(got, expected) << "order " << o << " step " << step;
      for (size_t i = 1; i < forward.size(); ++i)
        ASSERT_LE(Compare(order, forward[i - 1], forward[i]), 0) << "order " << o << " step " << step;
    }
  }

  void CheckSeek(int step) {
    const std::string name = Name();
    const std::string found = Ev("ORDSETFOCUS(1), DBSEEK('" + name + "')");
    std::vector<uint32_t> walk = WalkOrder(ByName, false, false);
    uint32_t first = 0;
    for (uint32_t r : walk)
      if (Padded(rows[r - 1].name).compare(0, name.size(), name) == 0) {
        first = r;
        break;
      }
    Ev("DBSEEK('" + name + "')");
    EXPECT_EQ(Ev("FOUND()"), first ? "L:.T." : "L:.F.") << name << " step " << step;
    EXPECT_EQ(Ev("RECNO()"), "N:" + std::to_string(first ? first : rows.size() + 1)) << name << " step " << step;
    (void)found;
  }

  void Run(uint32_t seed, int steps) {
    rng.seed(seed);
    Publics({"S"});
    Ev("DBCREATE('m', {{'NAME','C',40,0},{'N','N',6,1},{'D','D',8,0}})");
    Ev("DBUSEAREA(.T., , 'm', 'T')");
    Ev("ORDCREATE('byname', , 'NAME')");
    Ev("ORDCREATE('bynum', , 'N')");
    Ev("ORDCREATE('bydate', , 'D')");
    Ev("ORDCONDSET(, , , , , , , , , , .T.), ORDCREATE('bydesc', , 'NAME')");
    Ev("ORDCREATE('uname', , 'NAME', , .T.)");
    Ev("ORDCONDSET('N > 0', {|| N > 0}), ORDCREATE('positive', , 'N')");
    Ev("ORDLISTCLEAR()");
    for (const char* f : {"byname", "bynum", "bydate", "bydesc", "uname", "positive"})
      Ev(std::string("ORDLISTADD('") + f + "')");
    for (int step = 0; step < steps; ++step) {
      const int op = Pick(1000);
      if (op < 300 || rows.empty()) {
        Row w{Name(), Pick(101) - 50, Pick(20)};
        rows.push_back(w);
        Ev("DBAPPEND(), " + Set(w));
        Touch(static_cast<uint32_t>(rows.size()), "\x01");
      } else if (op < 700) {
        const uint32_t r = static_cast<uint32_t>(Pick(static_cast<int>(rows.size())) + 1);
        Row& w = rows[r - 1];
        const std::string old = w.name;
        switch (Pick(3)) {
          case 0: w.name = Name(); break;
          case 1: w.n = Pick(101) - 50; break;
          default: w.day = Pick(20); break;
        }
        Ev("ORDSETFOCUS(" + std::to_string(Pick(7)) + "), DBGOTO(" + std::to_string(r) + "), " + Set(w));
        Touch(r, old);
      } else if (op < 900) {
        const uint32_t r = static_cast<uint32_t>(Pick(static_cast<int>(rows.size())) + 1);
        const bool del = op < 800;
        rows[r - 1].deleted = del;
        Ev("DBGOTO(" + std::to_string(r) + "), " + (del ? "DBDELETE()" : "DBRECALL()"));
        Touch(r, rows[r - 1].name);
      } else if (op < 980) {
        CheckSeek(step);
      } else if (op < 997) {
        Ev("DBPACK()");
        rows.erase(std::remove_if(rows.begin(), rows.end(), [](const Row& w) { return w.deleted; }), rows.end());
        Rebuild();
      } else {
        Ev("DBZAP()");
        rows.clear();
        Rebuild();
      }
      Check(step);
      if (HasFatalFailure()) return;
      if (step % 50 == 49) {
        for (unsigned o = 1; o <= 6; ++o) ASSERT_EQ(NtxVerify(CurrentArea(), o, o != UniqueName), "") << o;
      }
    }
  }
};

TEST_F(Model, RandomOperationsAgainstAModel) {
  const char* seed = std::getenv("XRT_MODEL_SEED");
  const char* steps = std::getenv("XRT_MODEL_STEPS");
  Run(seed ? static_cast<uint32_t>(std::strtoul(seed, nullptr, 10)) : 20261222u, steps ? std::atoi(steps) : 600);
}

}  // namespace
}  // namespace xrt::test
