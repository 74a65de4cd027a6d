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

#include "fuzz_machine.h"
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
using namespace xrt::fuzzing;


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
  if (!StartMachine("table")) return false;
  FindOrCreateSymbol("FZREAD")->function = AddNativeFunction(ReadAllFields);
  SetText("FZNAME", folder + "t");
  errors.evalErrorBlock = Abandon;
  code = MacroCompile(kScript, static_cast<uint32_t>(std::strlen(kScript)), false, nullptr);
  return code != nullptr;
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
  (void)RunCode(code);
  CloseAllAreas();
  return 0;
}
