#pragma once
// The link step: builds the symbol area and the pcode of a program from its
// module images, in link order (the application module first).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/functions.h"
#include "core/image.h"
#include "core/symbols.h"

namespace xrt {

// The modules of the running program by their base (for the source file a
// frame's code comes from), in link order; filled by LinkModules.
struct LinkedModule {
  SymbolRecord* base;
  std::string name;  // the image's module name, upper case
  std::string file;  // the file it came from, "" when not known (the host sets it)
};
inline std::vector<LinkedModule> linkedModules;

struct LinkedProgram {
  SymbolRecord* areaStart = nullptr;  // start marker
  SymbolRecord* areaEnd = nullptr;    // end marker
  std::vector<SymbolRecord*> moduleBases;  // one per image, then the natives' module
  std::vector<uint8_t*> modulePcode;       // each image's pcode in the cage
  void* areaBlock = nullptr;   // memory-manager blocks, freed at shutdown
  void* pcodeBlock = nullptr;
};

// Copies every image into the cage and gives each record its function id:
// a procedure of its own module; else the first public procedure of that
// name in link order; else a native routine of that name; else 0. The
// natives that no module defines follow as one last module of records.
void LinkModules(const std::vector<const ModuleImage*>& images, std::span<const NativeDef> natives,
                 LinkedProgram& out);
// After registration: replaces the record index of every symptr operand by
// the record's symbol.
void RelocateSymbolOperands(const std::vector<const ModuleImage*>& images, const LinkedProgram& program);
void ReleaseLinkedProgram(LinkedProgram& program);

// Links one more module into the running program (the dot prompt's DO of a
// source file): copies its pcode into the cage, gives its routines function
// ids, registers its records (a public routine replaces the function of the
// symbol of its name) and resolves its symbol-pointer operands. Answers the
// symbols of its records in record order; `inits` gets its INIT procedures,
// STATICS$ first, for the caller to run. The blocks live until shutdown
// (ReleaseSymbols frees the symbols; the pcode and records are the memory
// manager's).
std::vector<DynSymbol*> LinkLateModule(const ModuleImage& image, std::vector<DynSymbol*>& inits);

}  // namespace xrt
