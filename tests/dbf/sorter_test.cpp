// The record sorter: key kinds, arrival orders, equal keys, memory limits.
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "db_fixture.h"
#include "dbf/dbf.h"
#include "rtl/collate.h"

namespace xrt::test {
namespace {

using SorterTest = DbTest;  // the cage of a started machine

std::vector<std::string> SortAll(const std::vector<std::string>& items, std::vector<SortKey> keys,
                                 uint64_t limit = 0) {
  Sorter s;
  const auto size = static_cast<uint16_t>(items.front().size());
  EXPECT_TRUE(s.Start(static_cast<uint32_t>(items.size()), size, keys, limit));
  for (const std::string& it : items) EXPECT_TRUE(s.Add(it.data()));
  std::vector<std::string> out;
  EXPECT_EQ(s.Walk([&](const uint8_t* p) {
    out.emplace_back(reinterpret_cast<const char*>(p), size);
    return 0;
  }),
            0);
  return out;
}

// 14-byte items: a 10-byte text key and a record number (the index build's
// shape), arriving in several orders; they come back by key, then number.
TEST_F(SorterTest, IndexItemsInAnyArrivalOrder) {
  std::vector<std::string> items;
  for (int32_t n = 1; n <= 2000; ++n) {
    char key[11];
    std::snprintf(key, sizeof key, "K%09d", (n * 7919) % 500);  // 4 items per key
    std::string item(key, 10);
    item.append(reinterpret_cast<const char*>(&n), 4);
    items.push_back(item);
  }
  std::vector<std::string> expected = items;
  std::stable_sort(expected.begin(), expected.end(),
                   [](const std::string& a, const std::string& b) { return a.compare(0, 10, b, 0, 10) < 0; });
  const std::vector<SortKey> keys = {{0, 10, kSortAscending}, {10, 4, kSortInt32 | kSortAscending}};
  struct Case {
    const char* id;
    void (*arrange)(std::vector<std::string>&);
  };
  const Case cases[] = {
      {"record order", [](std::vector<std::string>&) {}},
      {"reversed", [](std::vector<std::string>& v) { std::reverse(v.begin(), v.end()); }},
      {"sorted", [](std::vector<std::string>& v) { std::sort(v.begin(), v.end()); }},
      {"shuffled", [](std::vector<std::string>& v) { std::shuffle(v.begin(), v.end(), std::mt19937(7)); }},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arrival = items;
    c.arrange(arrival);
    EXPECT_EQ(SortAll(arrival, keys), expected) << c.id;
  }
}

// A whole-record sort by one field keeps every record, equal keys in the
// order they arrived.
TEST_F(SorterTest, EqualKeysAllKeptInArrivalOrder) {
  const std::vector<std::string> items = {"B1", "A2", "B3", "A4", "A5", "B6", "A7"};
  EXPECT_EQ(SortAll(items, {{0, 1, 0}}), (std::vector<std::string>{"A2", "A4", "A5", "A7", "B1", "B3", "B6"}));
  std::vector<std::string> same(3000, "same");
  for (size_t i = 0; i < same.size(); ++i) same[i] += static_cast<char>('0' + i % 10);
  EXPECT_EQ(SortAll(same, {{0, 4, 0}}), same);
}

// Key kinds, a descending key, and first keys longer than the prefix the
// sorter orders on first.
TEST_F(SorterTest, KeyKinds) {
  auto int32Item = [](int32_t v, char tag) {
    std::string s(reinterpret_cast<const char*>(&v), 4);
    return s + tag;
  };
  struct Case {
    const char* id;
    std::vector<std::string> in;
    std::vector<SortKey> keys;
    std::vector<std::string> out;
  };
  const Case cases[] = {
      {"collation puts \xD1 after N", {"O", "\xD1", "N", "n"}, {{0, 1, 0}}, {"N", "\xD1", "O", "n"}},
      {"bytes order raw", {"O", "\xD1", "N", "n"}, {{0, 1, kSortBytes}}, {"N", "O", "n", "\xD1"}},
      {"descending text", {"b", "c", "a"}, {{0, 1, kSortDescending}}, {"c", "b", "a"}},
      {"descending only the second key",
       {"a1", "b1", "a2", "b2"},
       {{0, 1, 0}, {1, 1, kSortDescending}},
       {"a2", "a1", "b2", "b1"}},
      {"signed integers",
       {int32Item(5, 'a'), int32Item(-1, 'b'), int32Item(INT32_MIN, 'c'), int32Item(0, 'd')},
       {{0, 4, kSortInt32}},
       {int32Item(INT32_MIN, 'c'), int32Item(-1, 'b'), int32Item(0, 'd'), int32Item(5, 'a')}},
      {"long key decided after 8 bytes",
       {"ABCDEFGHIJz", "ABCDEFGHIJa", "ABCDEFGHIAz"},
       {{0, 11, 0}},
       {"ABCDEFGHIAz", "ABCDEFGHIJa", "ABCDEFGHIJz"}},
      {"descending long key", {"ABCDEFGHIa", "ABCDEFGHIb"}, {{0, 10, kSortDescending}}, {"ABCDEFGHIb", "ABCDEFGHIa"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SortAll(c.in, c.keys), c.out) << c.id;
}

// Reference orders: text by collation weight, byte by byte; a 32-bit integer.
int TextOrder(const std::string& a, const std::string& b, size_t at, size_t n) {
  for (size_t i = at; i < at + n; ++i) {
    const int wa = SpanishWeight(static_cast<uint8_t>(a[i])), wb = SpanishWeight(static_cast<uint8_t>(b[i]));
    if (wa != wb) return wa < wb ? -1 : 1;
  }
  return 0;
}

int32_t Int32At(const std::string& a, size_t at) {
  int32_t v;
  std::memcpy(&v, a.data() + at, 4);
  return v;
}

// Many items whose keys agree on long stretches (a few long words, then a
// short random tail), so that runs of equal leading bytes must be ordered
// again further in, several times over; against a reference stable sort
// that compares key by key.
TEST_F(SorterTest, LongSharedPrefixesAgainstReference) {
  const char* words[] = {"SCHNEIDER", "SCHNEIDERS", "ANDERSON", "CHRISTOPHER", "CHRISTOPHE", "\xC1NGEL", "ANGEL"};
  std::mt19937 rng(11);
  std::vector<std::string> items;
  for (int32_t n = 1; n <= 6000; ++n) {
    std::string key = std::string(words[rng() % 7]) + " " + words[rng() % 7] + " ";
    for (int i = 0; i < 2; ++i) key += static_cast<char>("AB0a"[rng() % 4]);
    key.resize(30, ' ');
    const int32_t number = static_cast<int32_t>(rng() % 5) - 2;
    std::string item = key;
    item.append(reinterpret_cast<const char*>(&number), 4);
    item.append(reinterpret_cast<const char*>(&n), 4);  // arrival tag, not a key
    items.push_back(item);
  }
  struct Case {
    const char* id;
    std::vector<SortKey> keys;
    int (*reference)(const std::string&, const std::string&);
  };
  const Case cases[] = {
      {"one 30-byte text key", {{0, 30, 0}}, [](const std::string& a, const std::string& b) {
         return TextOrder(a, b, 0, 30);
       }},
      {"descending text key", {{0, 30, kSortDescending}}, [](const std::string& a, const std::string& b) {
         return -TextOrder(a, b, 0, 30);
       }},
      {"bytes, then an integer", {{0, 20, kSortBytes}, {30, 4, kSortInt32}},
       [](const std::string& a, const std::string& b) {
         if (int c = a.compare(0, 20, b, 0, 20)) return c < 0 ? -1 : 1;
         const int32_t x = Int32At(a, 30), y = Int32At(b, 30);
         return x < y ? -1 : x > y ? 1 : 0;
       }},
      {"descending integer, then a text tail", {{30, 4, kSortInt32 | kSortDescending}, {11, 19, 0}},
       [](const std::string& a, const std::string& b) {
         const int32_t x = Int32At(a, 30), y = Int32At(b, 30);
         if (x != y) return x > y ? -1 : 1;
         return TextOrder(a, b, 11, 19);
       }},
  };
  for (const Case& c : cases) {
    std::vector<std::string> expected = items;
    std::stable_sort(expected.begin(), expected.end(),
                     [&](const std::string& a, const std::string& b) { return c.reference(a, b) < 0; });
    EXPECT_EQ(SortAll(items, c.keys), expected) << c.id;
  }
}

// Items added after a walk are ordered with the others at the next walk.
TEST_F(SorterTest, AddingAfterAWalk) {
  Sorter s;
  const SortKey key[] = {{0, 12, 0}};
  ASSERT_TRUE(s.Start(4, 12, key));
  for (const char* it : {"PREFIXPREFXc", "PREFIXPREFXa"}) ASSERT_TRUE(s.Add(std::string(it, 12).data()));
  std::string order;
  auto collect = [&](const uint8_t* p) {
    order += static_cast<char>(p[11]);
    return 0;
  };
  s.Walk([&](const uint8_t* p) { return collect(p); });
  for (const char* it : {"PREFIXPREFXb", "AAAAAAAAAAAd"}) ASSERT_TRUE(s.Add(std::string(it, 12).data()));
  order.clear();
  s.Walk([&](const uint8_t* p) { return collect(p); });
  EXPECT_EQ(order, "dabc");
}

// Items spread over several chunks come back whole.
TEST_F(SorterTest, LargeItemsOverSeveralChunks) {
  std::vector<std::string> items;
  for (int i = 0; i < 3000; ++i) {
    std::string it(1000, static_cast<char>('a' + i % 26));
    std::snprintf(it.data(), 8, "%07d", 2999 - i);
    items.push_back(it);
  }
  std::vector<std::string> out = SortAll(items, {{0, 7, kSortBytes}});
  std::reverse(items.begin(), items.end());
  EXPECT_EQ(out, items);
}

TEST_F(SorterTest, RefusalsAreAnswersNotCrashes) {
  Sorter s;
  const SortKey outside[] = {{10, 8, 0}};
  EXPECT_FALSE(s.Start(10, 14, outside));
  const SortKey none[1] = {};
  EXPECT_FALSE(s.Start(10, 14, std::span<const SortKey>(none, 0)));
  const SortKey key[] = {{0, 4, 0}};
  ASSERT_TRUE(s.Start(100, 100, key, 2u << 20));  // 2 MiB: two chunks at most
  std::string item(100, 'x');
  uint32_t added = 0;
  while (added < 100000 && s.Add(item.data())) ++added;
  EXPECT_LT(added, 100000u);
  EXPECT_GT(added, 1000u);
  EXPECT_LE(s.BytesHeld(), uint64_t{2} << 20);
  uint32_t seen = 0;
  EXPECT_EQ(s.Walk([&](const uint8_t*) { return ++seen == 5 ? 42 : 0; }), 42);
  s.Finish();
  EXPECT_FALSE(s.Add(item.data()));  // not started
}

}  // namespace
}  // namespace xrt::test
