// The restricted compile of expressions read from files (index keys and
// conditions): only calls of functions without side effects are taken.
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "core/functions.h"
#include "core/opcodes.h"
#include "core/symbols.h"
#include "macro/macro.h"
#include "macro/parser.h"

namespace xrt {
namespace {

// Library functions that only compute a value from their arguments, the
// current record or the clock: strings, numbers, dates, fields and types.
// None takes a block or a reference, none writes, opens, loads or moves.
const std::unordered_set<std::string_view>& PureFunctions() {
  static const std::unordered_set<std::string_view> names = {
      "ABS",      "ALLTRIM",  "ASC",      "AT",       "ATAIL",    "BOF",      "CDOW",
      "CHR",      "CMONTH",   "CTOD",     "DATE",     "DAY",      "DELETED",  "DESCEND",
      "DOW",      "DTOC",     "DTOS",     "EMPTY",    "EOF",      "EXP",      "FCOUNT",
      "FIELDGET", "FIELDNAME", "FIELDPOS", "FOUND",   "HARDCR",   "IF",       "IIF",
      "INT",      "ISALPHA",  "ISDIGIT",  "ISLOWER",  "ISUPPER",  "LASTREC",  "LEFT",
      "LEN",      "LOG",      "LOWER",    "LTRIM",    "MAX",      "MEMOLINE", "MEMOTRAN",
      "MIN",      "MLCOUNT",  "MOD",      "MONTH",    "PAD",      "PADC",     "PADL",
      "PADR",     "RAT",      "RECCOUNT", "RECNO",    "REPLICATE", "RIGHT",   "ROUND",
      "RTRIM",    "SECONDS",  "SOUNDEX",  "SPACE",    "SQRT",     "STOD",     "STR",
      "STRTRAN",  "STRZERO",  "STUFF",    "SUBSTR",   "TIME",     "TRANSFORM", "TRIM",
      "UPPER",    "VAL",      "VALTYPE",  "WORD",     "YEAR",     "ALIAS",    "SELECT",
      "RECSIZE",  "HEADER",   "LUPDATE",
  };
  return names;
}

// The runtime's own procedures, which a key has no business calling.
bool IsSystemProcedure(std::string_view name) {
  // Matched byte for byte against upper-case names. These procedures must be caught by name
  // because they are pcode too, and the test at the end of IsProgramFunction would let them
  // through.
  static const std::unordered_set<std::string_view> names = {
      "ERRORSYS", "SYSINIT", "RDDSYS", "DBFNTX", "DBFCDX", "DBFONLY", "_NTXERR", "MAIN"};
  return names.count(name) != 0;
}

// A procedure of the program (pcode, not a library routine).
bool IsProgramFunction(const char* name) {
  if (IsSystemProcedure(name)) return false;
  const DynSymbol* s = FindSymbol(name);
  // Function number 0 means the symbol has no function behind it; the bound is tested before
  // FunctionOf uses the number as an index.
  if (!s || s->function == 0 || s->function >= functions.entries.size()) return false;
  const FunctionEntry& f = FunctionOf(s->function);
  return f.native == nullptr && f.pcode != nullptr;
}

// Walks the tree depth first and stops at the first refusal, so refused keeps the first offender
// and is not overwritten by a later one.
struct Checker {
  const MacroPolicy& policy;
  std::string& refused;

  bool Refuse(const char* what, uint32_t length) {
    // Answers false so that a caller can record the offender and fail in one return statement.
    refused.clear();
    for (uint32_t i = 0; i < length; ++i) refused.push_back(what[i]);
    return false;
  }
  bool Refuse(const char* what) { return Refuse(what, static_cast<uint32_t>(std::strlen(what))); }

  // The cheap answers come first: the symbol table is searched when the name is not in the pure
  // set and the policy takes program functions.
  bool CallAllowed(const char* name) {
    if (policy.anyFunction) return true;
    if (PureFunctions().count(name)) return true;
    return policy.programFunctions && IsProgramFunction(name);
  }

  bool List(const ExprList& list) {
    for (uint16_t i = 0; i < list.count; ++i)
      if (!Node(list.items[i])) return false;
    return true;
  }

  bool Node(const Expression* n) {
    // A missing child passes: leaf nodes have no left or right, and the walk below visits both
    // without looking at the kind.
    if (!n) return true;
    // One refusal stands for the whole group: ++N, N-- and N += 1 are reported as ":=" too.
    if (IsAssignment(n->kind) || n->kind == NK_INC || n->kind == NK_DEC || n->kind == NK_POSTINC ||
        n->kind == NK_POSTDEC)
      return Refuse(":=");
    switch (n->kind) {
      case NK_REF: return Refuse("@");
      case NK_SEND: return Refuse(n->text, n->length);
      case NK_NAME:
        if (n->macro || (n->flags & EF_EVALNAME)) return Refuse("&");
        break;
      case NK_LIST:
        if (n->macro) return Refuse("&");
        break;
      case NK_ALIAS:
        if (n->code == AF_MACRO) return Refuse("&");
        break;
      case NK_CALL: {
        // The text is searched as well as the flag, so a call name such as "A&B" is refused
        // wherever the "&" stands.
        if (n->macro || std::memchr(n->text, '&', n->length)) return Refuse("&");
        if (n->code == OP_EVALBLOCK) {
          // EVAL runs a block rather than a named function, so it has its own rule. The block body
          // and the arguments are still walked at the end of Node.
          if (!policy.programFunctions && !policy.anyFunction) return Refuse("EVAL");
        } else if (n->code != 0) {
          // An inline call is judged by the full name that belongs to its opcode and argument
          // count, not by the spelling in the text. An opcode without a name is refused under the
          // written text.
          const char* name = InlineFunctionName(n->code, n->list.count);
          if (!name || !CallAllowed(name)) return Refuse(name ? name : n->text);
        } else if (!CallAllowed(n->text)) {
          return Refuse(n->text, n->length);
        }
        break;
      }
      default: break;
    }
    if (n->kind == NK_STRING && (n->flags & EF_EVALNAME)) return Refuse("&");
    // Children are visited after the node itself has passed; params covers the names of a block,
    // list its expressions or the arguments of a call.
    return Node(n->left) && Node(n->right) && List(n->list) && List(n->params);
  }
};

}  // namespace

// On success refused is left as the caller passed it, so the result has to be tested and not the
// string.
bool MacroAllowed(const Expression* root, const MacroPolicy& policy, std::string& refused) {
  Checker check{policy, refused};
  return check.Node(root);
}

}  // namespace xrt
