// The well-known functions that compile to inline opcodes.
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "macro/parser.h"
#include "core/opcodes.h"

namespace xrt {
namespace {

// One function: its accepted spellings (blank separated, the full name
// last), the argument counts it takes, and its opcode for the smallest
// count; a function taking a range of counts has one opcode per count, in
// sequence. With `callBeyond`, more arguments than the opcode takes make a
// plain call of the library function (AT with a start position).
struct InlineFunction {
  const char* spellings;
  uint8_t minArgs, maxArgs;
  uint8_t opcode;
  bool callBeyond = false;
};

constexpr uint8_t kMany = 255;

constexpr InlineFunction kFunctions[] = {
    {"AADD", 2, 2, 0x9B},
    {"ABS", 1, 1, 0x56},
    {"ASC", 1, 1, 0x9C},
    {"AT", 2, 2, 0x9D, true},
    {"BOF", 0, 0, 0x80},
    {"BREAK", 1, 1, 0x5A},
    {"CDOW", 1, 1, 0x9E},
    {"CHR", 1, 1, 0x9F},
    {"CMON CMONT CMONTH", 1, 1, 0xA0},
    {"COL", 0, 0, 0xC7},
    {"CTOD", 1, 1, 0xA1},
    {"DATE", 0, 0, 0xA2},
    {"DAY", 1, 1, 0xA3},
    {"DELE DELET DELETE DELETED", 0, 0, 0x81},
    {"DEVP DEVPO DEVPOS", 2, 2, 0xC8},
    {"DOW", 1, 1, 0xA4},
    {"DTOC", 1, 1, 0xA5},
    {"DTOS", 1, 1, 0xA6},
    {"EMPT EMPTY", 1, 1, 0xA7},
    {"EOF", 0, 0, 0x82},
    {"EVAL", 1, kMany, OP_EVALBLOCK},
    {"EXP", 1, 1, 0xA8},
    {"FCOU FCOUN FCOUNT", 0, 0, 0x83},
    {"FIEL FIELD FIELDN FIELDNA FIELDNAM FIELDNAME", 1, 1, 0x84},
    {"FLOC FLOCK", 0, 0, 0x85},
    {"FOUN FOUND", 0, 0, 0x86},
    {"INKE INKEY", 0, 1, 0xC9},
    {"INT", 1, 1, 0xAB},
    {"LAST LASTR LASTRE LASTREC", 0, 0, 0x89},
    {"LEFT", 2, 2, 0xAC},
    {"LEN", 1, 1, 0xAD},
    {"LOG", 1, 1, 0xAE},
    {"LOWE LOWER", 1, 1, 0xAF},
    {"LTRI LTRIM", 1, 1, 0xB0},
    {"MAX", 2, 2, 0xB1},
    {"MIN", 2, 2, 0xB2},
    {"MONT MONTH", 1, 1, 0xB4},
    {"PCOL", 0, 0, 0xCB},
    {"PCOU PCOUN PCOUNT", 0, 0, 0x74},
    {"PROW", 0, 0, 0xCC},
    {"QSEL QSELF", 0, 0, 0x78},
    {"QSUPER", 0, 0, 0xCF},
    {"RECC RECCO RECCOU RECCOUN RECCOUNT", 0, 0, 0x89},
    {"RECN RECNO", 0, 0, 0x8B},
    {"REPL REPLI REPLIC REPLICA REPLICAT REPLICATE", 2, 2, 0xB5},
    {"RLOC RLOCK", 0, 0, 0x8A},
    {"ROUN ROUND", 2, 2, 0xB6},
    {"ROW", 0, 0, 0xCD},
    {"RTRI TRIM RTRIM", 1, 1, 0xC0},
    {"SECO SECON SECOND SECONDS", 0, 0, 0xB7},
    {"SELE SELEC SELECT", 0, 1, 0x87},
    {"SETP SETPO SETPOS", 2, 2, 0xCE},
    {"SPAC SPACE", 1, 1, 0xB8},
    {"SQRT", 1, 1, 0xB9},
    {"STR", 1, 3, 0xBA},
    {"SUBS SUBST SUBSTR", 2, 3, 0xBD},
    {"TIME", 0, 0, 0xBF},
    {"TRAN TRANS TRANSF TRANSFO TRANSFOR TRANSFORM", 2, 2, 0xC6},
    {"TYPE", 1, 1, 0x90},
    {"UPPE UPPER", 1, 1, 0xC1},
    {"VAL", 1, 1, 0xC2},
    {"VALT VALTY VALTYP VALTYPE", 1, 1, 195},
    {"WORD", 1, 1, 0xC4},
    {"YEAR", 1, 1, 0xC5},
};

// The entry a name spells, or null; the table's spellings are indexed once.
const InlineFunction* FunctionNamed(const char* name, uint32_t length) {
  static const std::unordered_map<std::string_view, const InlineFunction*> byName = [] {
    std::unordered_map<std::string_view, const InlineFunction*> m;
    for (const InlineFunction& f : kFunctions) {
      for (const char* p = f.spellings;;) {
        const char* end = std::strchr(p, ' ');
        const size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
        m.emplace(std::string_view(p, n), &f);
        if (!end) break;
        p = end + 1;
      }
    }
    return m;
  }();
  auto it = byName.find(std::string_view(name, length));
  return it == byName.end() ? nullptr : it->second;
}

}  // namespace

bool InlineCodeFor(const char* name, uint32_t length, uint32_t argc, uint8_t& code) {
  code = 0;
  if (length < 2 || length > 9) return true;
  if (const InlineFunction* f = FunctionNamed(name, length)) {
    if (argc > f->maxArgs && f->callBeyond) return true;
    if (argc < f->minArgs || argc > f->maxArgs) return false;
    code = f->opcode == OP_EVALBLOCK ? f->opcode : static_cast<uint8_t>(f->opcode + (argc - f->minArgs));
  }
  return true;
}

bool InlineCode(const Expression* call, uint8_t& code) {
  return InlineCodeFor(call->text, call->length, call->list.count, code);
}

const char* InlineFunctionName(uint8_t code, uint32_t argc) {
  for (const InlineFunction& f : kFunctions) {
    if (argc < f.minArgs || argc > f.maxArgs) continue;
    if (f.opcode + (argc - f.minArgs) != code) continue;
    const char* last = std::strrchr(f.spellings, ' ');
    return last ? last + 1 : f.spellings;
  }
  return nullptr;
}

}  // namespace xrt
