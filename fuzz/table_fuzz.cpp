// Arbitrary bytes as a table and its memo file: the first two bytes give the
// table part's length, the rest after it is the memo file. The table is opened
// read-only with the DBF driver (DBT memos) and the FXDBF driver (FPT memos)
// and every record is read, every field with its memo, forwards and backwards.
//
// Errors go to an error block that abandons the expression, so a damaged
// file ends the input without ending the process. Files live in a folder of
// the fuzzer's own under /tmp.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "assembler.h"
#include "dbf/dbf.h"
#include "error/error.h"
#include "host/host.h"
#include "macro/macro.h"
#include "modules/system_modules.h"
#include "rdd/rdd.h"
#include "core/call.h"
#include "rtl/extend.h"
#include "core/memory.h"
#include "core/memvar.h"
#include "core/stack.h"
#include "vm/vm.h"

namespace {

using namespace xrt;

std::string folder;

uint16_t Abandon(const Item&, const Item&) { return kUnwind; }

// FZREAD(): reads every field of the current record.
uint16_t ReadAllFields() {
  WorkArea* a = CurrentArea();
  if (a)
    for (uint16_t i = 0; i < a->fieldCount; ++i) {
      Item* base = stack.top;
      if (PushFieldValue(a, &a->fields[i])) return kUnwind;
      stack.top = base;
    }
  ReturnNil();
  return 0;
}

// The same reads through DBF (DBT memos) and FXDBF (FPT memos); the memo
// bytes are given to both memo files.
const char* kScript =
    "(DBUSEAREA(.T., 'DBF', FZNAME, 'FZ', .F., .T.), DBEVAL({|| FZREAD()}), DBGOBOTTOM(), "
    "DBEVAL({|| FZREAD(), DBSKIP(-2)}, , {|| !BOF()}), DBCLOSEAREA(), "
    "DBUSEAREA(.T., 'FXDBF', FZNAME, 'FZ', .F., .T.), DBEVAL({|| FZREAD()}), DBGOBOTTOM(), "
    "DBEVAL({|| FZREAD(), DBSKIP(-2)}, , {|| !BOF()}), DBCLOSEAREA())";

uint8_t* code = nullptr;

bool Start() {
  folder = "/tmp/xrt-table-fuzz-" + std::to_string(getpid()) + "/";
  if (std::system(("mkdir -p " + folder).c_str()) != 0) return false;
  static Program program;
  ModuleImage app;
  std::vector<xasm::AsmError> asmErrors;
  if (!xasm::Assemble("proc FUZZ\n    endproc\nend\n", app, asmErrors)) return false;
  program.modules.push_back(std::move(app));
  if (!AppendSystemModules(program.modules)) return false;
  program.folder = folder;
  program.words = {"fuzz"};
  if (!StartMachineForTest(program)) return false;
  RunApplication();
  FindOrCreateSymbol("FZREAD")->function = AddNativeFunction(ReadAllFields);
  DynSymbol* name = FindOrCreateSymbol("FZNAME");
  DeclarePublic(name);
  Item text{};
  const std::string path = folder + "t";
  MakeString(text, path.data(), static_cast<uint32_t>(path.size()));
  *MemvarOf(name) = text;
  errors.evalErrorBlock = Abandon;
  code = MacroCompile(kScript, static_cast<uint32_t>(std::strlen(kScript)), false, nullptr);
  return code != nullptr;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = Start();
  if (!started) std::abort();
  size_t split = size >= 2 ? (data[0] | data[1] << 8) : 0;
  const uint8_t* rest = size >= 2 ? data + 2 : data;
  const size_t restSize = size >= 2 ? size - 2 : 0;
  if (split > restSize) split = restSize;
  WriteFile(folder + "t.dbf", rest, split);
  WriteFile(folder + "t.dbt", rest + split, restSize - split);
  WriteFile(folder + "t.fpt", rest + split, restSize - split);
  Item* base = stack.top;
  const uint16_t saved = vm.flags;
  vm.flags |= VF_RUNTIME;
  if (PcodeRun(code, registry.areaStart) != 0) vm.callStatus = 0;
  vm.flags = saved;
  stack.top = base;
  CloseAllAreas();
  return 0;
}
