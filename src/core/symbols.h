#pragma once
// Modules and the symbol registry.
//
// SymbolRecord (64 bytes, one per name a module uses):
//   0   59  name, upper case, NUL-padded
//   59  1   scope: 0 public, 1 static, 2 INIT, 4 EXIT
//   60  4   before registration: function id (0 = none); after: the
//           record's DynSymbol (cage reference)
//
// A module is a run of records introduced by one empty record; the address
// of that empty record is the module base, and symbol operand k names the
// record at base + 64 * k. The symbol area holds a zero start marker, the
// records of every module in link order, and the end marker.
//
// DynSymbol (20 bytes, one per distinct public name and per static, INIT or
// EXIT record):
//   0   4  fields: head of the field-descriptor list of open work areas
//   4   2  memvar slot, 1-based; 0 = none
//   6   2  alias area (0 none, 0xFFFF for "M"); for a statics symbol the
//          statics block's distance from the pool's high end
//   8   4  name record (a SymbolRecord or a run-time record of that layout)
//   12  4  function id (or data id); 0 = undefined
//   16  4  CRC-32 hash of the upper-case name
//
// Registry rules:
//  1. The name table is sorted by the bytes of the upper-case name including
//     its NUL, and holds every public name exactly once.
//  2. Every non-empty record's pointer field names its DynSymbol after
//     registration; static, INIT and EXIT records are not in the table.
//  3. Symbols are never removed before shutdown.
#include <cstdint>
#include <vector>

#include "platform/cage.h"

namespace xrt {

inline constexpr int kNameLength = 58;

struct DynSymbol;

struct SymbolRecord {
  char name[59];
  uint8_t scope;
  uint32_t pointer;

  DynSymbol* Symbol() const { return static_cast<DynSymbol*>(platform::CagePtr(pointer)); }
};
static_assert(sizeof(SymbolRecord) == 64);

enum : uint8_t { SCOPE_PUBLIC = 0, SCOPE_STATIC = 1, SCOPE_INIT = 2, SCOPE_EXIT = 4 };

struct DynSymbol {
  uint32_t fields;
  uint16_t memvar;
  uint16_t area;
  uint32_t name;
  uint32_t function;
  uint32_t hash;

  SymbolRecord* NameRecord() const { return static_cast<SymbolRecord*>(platform::CagePtr(name)); }
  const char* Name() const { return NameRecord()->name; }
};
static_assert(sizeof(DynSymbol) == 20);

struct Registry {
  SymbolRecord* areaStart = nullptr;  // first record of the start marker
  SymbolRecord* areaEnd = nullptr;    // first record of the end marker
  uint32_t* names = nullptr;          // name table: cage refs of name records
  uint32_t count = 0, capacity = 0;
  DynSymbol* symbolBlock = nullptr;   // current block of 128 symbols
  uint32_t symbolsLeft = 0;
  SymbolRecord* nameBlock = nullptr;  // current block of 128 run-time names
  uint32_t namesLeft = 0;
  std::vector<void*> blocks;          // every carved block, freed at shutdown
  std::vector<DynSymbol*> initProcedures;
  std::vector<DynSymbol*> exitProcedures;
};
inline Registry registry;

// Registers every record of the symbol area [start, end): builds the name
// table, the symbols and the INIT and EXIT lists, and binds the aliases A-K
// and M.
void RegisterSymbols(SymbolRecord* start, SymbolRecord* end);
// Registers one record as RegisterSymbols does (also for a module linked
// into the running program later): a public name joins the table, or gives
// the symbol already there its function when the record has one; other
// scopes get a symbol of their own (INIT and EXIT ones join their lists).
// The record's pointer then names the symbol, which is answered.
DynSymbol* RegisterRecord(SymbolRecord* r);
// Up to 58 characters, upper-cased, searched; creates nothing.
DynSymbol* FindSymbol(const char* text);
// As FindSymbol after dropping leading and trailing blanks.
DynSymbol* FindSymbolTrimmed(const char* text);
// Skips leading blanks, takes up to the first NUL or blank (58 at most),
// upper-cases, and finds or creates the symbol.
DynSymbol* FindOrCreateSymbol(const char* text);
// Frees the name table and every symbol and name block.
void ReleaseSymbols();
// Checks rule 1 and that every table entry names its own symbol.
[[nodiscard]] bool RegistryVerify();

}  // namespace xrt
