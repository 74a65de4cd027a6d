// The line debugger. It runs inside the interpreter's LINE handler (the
// loop hands every LINE to it while vmHooks.line is set), with the
// registers saved, so it may run pcode: expressions go through the macro
// compiler with errors abandoned instead of raised.
//
// Rules it keeps:
//  1. It stops only in routines of the program's own modules, never in the
//     system modules or in code it runs itself (`busy`).
//  2. Whatever it evaluates leaves the stack, vm.line and the flags as they
//     were.
#include "host/debugger.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "core/array.h"
#include "core/call.h"
#include "core/memvar.h"
#include "core/stack.h"
#include "core/symbols.h"
#include "error/error.h"
#include "host/host.h"
#include "rtl/extend.h"
#include "screen/screen.h"
#include "vm/vm.h"
#include "screen/screen.h"

namespace xrt {
namespace {

// Drives an interactive line debugger that reads commands from standard input and writes to
// standard error. AttachDebugger fills the tables of routines and statics and installs OnLine as
// the line hook. OnLine decides from the current mode and the breakpoints whether to stop; Prompt
// then runs commands until one picks the next mode and lets the program go on. ErrorBreak and ALTD
// enter the same Prompt from a raised error and from a direct call. They all share the one record
// dbg, whose busy flag keeps code run by the debugger from opening a second prompt.
struct RoutineInfo {
  std::string module;
  std::string file;
  std::vector<std::string> locals;  // slot order, parameters first
  bool statics = false;
  bool source = false;  // `file` is the source (from the debug lines), not a module image
};

struct Breakpoint {
  std::string file;     // base name, upper case; "" for any of the program's files
  uint32_t line = 0;    // 0 for a routine breakpoint
  std::string routine;  // upper case
};

// Step stops at the next line of a known routine; Next and Out compare the stack depth with
// dbg.depth; Run leaves stopping to the breakpoints.
enum class Mode : uint8_t { Run, Step, Next, Out };

struct Debugger {
  bool attached = false;
  bool busy = false;                              // rule 1
  std::map<std::string, RoutineInfo> routines;    // by routine name
  std::map<std::string, std::map<uint32_t, std::string>> statics;  // module -> index -> name
  std::map<std::string, std::vector<std::string>> sources;        // file -> its lines
  std::map<int, Breakpoint> breaks;
  int nextBreak = 1;
  bool breakOnError = false;
  std::vector<std::string> watches;
  // Starting in Step makes the program stop at its first line in a known routine, before any
  // breakpoint exists.
  Mode mode = Mode::Step;
  size_t depth = 0;          // of the frame that stepped (Next, Out)
  // Only compared as an address, never read through, since the frame may be gone by the next line.
  const Item* lastFrame = nullptr;
  // The evaluator that ErrorBreak took the place of; null until OnLine has wrapped it.
  uint16_t (*errorEvaluator)(const Item&, const Item&) = nullptr;
};
Debugger dbg;

// Writes to standard error and flushes at once, so the prompt is visible before input is awaited
// and standard output carries no debugger text.
void Say(const std::string& text) {
  screen::EndStreamLine();  // the program's open console line ends first
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

// Changes only a to z, whatever the locale; other bytes pass unchanged, so names and file names
// compare byte by byte.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The routine name used as the key of dbg.routines. A codeblock's frame is named with a leading
// "(b)", which is cut off, so a block is looked up under the routine named after it: "(b)MAIN"
// gives "MAIN". Callers that go on to read local slots must therefore rule out block frames with
// IsBlockFrame.
std::string RoutineOf(const Item* frame) {
  char name[kFrameNameSize];
  FrameName(frame, name, sizeof name);
  std::string s = name;
  if (s.rfind("(b)", 0) == 0) s.erase(0, 3);
  return s;
}

bool IsBlockFrame(const Item* frame) { return frame[1].type == TY_BLOCK; }

// Counts the active frames by walking up until FrameAt answers null. Next and Out rely on this
// number growing with each call and shrinking with each return.
size_t Depth() {
  size_t n = 0;
  while (FrameAt(static_cast<int>(n))) ++n;
  return n;
}

// A value as the debugger shows it: strings quoted, arrays with their
// elements (a few levels), blocks and objects by kind.
std::string Show(const Item& raw, int level = 0) {
  const Item& it = *Deref(const_cast<Item*>(&raw));
  switch (it.type) {
    case TY_NIL: return "NIL";
    case TY_LOGICAL: return it.v.i ? ".T." : ".F.";
    case TY_STRING:
    case TY_MEMO: return "\"" + std::string(StringBytes(it), it.StringLength()) + "\"";
    case TY_BLOCK: return "{|| ... }";
    case TY_ARRAY: {
      if (it.Record()->classHandle) return "(object)";
      const uint32_t n = ArrayLength(it);
      std::string s = "{";
      // At most 20 elements are shown: an array of 25 prints 20 and then ", ...".
      for (uint32_t i = 1; i <= n && i <= 20; ++i) {
        if (i > 1) s += ", ";
        // The depth limit also ends the recursion for an array that contains itself. The outermost
        // array is level 0, so elements of an array at level 3 print as "...".
        s += level < 3 ? Show(*ArrayAt(it, i), level + 1) : "...";
      }
      if (n > 20) s += ", ...";
      return s + "}";
    }
    default: {
      Text t = ItemToText(it, false);
      std::string s(t.text, t.length);
      // Removes the leading blanks of a padded number; a text of blanks only becomes empty.
      s.erase(0, s.find_first_not_of(' '));
      return s;
    }
  }
}

// MACROPUSH of the text on top, then the end of the run.
constexpr uint8_t kEvaluate[] = {OP_MACROPUSH, OP_ENDPROC};

// The literal that stands for a local's value in an expression, or "" when
// the value has none (arrays, blocks, objects).
std::string Literal(const Item& raw) {
  // Dereferenced first, so a local that is a reference yields the value it refers to.
  const Item& it = *Deref(const_cast<Item*>(&raw));
  switch (it.type) {
    case TY_NIL: return "NIL";
    case TY_LOGICAL: return it.v.i ? ".T." : ".F.";
    case TY_INTEGER:
    case TY_WORD:
    // The parentheses keep a negative value one operand: with X = -3, "5-X" becomes "5-(-3)" and
    // not "5--3".
    case TY_DOUBLE: return "(" + Show(it) + ")";
    case TY_STRING:
    case TY_MEMO: {
      const std::string s(StringBytes(it), it.StringLength());
      // Picks a delimiter that does not occur in the string. When all three kinds occur, no
      // literal can hold it, and the empty answer makes WithLocals leave the name as written.
      if (s.find('"') == std::string::npos) return "\"" + s + "\"";
      if (s.find('\'') == std::string::npos) return "'" + s + "'";
      if (s.find(']') == std::string::npos) return "[" + s + "]";
      return "";
    }
    default: return "";
  }
}

// The frame's locals written into an expression as literals of their
// values: macros see memvars and fields, never locals. Names in strings,
// calls NAME(...), and names after -> or : are left alone.
std::string WithLocals(const std::string& text, const Item* frame) {
  // A block's frame has its own parameters in the slots, not the routine's locals, so the names of
  // the routine must not be applied to it.
  if (!frame || IsBlockFrame(frame)) return text;
  auto r = dbg.routines.find(RoutineOf(frame));
  if (r == dbg.routines.end() || r->second.locals.empty()) return text;
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '"' || c == '\'' || c == '[') {
      const char close = c == '[' ? ']' : c;
      const size_t end = text.find(close, i + 1);
      // A string with no closing delimiter is copied to the end of the text, which also guarantees
      // that the loop moves on.
      const size_t stop = end == std::string::npos ? text.size() : end + 1;
      out.append(text, i, stop - i);
      i = stop;
      continue;
    }
    // Takes a whole name at a time, so a local N never matches inside NAME. With N = 5, "N + F(N)"
    // becomes "(5) + F((5))": F is followed by "(" and stays.
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      size_t j = i;
      while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_')) ++j;
      const std::string name = Upper(text.substr(i, j - i));
      size_t after = j;
      while (after < text.size() && text[after] == ' ') ++after;
      const bool call = after < text.size() && text[after] == '(';
      const bool member = (i >= 2 && text.compare(i - 2, 2, "->") == 0) || (i >= 1 && text[i - 1] == ':');
      std::string literal;
      // Locals begin at slot 2 of the frame, parameters first, so locals[k] is frame[2 + k]. The
      // names are compared in upper case.
      if (!call && !member)
        for (size_t k = 0; k < r->second.locals.size(); ++k)
          if (r->second.locals[k] == name) literal = Literal(frame[2 + k]);
      out += literal.empty() ? text.substr(i, j - i) : literal;
      i = j;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

// Evaluates text in the frame's scope through the macro compiler; a plain
// name that is a local answers the local whatever its value. False with
// `out` set to the reason when the text does not evaluate.
bool Evaluate(const std::string& written, const Item* frame, std::string& out) {
  // This shortcut exists for values without a literal form: an array, block or object held in a
  // local can be shown by its plain name, though not used inside a larger expression.
  if (frame && !IsBlockFrame(frame)) {
    auto r = dbg.routines.find(RoutineOf(frame));
    const size_t a = written.find_first_not_of(" \t");
    const std::string name = a == std::string::npos ? "" : Upper(written.substr(a, written.find_last_not_of(" \t") + 1 - a));
    if (r != dbg.routines.end())
      for (size_t k = 0; k < r->second.locals.size(); ++k)
        if (r->second.locals[k] == name) {
          out = Show(frame[2 + k]);
          return true;
        }
  }
  const std::string text = WithLocals(written, frame);
  // The stack top, flags and line are saved before the push and put back on success and failure
  // alike, because the interrupted program continues from them. Only the locals depend on the
  // chosen frame; memvars are seen as they stand at the stop.
  Item* base = stack.top;
  const uint16_t flags = vm.flags;
  const uint16_t line = vm.line;
  PushStringCopy(text.data(), static_cast<uint32_t>(text.size()));
  // Must be set before the run, so that a faulty expression ends with a status instead of reaching
  // the program's error block.
  vm.flags |= VF_NOERRORS;
  const uint16_t status = PcodeRun(kEvaluate, registry.areaStart);
  vm.flags = flags;
  vm.line = line;
  // Success needs both a zero status and a value above the saved top.
  bool ok = status == 0 && stack.top > base;
  // The result is turned into text while it is still on the stack; resetting the top first would
  // give up its slot.
  if (ok) out = Show(*stack.top);
  else out = "cannot evaluate: " + written;
  // Clears the status a failed run leaves behind, so the program does not take it for its own.
  vm.callStatus = 0;
  stack.top = base;
  return ok;
}

// Reads a file once and keeps its lines. A file that cannot be opened is kept as an empty list and
// not tried again. The reference stays valid as further files are added, since map entries do not
// move.
const std::vector<std::string>& SourceLines(const std::string& file) {
  auto it = dbg.sources.find(file);
  if (it != dbg.sources.end()) return it->second;
  std::vector<std::string>& lines = dbg.sources[file];
  std::ifstream in(file, std::ios::binary);
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  return lines;
}

// Gives for example "app.prg:12 in MAIN". The table is searched by the stripped name, but the name
// shown keeps the "(b)" of a block; a routine missing from the table shows "?" as its file.
std::string Where(const Item* frame, uint16_t line) {
  const std::string name = RoutineOf(frame);
  auto r = dbg.routines.find(name);
  std::string file = r != dbg.routines.end() ? BaseName(r->second.file) : "?";
  char name2[kFrameNameSize];
  FrameName(frame, name2, sizeof name2);
  return file + ":" + std::to_string(line) + " in " + name2;
}

void ShowSourceLine(const Item* frame, uint16_t line) {
  auto r = dbg.routines.find(RoutineOf(frame));
  // Without debug lines the file is a module image, whose bytes are no source text to print.
  if (r == dbg.routines.end() || !r->second.source) return;
  const std::vector<std::string>& lines = SourceLines(r->second.file);
  if (line >= 1 && line <= lines.size()) Say(std::to_string(line) + "\t" + lines[line - 1] + "\n");
}

// The result of Evaluate is ignored because on failure v holds the reason, which is printed in
// place of the value.
void ShowWatches(const Item* frame) {
  for (size_t k = 0; k < dbg.watches.size(); ++k) {
    std::string v;
    (void)Evaluate(dbg.watches[k], frame, v);
    Say("watch " + std::to_string(k + 1) + ": " + dbg.watches[k] + " = " + v + "\n");
  }
}

void ShowStack(int first) {
  for (int level = first;; ++level) {
    const Item* f = FrameAt(level);
    if (!f) break;
    // The running frame's current line is in vm.line; for frames below it FrameLine gives the
    // line. Numbers are shown relative to first, so the frame the user stopped in is always #0.
    const uint16_t line = level == first && first == 0 ? vm.line : FrameLine(f);
    Say("#" + std::to_string(level - first) + "  " + Where(f, line) + "\n");
  }
}

// Locals, statics (the running frame's module), the privates the frame made
// and every public.
void ShowVariables(const Item* frame, bool running) {
  const std::string name = RoutineOf(frame);
  auto r = dbg.routines.find(name);
  if (IsBlockFrame(frame)) {
    Say("(a codeblock of " + name + ")\n");
  } else if (r != dbg.routines.end()) {
    for (size_t k = 0; k < r->second.locals.size(); ++k)
      Say("local  " + r->second.locals[k] + " = " + Show(frame[2 + k]) + "\n");
    // vm.staticsBase belongs to the code now running, so statics are shown only for that frame and
    // not for a caller, which may be in another module. Indexes count from 1.
    if (running && r->second.statics && vm.staticsBase) {
      for (const auto& [index, sname] : dbg.statics[r->second.module])
        Say("static " + sname + " = " + Show(vm.staticsBase[index - 1]) + "\n");
    }
  }
  // Privates fill the memvar slots from the high end: undo entry 0 is in slot kMemvarSlots - 1,
  // entry 1 in the one below. Only entries made by this frame are shown.
  for (uint32_t k = 0; k < memvars.undoCount; ++k) {
    const PrivateUndoEntry& e = memvars.undo[k];
    if (e.frame.get() != frame) continue;
    Say("private " + std::string(e.symbol.get()->Name()) + " = " + Show(memvars.slots[kMemvarSlots - k - 1]) + "\n");
  }
  for (uint32_t k = 0; k < registry.count; ++k) {
    auto* record = static_cast<SymbolRecord*>(platform::CagePtr(registry.names[k]));
    const DynSymbol* s = record ? record->Symbol() : nullptr;
    // Publics fill the slots from the low end, with memvar 1 in slot 0. A number outside 1 to
    // publicCount is not a public and is passed over.
    if (s && s->memvar >= 1 && s->memvar <= memvars.publicCount && memvars.slots)
      Say("public " + std::string(s->Name()) + " = " + Show(memvars.slots[s->memvar - 1]) + "\n");
  }
}

constexpr const char* kHelp =
    "break FILE:LINE | break LINE | break ROUTINE | break error   stop there (b)\n"
    "delete N          remove breakpoint N;  breaks   list them\n"
    "step (s)          to the next line, into calls\n"
    "next (n)          to the next line of this routine or its callers\n"
    "out (o)           until the routine returns\n"
    "continue (c)      until a breakpoint, ALTD() or the end\n"
    "where (bt)        the call stack;  frame N (f)   choose frame N\n"
    "locals (l)        the chosen frame's locals, statics, privates and publics\n"
    "print EXPR (p)    evaluate EXPR in the chosen frame\n"
    "watch EXPR (w)    show EXPR at every stop;  unwatch N\n"
    "list              the source around the line\n"
    "quit (q)          end the program\n";

bool Word(const std::string& w, const char* full, const char* shortForm) { return w == full || w == shortForm; }

// Reads and runs commands until one resumes the program.
void Prompt(const std::string& reason, int first) {
  // Set before anything is evaluated and cleared only at the end, so that lines run by watches and
  // print return from OnLine at once. The terminal is lent and taken back around the same stretch,
  // so every resuming command leaves the loop by break instead of returning.
  dbg.busy = true;
  screen::LendTerminal();
  const Item* running = FrameAt(first);
  if (!running) running = vm.frame;
  const uint16_t line = first > 0 ? FrameLine(running) : vm.line;  // ALTD: its caller's line
  Say("stopped (" + reason + ") at " + Where(running, line) + "\n");
  ShowSourceLine(running, line);
  ShowWatches(running);
  int selected = first;
  for (;;) {
    Say("(xdbg) ");
    std::string input;
    // At the end of input the breakpoints are dropped too; otherwise each later hit would stop
    // with nobody to answer.
    if (!std::getline(std::cin, input)) {  // no more commands: run freely
      Say("\n");
      dbg.mode = Mode::Run;
      dbg.breaks.clear();
      dbg.breakOnError = false;
      break;
    }
    if (!input.empty() && input.back() == '\r') input.pop_back();
    std::istringstream in(input);
    std::string cmd, rest;
    in >> cmd;
    std::getline(in, rest);
    rest.erase(0, rest.find_first_not_of(" \t"));
    const Item* frame = FrameAt(selected);
    if (cmd.empty()) continue;
    if (Word(cmd, "step", "s")) {
      dbg.mode = Mode::Step;
      break;
    }
    if (Word(cmd, "next", "n") || Word(cmd, "out", "o")) {
      dbg.mode = cmd[0] == 'n' ? Mode::Next : Mode::Out;
      // The depth of the frame stopped in, leaving out ALTD's own frame when first is 1. With 5
      // frames and first 0 it is 5: Next stops at a depth of 5 or less, Out at 4 or less.
      dbg.depth = Depth() - static_cast<size_t>(first);
      break;
    }
    if (Word(cmd, "continue", "c")) {
      dbg.mode = Mode::Run;
      break;
    }
    if (Word(cmd, "quit", "q")) {
      Say("the program ends\n");
      Terminate(1);
    }
    if (Word(cmd, "help", "h")) {
      Say(kHelp);
    } else if (Word(cmd, "where", "bt")) {
      ShowStack(first);
    } else if (Word(cmd, "frame", "f")) {
      const int n = std::atoi(rest.c_str());
      // The user's numbers count from first: after ALTD, "frame 2" is level 3 of the stack.
      if (n >= 0 && FrameAt(first + n)) {
        selected = first + n;
        Say("#" + std::to_string(n) + "  " + Where(FrameAt(selected), n == 0 ? line : FrameLine(FrameAt(selected))) + "\n");
      } else {
        Say("no frame " + rest + "\n");
      }
    } else if (Word(cmd, "locals", "l")) {
      if (frame) ShowVariables(frame, selected == first);
    } else if (Word(cmd, "print", "p")) {
      std::string v;
      (void)Evaluate(rest, frame, v);
      Say(v + "\n");
    } else if (Word(cmd, "watch", "w")) {
      dbg.watches.push_back(rest);
      Say("watch " + std::to_string(dbg.watches.size()) + ": " + rest + "\n");
    } else if (cmd == "unwatch") {
      const size_t n = std::strtoul(rest.c_str(), nullptr, 10);
      // Later watches move down by one, so after "unwatch 1" the former watch 2 is watch 1.
      if (n >= 1 && n <= dbg.watches.size()) dbg.watches.erase(dbg.watches.begin() + static_cast<long>(n - 1));
      else Say("no watch " + rest + "\n");
    } else if (Word(cmd, "break", "b")) {
      if (Upper(rest) == "ERROR") {
        dbg.breakOnError = true;
        Say("breakpoint on errors\n");
        continue;
      }
      Breakpoint b;
      const size_t colon = rest.rfind(':');
      const std::string tail = colon == std::string::npos ? rest : rest.substr(colon + 1);
      if (!tail.empty() && tail.find_first_not_of("0123456789") == std::string::npos) {
        b.line = static_cast<uint32_t>(std::strtoul(tail.c_str(), nullptr, 10));
        if (colon != std::string::npos) b.file = Upper(BaseName(rest.substr(0, colon)));
      } else if (!rest.empty()) {
        b.routine = Upper(rest);
      } else {
        Say("break FILE:LINE, break LINE, break ROUTINE or break error\n");
        continue;
      }
      // Numbers are not reused after a delete, so a number the user has seen keeps meaning the
      // same breakpoint.
      dbg.breaks[dbg.nextBreak] = b;
      Say("breakpoint " + std::to_string(dbg.nextBreak++) + " at " + (b.line ? (b.file.empty() ? "" : b.file + ":") + std::to_string(b.line) : b.routine) + "\n");
    } else if (cmd == "delete") {
      // Text that is no number converts to 0, which no breakpoint has, so it ends in the message.
      if (!dbg.breaks.erase(std::atoi(rest.c_str()))) Say("no breakpoint " + rest + "\n");
    } else if (cmd == "breaks") {
      for (const auto& [n, b] : dbg.breaks)
        Say(std::to_string(n) + ": " + (b.line ? (b.file.empty() ? "" : b.file + ":") + std::to_string(b.line) : b.routine) + "\n");
      if (dbg.breakOnError) Say("error\n");
    } else if (cmd == "list") {
      auto r = frame ? dbg.routines.find(RoutineOf(frame)) : dbg.routines.end();
      if (r != dbg.routines.end() && r->second.source) {
        const std::vector<std::string>& lines = SourceLines(r->second.file);
        const long at = selected == first ? line : FrameLine(frame);
        for (long k = std::max(1L, at - 3); k <= at + 3 && k <= static_cast<long>(lines.size()); ++k)
          Say(std::string(k == at ? "=> " : "   ") + std::to_string(k) + "\t" + lines[static_cast<size_t>(k - 1)] + "\n");
      }
    } else {
      Say("unknown command '" + cmd + "' (help lists them)\n");
    }
  }
  dbg.lastFrame = vm.frame;
  dbg.busy = false;
  screen::TakeTerminalBack();
}

bool BreakpointHit(const Item* frame, const std::string& routine) {
  auto r = dbg.routines.find(routine);
  const std::string file = r != dbg.routines.end() ? Upper(BaseName(r->second.file)) : "";
  for (const auto& [n, b] : dbg.breaks) {
    // A line breakpoint without a file matches that line number in any known routine.
    if (b.line && b.line == vm.line && (b.file.empty() || b.file == file)) return true;
    // The comparison with lastFrame keeps a routine breakpoint from firing again on every
    // following line of the same frame. Blocks are excluded because they carry their routine's
    // name.
    if (!b.line && b.routine == routine && frame != dbg.lastFrame && !IsBlockFrame(frame)) return true;
  }
  return false;
}

// Sends a message without arguments, pushing the symbol first and then the receiver. A failed call
// or a result that is not a string gives an empty text.
std::string SendText(const Item& object, const char* message) {
  PushSymbol(FindOrCreateSymbol(message));
  PushItem(object);
  std::string text;
  if (CallProtocol(0, CallKind::Send) == 0 && stack.top->IsString())
    text.assign(StringBytes(*stack.top), stack.top->StringLength());
  Pop();
  return text;
}

uint16_t ErrorBreak(const Item& block, const Item& object) {
  if (dbg.breakOnError && !dbg.busy) {
    HeldItem e(&object);
    // Held during the sends so that a line run on their behalf cannot stop; it must be cleared
    // again before Prompt, which sets it for itself.
    dbg.busy = true;
    const std::string what = SendText(*e.get(), "DESCRIPTION") + " " + SendText(*e.get(), "OPERATION");
    dbg.busy = false;
    Prompt("error: " + what, 0);
  }
  // The wrapped evaluator runs whether or not there was a stop, and its status is passed on, so
  // the program's own error block still decides the outcome.
  return dbg.errorEvaluator(block, object);
}

void OnLine() {
  if (dbg.busy) return;
  // Done here and not on attaching because the evaluator may be installed only when the program
  // sets an ERRORBLOCK. The test of errorEvaluator makes it happen once; wrapping a second time
  // would make ErrorBreak call itself without end.
  if (!dbg.errorEvaluator && errors.evalErrorBlock) {  // the error system is up: wrap its evaluator
    dbg.errorEvaluator = errors.evalErrorBlock;
    errors.evalErrorBlock = ErrorBreak;
  }
  const Item* frame = vm.frame;
  const std::string routine = RoutineOf(frame);
  if (!dbg.routines.count(routine)) return;  // rule 1
  bool stop = false;
  std::string reason = "step";
  switch (dbg.mode) {
    case Mode::Step: stop = true; break;
    // Lines in called routines are deeper and pass by. Shallower ones count as well, so "next" on
    // a routine's last line stops in a caller.
    case Mode::Next: stop = Depth() <= dbg.depth; break;
    case Mode::Out: stop = Depth() < dbg.depth; break;
    case Mode::Run: break;
  }
  // Tested in every mode, so a breakpoint inside a call still stops a "next" or "out".
  if (!stop && BreakpointHit(frame, routine)) {
    stop = true;
    reason = "breakpoint";
  }
  if (stop) Prompt(reason, 0);
  else dbg.lastFrame = frame;
}

}  // namespace

void AttachDebugger(const std::vector<ModuleImage>& modules, const std::vector<std::string>& files,
                    const std::string& debugInfo) {
  dbg = Debugger{};
  dbg.attached = true;
  // First every routine with an entry is listed with its module image only, which is enough for
  // stepping and routine breakpoints; the debug lines below then replace entries with source and
  // locals. The key is the bare name, so of two routines with the same name the later one is kept.
  for (size_t k = 0; k < modules.size(); ++k)
    for (const ImageRecord& r : modules[k].records)
      if (r.entry) dbg.routines[r.name] = RoutineInfo{modules[k].name, k < files.size() ? files[k] : "", {}, false, false};
  std::istringstream in(debugInfo);
  std::string module, file;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    // The module and file stay in force for the lines that follow, so a module line must come
    // before its routines and statics. The rest of the line is the file name, which may contain
    // spaces.
    if (kind == "module") {
      words >> module;
      std::getline(words, file);
      file.erase(0, file.find_first_not_of(' '));
    } else if (kind == "routine") {
      std::string name;
      int statics = 0;
      // "routine MAIN 1 NAME AGE" means that MAIN uses statics and has the locals NAME in frame
      // slot 2 and AGE in slot 3. The order of the names is therefore binding.
      words >> name >> statics;
      RoutineInfo info{module, file, {}, statics != 0, true};
      for (std::string local; words >> local;) info.locals.push_back(local);
      dbg.routines[name] = info;
    } else if (kind == "static") {
      uint32_t index = 0;
      std::string name;
      words >> index >> name;
      dbg.statics[module][index] = name;
    }
  }
  vmHooks.line = OnLine;
}

uint16_t ALTD() {
  // Level 1 is the caller, since level 0 is ALTD's own frame. Without a debugger, or when called
  // from an expression at the prompt, it does nothing.
  if (dbg.attached && !dbg.busy) Prompt("ALTD()", 1);
  return 0;
}

}  // namespace xrt
