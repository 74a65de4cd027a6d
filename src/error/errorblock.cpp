// The error block holder and the natives around it: ERRORBLOCK, NETERR,
// PROCNAME, PROCLINE and DOSERROR (the last osCode).
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "error/error.h"
#include "rtl/extend.h"
#include "core/block.h"
#include "core/call.h"
#include "core/functions.h"
#include "core/link.h"
#include "core/stack.h"
#include "rtl/messages.h"

namespace xrt {
namespace {

// The frame a PROCNAME/PROCLINE level names: level 0 is the caller. A
// missing or non-numeric level is 0; a double is truncated.
Item* LevelFrame() {
  double level = (ParamInfo(1) & PT_NUMERIC) ? std::trunc(ParamDouble(1)) : 0;
  if (!(level >= -1)) level = -1;  // negative levels (and NaN) name the function's own frame
  if (level > INT_MAX - 1) return nullptr;
  return FrameAt(static_cast<int>(level) + 1);
}

// The low 16 bits of a truncated number.
uint16_t Low16(double d) {
  if (!std::isfinite(d)) return 0;
  double t = std::fmod(std::trunc(d), 65536.0);
  return static_cast<uint16_t>(t < 0 ? t + 65536.0 : t);
}

}  // namespace

uint16_t EvalErrorBlock(const Item& block, const Item& object) { return EvalBlock(block, &object); }

// ERRORBLOCK([bNew]): answers the current block (or NIL). Any argument, NIL
// included, empties the holder; a block argument is then held instead.
uint16_t ERRORBLOCK() {
  if (errors.errorBlock) ReturnSlot() = *errors.errorBlock;
  if (vm.pcount < 1) return 0;
  if (errors.errorBlock) {
    ReleaseHeldItem(errors.errorBlock);
    errors.errorBlock = nullptr;
  }
  const Item* given = Deref(vm.frame + 2);
  if (given->type == TY_BLOCK) {
    errors.errorBlock = HoldItem(given);
    // A held block is raised to through the error object and the block
    // evaluator; both arrive with it unless something else was installed.
    if (!errors.makeErrorObject) errors.makeErrorObject = MakeErrorObject;
    if (!errors.evalErrorBlock) errors.evalErrorBlock = EvalErrorBlock;
  }
  return 0;
}

// NETERR([lNew]): answers the flag; a logical argument replaces it.
uint16_t NETERR() {
  SetReturnLogical(errors.netError);
  if (vm.pcount < 1) return 0;
  const Item* given = Deref(vm.frame + 2);
  if (given->type == TY_LOGICAL) errors.netError = given->v.i != 0;
  return 0;
}

uint16_t PROCNAME() {
  char name[kFrameNameSize] = "";
  if (Item* f = LevelFrame()) FrameName(f, name, sizeof name);
  SetReturnString(name);
  return 0;
}

// PROCFILE([nLevel]): the file the code of that frame came from (its base
// name, as the program was given it), "" when not known (natives, system
// modules, programs made into an executable).
uint16_t PROCFILE() {
  std::string file;
  if (Item* f = LevelFrame()) {
    const DynSymbol* s = FrameSymbol(f);
    const SymbolRecord* module = s && s->function ? FunctionOf(s->function).module : nullptr;
    for (const LinkedModule& m : linkedModules)
      if (module && m.base == module) file = m.file;
  }
  SetReturnString(file.c_str());
  return 0;
}

// The frames of the error system's own handlers: the wrapper that retries
// lock failures and its block. A report starts past them.
bool IsHandlerFrame(Item* f) {
  char name[kFrameNameSize] = "";
  FrameName(f, name, sizeof name);
  return std::strcmp(name, "LOCKERRHANDLER") == 0 || std::strcmp(name, "(b)INITHANDLER$") == 0;
}

// __ERRSTART(): the PROCNAME level, seen from the default handler (its
// caller), of the first frame to report: level 2 (the frame below the
// handler and its block) and up, past the handler frames.
uint16_t __ERRSTART() {
  int level = 2;
  while (Item* f = FrameAt(level + 1)) {
    if (!IsHandlerFrame(f)) break;
    ++level;
  }
  ReturnLong(level);
  return 0;
}

// __ERRFILE(nLevel): " en FILE" (" in FILE" in English) for the frame's
// file as PROCFILE tells it, or "" when not known.
uint16_t __ERRFILE() {
  if (uint16_t status = PROCFILE()) return status;
  const Item& r = ReturnSlot();
  if (r.StringLength() == 0) return 0;
  const std::string file(StringBytes(r), r.StringLength());
  const std::string text = std::string(MessageText(Msg::FrameInFile)) + file;
  SetReturnString(text.c_str());
  return 0;
}

// __ERRCALLED(): the text that opens each frame's line of an error report.
uint16_t __ERRCALLED() {
  SetReturnString(MessageText(Msg::CalledFrom));
  return 0;
}

uint16_t PROCLINE() {
  Item* f = LevelFrame();
  ReturnLong(f ? FrameLine(f) : 0);
  return 0;
}

// DOSERROR([nNew]): answers the last osCode; a number replaces it.
uint16_t DOSERROR() {
  ReturnLong(errors.lastOsCode);
  if (ParamInfo(1) & PT_NUMERIC) errors.lastOsCode = Low16(ParamDouble(1));
  return 0;
}

}  // namespace xrt
