// The macro compiler and MACROPUSH in-process: 100,000 distinct texts
// "x + <i> * 2" compiled and evaluated per iteration, and the compilation
// alone.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "assembler.h"
#include "host/host.h"
#include "macro/macro.h"
#include "platform/notice.h"
#include "core/call.h"
#include "core/memory.h"
#include "core/memvar.h"
#include "vm/vm.h"

namespace {

// The checksum in CompileAndEvaluate is worked out for this count and for X = 1, so changing
// either one means changing that constant too.
constexpr int kTexts = 100000;

// Leaves the machine running with a public memvar X holding 1, which the texts read as x. MAIN has
// to be called for that, since starting the machine does not run it here. False comes back if
// assembling, starting or calling fails.
bool Start() {
  xrt::Program program;
  xrt::ModuleImage image;
  std::vector<xrt::xasm::AsmError> errors;
  if (!xrt::xasm::Assemble("proc MAIN\n pushsym X\n public 1\n pushone\n popmemvar X\n endproc\nend\n", image, errors))
    return false;
  program.modules.push_back(std::move(image));
  program.folder = "/tmp/";
  xrt::platform::SetNoticeSink(xrt::platform::NoticeSink::Capture);
  if (!xrt::StartMachineForTest(program)) return false;
  xrt::PushSymbol(xrt::FindSymbol("MAIN"));
  xrt::PushNil();
  return xrt::CallWithArgs(0) == 0;
}

// The strings are built before the timed loops, so their construction is not measured.
std::vector<std::string> Texts() {
  std::vector<std::string> texts;
  for (int i = 1; i <= kTexts; ++i) texts.push_back("x + " + std::to_string(i) + " * 2");
  return texts;
}

constexpr uint8_t kEvaluate[] = {xrt::OP_MACROPUSH, xrt::OP_ENDPROC};

void CompileAndEvaluate(benchmark::State& state) {
  if (!Start()) {
    state.SkipWithError("cannot start the machine");
    return;
  }
  std::vector<std::string> texts = Texts();
  for (auto _ : state) {
    double sum = 0;
    for (const std::string& t : texts) {
      // The stack top is saved and put back around each text. Without that, every iteration would
      // leave 100,000 results on the stack.
      xrt::Item* base = xrt::stack.top;
      xrt::PushStringCopy(t.data(), static_cast<uint32_t>(t.size()));
      if (xrt::PcodeRun(kEvaluate, xrt::registry.areaStart) != 0) state.SkipWithError("a text failed");
      // The result may be an integer or a double, so the item's type decides which member of the
      // value is read.
      sum += xrt::stack.top->type == xrt::TY_DOUBLE ? xrt::stack.top->v.d : xrt::stack.top->v.i;
      xrt::stack.top = base;
    }
    // Each text gives 1 + 2i, so i = 1 to 100,000 adds up to 100,000 + 100,000 * 100,001 =
    // 10,000,200,000, which a double holds exactly.
    if (sum != 10000200000.0) state.SkipWithError("wrong sum");
  }
  state.SetItemsProcessed(state.iterations() * kTexts);
  xrt::StopMachineForTest();
}

void CompileOnly(benchmark::State& state) {
  if (!Start()) {
    state.SkipWithError("cannot start the machine");
    return;
  }
  std::vector<std::string> texts = Texts();
  for (auto _ : state) {
    for (const std::string& t : texts) {
      uint32_t n = 0;
      uint8_t* code = xrt::MacroCompile(t.data(), static_cast<uint32_t>(t.size()), false, &n);
      // Keeps the optimizer from treating the compiled code as an unused result.
      benchmark::DoNotOptimize(code);
      xrt::MemFree(code);
    }
  }
  state.SetItemsProcessed(state.iterations() * kTexts);
  xrt::StopMachineForTest();
}

}  // namespace

BENCHMARK(CompileAndEvaluate)->Unit(benchmark::kMillisecond);
BENCHMARK(CompileOnly)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
