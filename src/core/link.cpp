/*
 * Lays the pcode and symbol records of the images out in two cage blocks and connects names to
 * function ids. Linking goes over the modules twice, pcode and ids first and records second, so a
 * record can take the id of a procedure in a later module. A record's pointer field holds a
 * function id until registration and is read as a symbol afterwards. Operands are therefore
 * rewritten last, both for the start-up program and for a module linked late.
 */
#include "core/link.h"

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/memory.h"
#include "core/opcodes.h"

namespace xrt {
namespace {

// Clearing the record first pads a short name with NULs; a name longer than kNameLength is cut.
void FillRecord(SymbolRecord& r, const std::string& name, uint8_t scope, uint32_t pointer) {
  std::memset(&r, 0, sizeof r);
  std::memcpy(r.name, name.data(), name.size() < kNameLength ? name.size() : kNameLength);
  r.scope = scope;
  r.pointer = pointer;
}

}  // namespace

void LinkModules(const std::vector<const ModuleImage*>& images, std::span<const NativeDef> natives,
                 LinkedProgram& out) {
  // Each module takes one empty record before its own, and so do the natives. Two images of 3 and
  // 2 records with 4 extra natives need 2 + 4 + 3 + 5 = 14 records.
  size_t pcodeSize = 1, records = 2;  // the guard byte; the two markers
  for (const ModuleImage* m : images) {
    pcodeSize += m->pcode.size();
    records += m->records.size() + 1;
  }
  // Hashed tables: this runs at every start, over every native routine.
  // (module, entry) of a procedure, as one key.
  auto at = [](size_t k, uint32_t entry) { return uint64_t{k} << 32 | entry; };
  // Every public procedure, first definition in link order.
  std::unordered_map<std::string_view, uint64_t> publics;  // name -> (module, entry)
  // emplace keeps the entry already there, which makes the first definition win. Static, INIT and
  // EXIT procedures stay out, so other modules cannot bind to them by name.
  for (size_t k = 0; k < images.size(); ++k)
    for (const ImageRecord& r : images[k]->records)
      if (r.entry && r.scope == SCOPE_PUBLIC) publics.emplace(r.name, at(k, r.entry));
  std::unordered_map<std::string_view, NativeFn> nativeByName(natives.size() * 2);
  std::vector<const NativeDef*> extra;
  extra.reserve(natives.size());
  for (const NativeDef& d : natives) {
    nativeByName.emplace(d.name, d.fn);
    if (!publics.count(d.name)) extra.push_back(&d);
  }
  records += extra.size() + 1;

  auto* pcode = static_cast<uint8_t*>(MemAlloc(static_cast<uint32_t>(pcodeSize)));
  auto* area = static_cast<SymbolRecord*>(MemAllocZero(static_cast<uint32_t>(records * sizeof(SymbolRecord))));
  out.areaBlock = area;
  out.pcodeBlock = pcode;
  out.areaStart = area;

  // Pcode first, so that every procedure has its function id.
  std::vector<uint8_t*> pcodeOf(images.size());
  // Records that share an entry share one id, so a procedure is added once.
  std::unordered_map<uint64_t, uint32_t> idOf;  // (module, entry) -> id
  size_t end = 0;
  SymbolRecord* r = area + 1;  // after the start marker
  for (size_t k = 0; k < images.size(); ++k) {
    const ModuleImage& m = *images[k];
    pcodeOf[k] = pcode + end;
    if (!m.pcode.empty()) std::memcpy(pcode + end, m.pcode.data(), m.pcode.size());
    end += m.pcode.size();
    // The base is the module's empty record, which lets a 1-based operand k index it directly as
    // base[k].
    SymbolRecord* base = r;
    out.moduleBases.push_back(base);
    if (k == 0) linkedModules.clear();
    linkedModules.push_back({base, m.name, {}});
    // Entry 121 means pcode offset 120, hence the - 1; entry 0 defines nothing here and gets no
    // id.
    for (const ImageRecord& ir : m.records)
      if (ir.entry && !idOf.count(at(k, ir.entry)))
        idOf[at(k, ir.entry)] = AddPcodeFunction(pcodeOf[k] + ir.entry - 1, base);
    r += m.records.size() + 1;
  }
  pcode[end] = OP_ENDPROC;  // falling off the last procedure ends it
  out.modulePcode = pcodeOf;

  std::unordered_map<NativeFn, uint32_t> nativeIds(natives.size() * 2);
  auto nativeId = [&](NativeFn fn) {
    auto [it, fresh] = nativeIds.emplace(fn, 0);
    if (fresh) it->second = AddNativeFunction(fn);
    return it->second;
  };
  // This pass must step through the area exactly as the first did, or records would not line up
  // with the bases already handed out.
  r = area + 1;
  for (size_t k = 0; k < images.size(); ++k) {
    ++r;  // the module's empty record
    for (const ImageRecord& ir : images[k]->records) {
      uint32_t fn = 0;
      if (ir.entry) fn = idOf[at(k, ir.entry)];
      else if (auto p = publics.find(ir.name); p != publics.end()) fn = idOf[p->second];
      else if (auto n = nativeByName.find(ir.name); n != nativeByName.end()) fn = nativeId(n->second);
      FillRecord(*r++, ir.name, ir.scope, fn);
    }
  }
  out.moduleBases.push_back(r);
  ++r;
  for (const NativeDef* d : extra) FillRecord(*r++, d->name, SCOPE_PUBLIC, nativeId(d->fn));
  out.areaEnd = r;
}

// Run this once only: afterwards the operands hold symbols, which a second run would take for
// indexes. Bytes 05 01 00 00 give index 261, and the pointer of that record replaces them.
void RelocateSymbolOperands(const std::vector<const ModuleImage*>& images, const LinkedProgram& program) {
  for (size_t k = 0; k < images.size(); ++k)
    for (uint32_t at : images[k]->symbolOperands) {
      uint8_t* p = program.modulePcode[k] + at;
      uint32_t index = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
      uint32_t symbol = program.moduleBases[k][index].pointer;
      std::memcpy(p, &symbol, 4);
    }
}

std::vector<DynSymbol*> LinkLateModule(const ModuleImage& image, std::vector<DynSymbol*>& inits) {
  auto* pcode = static_cast<uint8_t*>(MemAlloc(static_cast<uint32_t>(image.pcode.size() + 1)));
  if (!image.pcode.empty()) std::memcpy(pcode, image.pcode.data(), image.pcode.size());
  pcode[image.pcode.size()] = OP_ENDPROC;
  // Record 0 is the module's empty record: symbol operands k name base[k].
  auto* base = static_cast<SymbolRecord*>(
      MemAllocZero(static_cast<uint32_t>((image.records.size() + 1) * sizeof(SymbolRecord))));
  // The entry alone is key enough, as there is one module. A record without an entry gets id 0;
  // publics and natives are not searched here.
  std::unordered_map<uint32_t, uint32_t> idOf;  // entry -> function id
  for (size_t k = 0; k < image.records.size(); ++k) {
    const ImageRecord& ir = image.records[k];
    uint32_t fn = 0;
    if (ir.entry) {
      auto [it, fresh] = idOf.emplace(ir.entry, 0);
      if (fresh) it->second = AddPcodeFunction(pcode + ir.entry - 1, base);
      fn = it->second;
    }
    FillRecord(base[k + 1], ir.name, ir.scope, fn);
  }
  // Whatever registration appends beyond this count belongs to the new module.
  const size_t initsBefore = registry.initProcedures.size();
  std::vector<DynSymbol*> symbols;
  for (size_t k = 1; k <= image.records.size(); ++k) symbols.push_back(RegisterRecord(&base[k]));
  // INIT procedures are run by the caller, not by a start-up that is over.
  for (size_t k = initsBefore; k < registry.initProcedures.size(); ++k) {
    DynSymbol* s = registry.initProcedures[k];
    if (std::strcmp(s->Name(), "STATICS$") == 0) inits.insert(inits.begin(), s);
    else inits.push_back(s);
  }
  // Cutting the list back leaves only the procedures that were there before this module.
  registry.initProcedures.resize(initsBefore);
  // This must follow the registration loop, since until then pointer is still a function id.
  for (uint32_t at : image.symbolOperands) {
    uint8_t* p = pcode + at;
    const uint32_t index = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    const uint32_t symbol = base[index].pointer;
    std::memcpy(p, &symbol, 4);
  }
  return symbols;
}

// The other pointers in the struct lead into these two blocks, so they are reset together.
void ReleaseLinkedProgram(LinkedProgram& program) {
  MemFree(program.areaBlock);
  MemFree(program.pcodeBlock);
  program = LinkedProgram{};
}

}  // namespace xrt
