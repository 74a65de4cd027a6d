/*
 * Keeps a table of cage references to name records, sorted by the bytes of the name and searched
 * by bisection. A registered record's pointer field leads to its symbol. RegisterSymbols enters
 * the startup records, and later lookups turn text into an upper-cased key, with
 * FindOrCreateSymbol adding a missing name. Symbols and run-time records are carved from blocks
 * that are not resized, so references to them hold until ReleaseSymbols.
 */
#include "core/symbols.h"

#include <cstring>

#include "core/charcase.h"
#include "core/crc32.h"
#include "core/memory.h"

namespace xrt {
namespace {

constexpr uint32_t kCarve = 128;

SymbolRecord* NameAt(uint32_t i) { return static_cast<SymbolRecord*>(platform::CagePtr(registry.names[i])); }

int CompareKey(const char* key, uint32_t keyLen, const SymbolRecord* rec) {
  // The extra byte takes in the terminating NUL, so a prefix is no match: key "AB" against "ABC"
  // compares 0 with 'C' and sorts first.
  return std::memcmp(key, rec->name, keyLen + 1);
}

// Bisects the name table; answers the found index, or -1 with `pos` the
// insertion position.
int64_t Search(const char* key, uint32_t& pos) {
  uint32_t keyLen = static_cast<uint32_t>(std::strlen(key));
  uint32_t lo = 0, hi = registry.count;
  while (lo < hi) {
    uint32_t probe = lo + (hi - lo) / 2;
    int c = CompareKey(key, keyLen, NameAt(probe));
    if (c == 0) return probe;
    if (c < 0) hi = probe;
    else lo = probe + 1;
  }
  pos = lo;
  return -1;
}

void Insert(uint32_t pos, SymbolRecord* rec) {
  if (registry.count == registry.capacity) {
    registry.capacity += kCarve;
    registry.names = static_cast<uint32_t*>(MemRealloc(registry.names, registry.capacity * 4));
  }
  // Only references shift, so records stay where they are. With count 5 and pos 2, three entries
  // (12 bytes) move up one place.
  std::memmove(registry.names + pos + 1, registry.names + pos, (registry.count - pos) * 4);
  registry.names[pos] = RefOf(rec);
  ++registry.count;
}

DynSymbol* NewSymbol(SymbolRecord* rec, uint32_t function) {
  if (registry.symbolsLeft == 0) {
    registry.symbolBlock = static_cast<DynSymbol*>(MemAlloc(kCarve * sizeof(DynSymbol)));
    // The start is kept for MemFree, because symbolBlock moves on with each symbol.
    registry.blocks.push_back(registry.symbolBlock);
    registry.symbolsLeft = kCarve;
  }
  DynSymbol* s = registry.symbolBlock++;
  --registry.symbolsLeft;
  *s = DynSymbol{0, 0, 0, RefOf(rec), function, NameHash(rec->name)};
  return s;
}

SymbolRecord* NewNameRecord(const char* name) {
  if (registry.namesLeft == 0) {
    registry.nameBlock = static_cast<SymbolRecord*>(MemAlloc(kCarve * sizeof(SymbolRecord)));
    registry.blocks.push_back(registry.nameBlock);
    registry.namesLeft = kCarve;
  }
  SymbolRecord* r = registry.nameBlock++;
  --registry.namesLeft;
  std::memset(r, 0, sizeof *r);
  std::strncpy(r->name, name, kNameLength);
  return r;
}

// Copies at most 58 characters of [text, end) upper-cased into key.
void MakeKey(const char* text, size_t n, char (&key)[kNameLength + 1]) {
  if (n > kNameLength) n = kNameLength;
  for (size_t i = 0; i < n; ++i) key[i] = static_cast<char>(UpperChar(static_cast<uint8_t>(text[i])));
  key[n] = 0;
}

DynSymbol* Lookup(const char* key) {
  uint32_t pos;
  int64_t i = Search(key, pos);
  return i < 0 ? nullptr : NameAt(static_cast<uint32_t>(i))->Symbol();
}

}  // namespace

void RegisterSymbols(SymbolRecord* start, SymbolRecord* end) {
  registry.areaStart = start;
  registry.areaEnd = end;
  uint32_t nonEmpty = 0;
  for (SymbolRecord* r = start; r < end; ++r) nonEmpty += r->name[0] != 0;
  // An upper bound, as named records that are not public are counted but stay out of the table; at
  // least 1, because MemAlloc refuses 0.
  registry.capacity = nonEmpty ? nonEmpty : 1;
  registry.names = static_cast<uint32_t*>(MemAlloc(registry.capacity * 4));
  registry.count = 0;
  for (SymbolRecord* r = start; r < end; ++r)
    if (r->name[0]) (void)RegisterRecord(r);
  char alias[2] = {'A', 0};
  // Gives the aliases A to K the areas 1 to 11.
  for (uint16_t area = 1; area <= 11; ++area, ++alias[0]) FindOrCreateSymbol(alias)->area = area;
  FindOrCreateSymbol("M")->area = 0xFFFF;
}

// On entry r->pointer holds the function reference and on return the symbol's, so a record must
// pass through only once. Public records of one name share a symbol; each other record gets its
// own, which name lookups do not find.
DynSymbol* RegisterRecord(SymbolRecord* r) {
  DynSymbol* s;
  if (r->scope == SCOPE_PUBLIC) {
    uint32_t pos;
    int64_t i = Search(r->name, pos);
    if (i < 0) {
      Insert(pos, r);
      s = NewSymbol(r, r->pointer);
    } else {
      s = NameAt(static_cast<uint32_t>(i))->Symbol();
      // The last nonzero function wins; a record with pointer 0 leaves the earlier one in place.
      if (r->pointer) s->function = r->pointer;
    }
  } else {
    s = NewSymbol(r, r->pointer);
    if (r->scope == SCOPE_INIT) registry.initProcedures.push_back(s);
    else if (r->scope == SCOPE_EXIT) registry.exitProcedures.push_back(s);
  }
  r->pointer = RefOf(s);
  return s;
}

DynSymbol* FindSymbol(const char* text) {
  char key[kNameLength + 1];
  MakeKey(text, std::strlen(text), key);
  return Lookup(key);
}

DynSymbol* FindSymbolTrimmed(const char* text) {
  while (*text == ' ') ++text;
  size_t n = std::strlen(text);
  if (n > kNameLength) n = kNameLength;
  while (n && text[n - 1] == ' ') --n;
  char key[kNameLength + 1];
  // Inner spaces stay: " my var " gives "MY VAR", where FindOrCreateSymbol stops at "MY".
  MakeKey(text, n, key);
  return Lookup(key);
}

DynSymbol* FindOrCreateSymbol(const char* text) {
  while (*text == ' ') ++text;
  size_t n = 0;
  while (text[n] && text[n] != ' ') ++n;
  char key[kNameLength + 1];
  MakeKey(text, n, key);
  uint32_t pos;
  int64_t i = Search(key, pos);
  if (i >= 0) return NameAt(static_cast<uint32_t>(i))->Symbol();
  SymbolRecord* rec = NewNameRecord(key);
  Insert(pos, rec);
  DynSymbol* s = NewSymbol(rec, 0);
  rec->pointer = RefOf(s);
  return s;
}

// Must run before MemShutdown, which would free these same blocks.
void ReleaseSymbols() {
  MemFree(registry.names);
  for (void* b : registry.blocks) MemFree(b);
  registry = Registry{};
}

bool RegistryVerify() {
  for (uint32_t i = 0; i < registry.count; ++i) {
    SymbolRecord* r = NameAt(i);
    DynSymbol* s = r->Symbol();
    if (!s || s->NameRecord() != r || s->hash != NameHash(r->name)) return false;
    // Strictly rising order also rules out duplicate names.
    if (i && std::memcmp(NameAt(i - 1)->name, r->name, kNameLength + 1) >= 0) return false;
  }
  return true;
}

}  // namespace xrt
