#pragma once
// The link step: builds the symbol area and the pcode of a program from its
// module images, in link order (the application module first).
#include <cstdint>
#include <span>
#include <vector>

#include "vm/functions.h"
#include "vm/image.h"
#include "vm/symbols.h"

namespace xrt {

struct LinkedProgram {
  SymbolRecord* areaStart = nullptr;  // start marker
  SymbolRecord* areaEnd = nullptr;    // end marker
  std::vector<SymbolRecord*> moduleBases;
  void* areaBlock = nullptr;   // memory-manager blocks, freed at shutdown
  void* pcodeBlock = nullptr;
};

// Copies every image into the cage and gives each record its function id:
// a procedure of its own module; else the first public procedure of that
// name in link order; else a native routine of that name; else 0. The
// natives that no module defines follow as one last module of records.
void LinkModules(const std::vector<const ModuleImage*>& images, std::span<const NativeDef> natives,
                 LinkedProgram& out);
void ReleaseLinkedProgram(LinkedProgram& program);

}  // namespace xrt
