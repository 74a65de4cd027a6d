// Start-up, the application run and the exit sequence.
#include <cstdio>
#include <cstring>

#include "error/error.h"
#include "host/host.h"
#include "platform/file.h"
#include "platform/notice.h"
#include "platform/process.h"
#include "object/classes.h"
#include "rdd/rdd.h"
#include "rtl/dates.h"
#include "screen/getsys.h"
#include "rtl/extend.h"
#include "rtl/messages.h"
#include "rtl/settings.h"
#include "core/call.h"
#include "core/link.h"
#include "core/memory.h"
#include "core/memvar.h"
#include "vm/sequence.h"
#include "macro/macro.h"
#include "vm/vm.h"

namespace xrt {
namespace {

// Filled by LinkModules during Startup; the symbol registry is given its area, so ReleaseMachine
// releases the symbols before this.
LinkedProgram linked;

void EmptyIdle(IdleTask*) {}
void EmptyEvent() {}
void CollectorTask(IdleTask*) { CollectIfDue(); }

// Setting 12 keeps a logical; 13, 14 and 38 do nothing.
void LogicalHandler(uint8_t n, const Item* value) {
  // The answer is set first, so the caller gets the setting as it was before the change.
  SetReturnLogical(sets.logical[n]);
  if (value && value->type == TY_LOGICAL) sets.logical[n] = value->v.i != 0;
}
void NoHandler(uint8_t, const Item*) {}

// Calls a symbol with the command-line words after word 0 as parameters;
// words whose first or second character is "/" are left out. Answers the
// call's status (0 when the symbol has no function).
uint16_t CallWithWords(DynSymbol* s) {
  if (!s || !s->function) return 0;
  // Each call here pushes the symbol, one NIL, then the arguments; the count given to CallWithArgs
  // covers only the arguments.
  PushSymbol(s);
  PushNil();
  uint16_t n = 0;
  for (size_t i = 1; i < lifecycle.words.size(); ++i) {
    const std::string& w = lifecycle.words[i];
    // So "/x" and "a/b" are dropped, while "ab/c" is passed on.
    if ((w.size() > 0 && w[0] == '/') || (w.size() > 1 && w[1] == '/')) continue;
    PushStringCopy(w.data(), static_cast<uint32_t>(w.size()));
    ++n;
  }
  return CallWithArgs(n);
}

bool IsNamed(DynSymbol* s, const char* name) { return std::strcmp(s->Name(), name) == 0; }

// Walks the list from the last entry to the first. With `others` set, `only` is not looked at and
// may be null. A call that unwinds ends this pass only; RunApplication still starts the next one.
void RunInitPass(const char* only, bool others) {
  auto& list = registry.initProcedures;
  for (size_t i = list.size(); i-- > 0;) {
    DynSymbol* s = list[i];
    bool named = IsNamed(s, "STATICS$") || IsNamed(s, "MORVINIT$");
    if (others ? !named : IsNamed(s, only)) {
      if (CallWithWords(s) == kUnwind) return;
    }
  }
}

}  // namespace

void ReportFault(int) {
  ErrorOutput("General Protection Fault.");
  ErrorOutput("\r\n");
  std::string text;
  char name[kFrameNameSize], line[16];
  for (int level = 0;; ++level) {
    Item* f = FrameAt(level);
    if (!f) break;
    FrameName(f, name, sizeof name);
    std::snprintf(line, sizeof line, "%u", FrameLine(f));
    text += std::string(MessageText(Msg::CalledFrom)) + name + "(" + line + ")\r\n";
  }
  ErrorOutput(text.data(), text.size());
  platform::ShowNotice("Error de Protecci\xF3n General", text.data(), text.size(), platform::kStyleTaskModal);
  platform::ExitProcess(1);
}

namespace {

// No return statement is needed, since ProgramEntry never returns.
int EntryThread(void* arg) { ProgramEntry(*static_cast<Program*>(arg)); }

}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& text) {
  std::vector<std::string> words;
  size_t i = 0, n = text.size();
  while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;  // no empty first word
  while (i < n) {
    size_t start = i;
    if (text[i] == '"') {
      // An unclosed quote takes the rest of the text. The closing quote ends the word even without
      // a blank after it: "a"b gives the two words "a" and b.
      size_t close = text.find('"', i + 1);
      i = close == std::string::npos ? n : close + 1;
    } else {
      while (i < n && text[i] != ' ' && text[i] != '\t') ++i;
    }
    words.push_back(text.substr(start, i - start));
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
  }
  return words;
}

std::string JoinCommandLine(const std::vector<std::string>& argv) {
  std::string text;
  for (const std::string& w : argv) {
    if (!text.empty()) text += ' ';
    // A word that already holds a quote is left bare, because the split would end a quoted word at
    // that inner quote. An empty word adds nothing the split can find, so it is lost.
    bool quote = w.find_first_of(" \t") != std::string::npos && w.find('"') == std::string::npos;
    text += quote ? "\"" + w + "\"" : w;
  }
  return text;
}

bool Startup(Program& program) {
  ApplyLanguageSwitches(program.words);
  fatalHooks.terminate = RunExitSequence;             // the layers' routines
  InstallErrorSystem();
  vmHooks.idle = RunIdleTasks;
  vmHooks.macroCompile = MacroCompile;
  platform::LoadFileFaultsFromEnvironment();
  if (!MemStart()) return false;                       // 1. the heap
  sets = SetValues{};                                  // 2. console handles: nothing to take
  StackStart();                                        // 3. stack and pool
  vm = VmRegisters{};
  vm.frame = stack.base;
  stack.base->type = TY_NIL;
  BuildOpcodeTable();                                  // 4. symbols
  std::vector<const ModuleImage*> images;
  for (const ModuleImage& m : program.modules) images.push_back(&m);
  LinkModules(images, RuntimeNatives(), linked);
  for (size_t k = 0; k < program.moduleFiles.size() && k < linkedModules.size(); ++k) {
    const std::string& file = program.moduleFiles[k];  // reports name its base name
    linkedModules[k].file = file.substr(file.find_last_of("/\\") == std::string::npos ? 0 : file.find_last_of("/\\") + 1);
  }
  RegisterSymbols(linked.areaStart, linked.areaEnd);
  RelocateSymbolOperands(images, linked);
  TranslateProgram(static_cast<const uint8_t*>(linked.pcodeBlock), MemSize(linked.pcodeBlock));
  sets.handler[12] = LogicalHandler;                   // 5. host hooks
  sets.logical[12] = true;
  for (uint8_t n : {13, 14, 38}) sets.handler[n] = NoHandler;
  (void)HostService(8, EmptyEvent, 0);
  (void)HostService(7, EmptyEvent, 0);
  RegisterIdleTask(EmptyIdle, 0x2001);
  RegisterIdleTask(CollectorTask, 0x2001);             // 6. the collector
  FindOrCreateSymbol("QUENTAR");                       // 7. machine settings
  FindOrCreateSymbol("EVAL");
  InitSettings();
  DatesStart();
  (void)RegisterSequenceHook(StackTopHook);
  ScreenStart();                                       // 8. console layer
  RddStart(DriverClassSection(), Poll);                // 9. database layer
  lifecycle.words = program.words;
  SetErrorOutputFolder(program.folder);
  lifecycle.started = true;
  return true;
}

void RunApplication() {
  GetSystemStart();
  if (!registry.initProcedures.empty()) {
    RunInitPass("STATICS$", false);
    RunInitPass("MORVINIT$", false);
    RunInitPass(nullptr, true);
    registry.initProcedures.clear();
    registry.initProcedures.shrink_to_fit();
  }
  vm.callStatus = 0;
  DynSymbol* help = FindSymbol("HELP");
  if (help && help->function) (void)CallWithWords(FindSymbol("__SETHELPK"));
  vm.callStatus = 0;
  DynSymbol* appMain = FindSymbol("_APPMAIN");
  if (appMain && appMain->function) {
    (void)CallWithWords(appMain);
    return;
  }
  for (SymbolRecord* r = registry.areaStart; r < registry.areaEnd; ++r)
    if (r->name[0]) {
      (void)CallWithWords(r->Symbol());
      return;
    }
}

void ProgramEntry(Program& program) {
  platform::InstallFaultHandler(ReportFault);
  platform::PrepareFaultStack();
  if (!Startup(program)) {
    // Startup sets the folder only near its end, so after a failure it must be set here before the
    // message is written.
    SetErrorOutputFolder(program.folder);
    ErrorOutput("\r\n\r\nInitialization errors\r\n");
    Terminate(1);
  }
  RunApplication();
  lifecycle.words.clear();
  Terminate(0);
}

int RunProgram(Program& program) {
  // The stack is 2^30 bytes, 1 GiB.
  return platform::RunOnLargeStack(EntryThread, &program, size_t{1} << 30);
}

// Clearing `started` first makes a second call, or one re-entered from a step below, do nothing.
// Holders of values are emptied before the collection, and the heap goes last because the earlier
// steps still use it.
void ReleaseMachine() {
  if (!lifecycle.started) return;
  lifecycle.started = false;
  ReleaseTempValues();
  RddEnd();
  ReleaseClasses();
  pool.lowWater = pool.high;  // the pool's held Items and statics
  pool.freeList = 0;
  ReturnSlot().type = TY_NIL;
  errors = ErrorState{};
  ReleaseSettings();
  ReleaseMemvars();
  // The pool, return slot, error state, settings and memvars have let go of their values by now,
  // so this collection can free them.
  ForceCollection();
  ReleaseIdleTasks();
  ReleaseSymbols();
  ReleaseTranslation();
  ReleaseLinkedProgram(linked);
  ResetSequences();
  ResetFunctions();
  ResetCallState();
  collector = CollectorState{};
  MemShutdown();
}

// May be entered again when a step in it fails. Only the first entry, with code 0 and a started
// machine, runs the EXIT procedures. The counter rises at entry and once more after the screen is
// ended: if ending the screen fails each time, entries leave it at 1, 2, 3 and 4, and the fourth
// aborts.
void RunExitSequence(uint16_t code) {
  uint16_t before = lifecycle.exitCounter++;
  if (before == 0 && code == 0 && lifecycle.started) {
    // A QUIT from inside the error block (the default handler ends that
    // way) leaves the block: the EXIT procedures may raise errors again.
    errors.insideBlock = false;
    for (DynSymbol* s : registry.exitProcedures) {
      PushSymbol(s);
      PushNil();
      (void)CallWithArgs(0);
    }
    DynSymbol* eb = FindOrCreateSymbol("ErrorBlock");
    if (eb->function) {
      PushSymbol(eb);
      PushNil();
      // The first NIL fills the slot after the symbol; this one is the single argument.
      PushNil();
      (void)CallWithArgs(1);
    }
  }
  // Checked before the screen is ended: ending it may fail again (out of
  // memory) and come back here.
  if (lifecycle.exitCounter > 3) {
    ErrorOutput("\r\n\r\nAborted during termination");
    platform::ExitProcess(1);
  }
  if (lifecycle.started) ScreenEnd();
  ++lifecycle.exitCounter;
  ReleaseMachine();
  // Any nonzero code becomes 1, so Terminate(5) exits with 1; the program's own error level counts
  // only when the code is 0.
  platform::ExitProcess(code ? 1 : lifecycle.errorLevel);
}

bool StartMachineForTest(Program& program) {
  // Clears the exit counter, error level and words of an earlier run in the same process.
  lifecycle = Lifecycle{};
  ResetErrorOutput();
  return Startup(program);
}

void StopMachineForTest() {
  ScreenEnd();
  ReleaseMachine();
  lifecycle = Lifecycle{};
}

// ERRORLEVEL([n]): the level before the call; sets it from the last argument.
uint16_t ERRORLEVEL() {
  ReturnLong(lifecycle.errorLevel);
  // Kept in 16 bits: 65537 is stored as 1.
  if (vm.pcount >= 1) lifecycle.errorLevel = static_cast<uint16_t>(ParamInt(vm.pcount));
  return 0;
}

uint16_t Quit() { Terminate(0); }

}  // namespace xrt
