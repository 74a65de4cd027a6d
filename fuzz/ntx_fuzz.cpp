// Arbitrary bytes as an NTX index file over a fixed table of 300 records:
// the index is opened, walked forwards and backwards, sought, counted, and
// a few records are changed, deleted and appended so that key maintenance
// runs over the damaged tree too.
//
// Errors go to an error block that abandons the expression, so a damaged
// file ends the input without ending the process. Files live in a folder
// of the fuzzer's own under /tmp. With XRT_NTX_SEED=path the target writes
// the sound index of the fixed table there (a corpus seed) and exits.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_machine.h"
#include "error/error.h"
#include "host/host.h"
#include "macro/macro.h"
#include "modules/system_modules.h"
#include "rdd/rdd.h"
#include "core/call.h"
#include "core/memvar.h"
#include "core/stack.h"
#include "vm/vm.h"

namespace {

using namespace xrt;
using namespace xrt::fuzzing;

std::vector<char> table;  // the fixed table's bytes

const char* kScript =
    "(DBUSEAREA(.T., 'DBFNTX', FZNAME, 'FZ', .F., .F.), ORDLISTADD(FZINDEX), DBEVAL({|| .T.}, , , 600), "
    "DBGOBOTTOM(), DBEVAL({|| DBSKIP(-2)}, , , 300, , .T.), DBSEEK('0000000150'), DBSEEK('00000001', .T., .T.), "
    "ORDKEYCOUNT(), DBGOTO(7), ORDKEYNO(), FZ->K := 'x', DBGOTO(9), DBDELETE(), DBAPPEND(), FZ->K := '0000000077', "
    "DBCOMMIT(), DBGOTOP(), DBSKIP(5), DBCLOSEAREA())";

uint8_t* code = nullptr;

bool Start() {
  if (!StartMachine("ntx")) return false;
  SetText("FZNAME", folder + "t");
  SetText("FZINDEX", folder + "t");
  // The fixed table and its sound index.
  if (!RunText("(DBCREATE(FZNAME, {{'K','C',10,0}}), DBUSEAREA(.T., 'DBFNTX', FZNAME), "
               "DBEVAL({|| .T.}), .T.)"))
    return false;
  for (int i = 1; i <= 300; ++i)
    if (!RunText("(DBAPPEND(), FIELD->K := STRZERO(" + std::to_string((i * 37) % 301) + ", 10))")) return false;
  if (!RunText("(ORDCREATE(FZINDEX, , 'K'), DBCLOSEAREA())")) return false;
  std::ifstream in(folder + "t.dbf", std::ios::binary);
  table.assign(std::istreambuf_iterator<char>(in), {});
  if (const char* seed = std::getenv("XRT_NTX_SEED")) {
    std::ifstream idx(folder + "t.ntx", std::ios::binary);
    std::ofstream out(seed, std::ios::binary);
    out << idx.rdbuf();
    out.close();
    std::exit(0);
  }
  errors.evalErrorBlock = Abandon;
  code = MacroCompile(kScript, static_cast<uint32_t>(std::strlen(kScript)), false, nullptr);
  return code != nullptr && !table.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = Start();
  if (!started) std::abort();
  WriteFile(folder + "t.dbf", table.data(), table.size());
  WriteFile(folder + "t.ntx", data, size);
  (void)RunCode(code);
  CloseAllAreas();
  return 0;
}
