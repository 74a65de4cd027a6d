#pragma once
// Program lifecycle and host services: start-up, the exit sequence, idle
// tasks, the screen handler, output and diagnostic notices.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/functions.h"
#include "core/image.h"

namespace xrt {

struct Item;

// --- Idle tasks and the poll point --------------------------------------
struct IdleTask;
using IdleRoutine = void (*)(IdleTask* self);
struct IdleTask {
  IdleRoutine routine;
  uint16_t mask;
};
// Appends an entry (a null routine only makes room); answers the new count.
uint32_t RegisterIdleTask(IdleRoutine routine, uint16_t mask);
// Calls every entry whose mask shares a bit with `mask`, in order.
void RunIdleTasks(uint16_t mask);
// The poll point: host poll routines, then the idle tasks of mask 0x2000.
void Poll();
void ReleaseIdleTasks();
// Host service entry: 4 polls, 7-9 accept a registration (answer 0), 0 and
// above 13 answer 0xFFFF, the rest are not provided (0xFFFF).
uint16_t HostService(uint16_t service, void (*routine)(), uintptr_t argument);

// --- Start-up and termination -------------------------------------------
struct Program {
  std::vector<ModuleImage> modules;  // link order: the application first
  std::string folder;                // receives "Error.txt"
  std::vector<std::string> words;    // command-line words, word 0 the path
  // The file each module came from (its source or image file, as named), in
  // the order of `modules`; shorter (or empty) when not known. Error
  // reports name it beside each frame.
  std::vector<std::string> moduleFiles;
};

// The process lifecycle.
struct Lifecycle {
  std::vector<std::string> words;  // word 0 is the program path
  uint16_t errorLevel = 0;
  uint16_t exitCounter = 0;
  bool started = false;
};
inline Lifecycle lifecycle;

// Splits a command-line text into words: a double-quoted word keeps its
// quotes and runs to the next quote; others run to a blank or tab.
std::vector<std::string> SplitCommandLine(const std::string& text);
// Chooses the message language and the program's code page from the
// environment (XRT_LANG, XRT_CODEPAGE) and then from the host switches
// among the words (//LANG:EN, //CODEPAGE:850); an unknown value is
// reported on standard error and changes nothing.
void ApplyLanguageSwitches(const std::vector<std::string>& words);
// Joins argv into one command-line text; a word holding a blank or tab is
// quoted, so the split gives it back as one quoted word.
std::string JoinCommandLine(const std::vector<std::string>& argv);

struct ClassRecord;
// The driver class records linked into the runtime.
std::span<const ClassRecord* const> DriverClassSection();

// Every native routine of the runtime, by name.
std::span<const NativeDef> RuntimeNatives();

// Runs the start-up steps; false when one failed.
[[nodiscard]] bool Startup(Program& program);
// Runs the INIT procedures, HELP, and the first procedure.
void RunApplication();
// The whole program: start-up, run, Terminate. Runs on a large stack.
[[noreturn]] void ProgramEntry(Program& program);
// Runs ProgramEntry on the interpreter thread (a large stack).
int RunProgram(Program& program);
// The exit sequence behind Terminate; never returns.
[[noreturn]] void RunExitSequence(uint16_t code);
// Releases the machine (classes, memvars, pool, return slot, collection,
// idle tasks, symbols, memory) without ending the process.
void ReleaseMachine();

// The fault report: "General Protection Fault.", the active frames, a
// notice, exit code 1. Installed as the fault handler by ProgramEntry.
[[noreturn]] void ReportFault(int signal);

// For in-process tests: start-up without running anything, and the release
// steps without ending the process.
[[nodiscard]] bool StartMachineForTest(Program& program);
void StopMachineForTest();

// --- Native routines of the host ----------------------------------------
uint16_t ERRORLEVEL();
uint16_t Quit();    // __QUIT
uint16_t SETKEY();  // key binding: SETKEY(key [, block])

// Diagnostic notices for native code.
void NoticeLong(int32_t v);                  // "lMsg", decimal
void NoticeHex(int32_t v);                   // "hMsg", hexadecimal
void NoticeDouble(double v, int decimals);   // "dMsg", right-aligned in 30
void NoticeText(const char* text);           // "szMsg"
void NoticePointer(const void* p);           // "pMsg"

// --- Screen handler -----------------------------------------------------
struct Screen {
  struct Binding {
    int32_t key;
    Item* block;  // held
  } bindings[32] = {};
};
inline Screen keyBindings;

void ScreenStart();
void ScreenEnd();
// Answers false for key 0 or an unbound key; otherwise true without the run
// flag, and with it evaluates the bound block and answers false when the
// block returned .T.
bool KeyCheck(int32_t key, bool run);

}  // namespace xrt
