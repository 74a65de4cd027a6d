// Micro-benchmarks: each workload program runs in-process, its MAIN called
// once per iteration on a started machine.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "assembler.h"
#include "host/host.h"
#include "platform/notice.h"
#include "core/call.h"

namespace {

// Assembles the named workload, then encodes and decodes the image, so that what runs has passed
// through the image format as a stored module would. The decoded image replaces the assembled one
// in the same variable.
bool StartWith(const std::string& name) {
  std::ifstream in(std::string(XRT_BENCH_PROGRAMS) + name + ".xasm");
  std::stringstream source;
  source << in.rdbuf();
  xrt::Program program;
  xrt::ModuleImage image;
  std::vector<xrt::xasm::AsmError> errors;
  if (!xrt::xasm::Assemble(source.str(), image, errors)) return false;
  std::vector<uint8_t> bytes = xrt::EncodeImage(image);
  std::string error;
  if (!xrt::DecodeImage(bytes.data(), bytes.size(), image, error)) return false;
  program.modules.push_back(std::move(image));
  program.folder = "/tmp/";
  xrt::platform::SetNoticeSink(xrt::platform::NoticeSink::Capture);
  return xrt::StartMachineForTest(program);
}

void RunWorkload(benchmark::State& state, const char* name) {
  if (!StartWith(name)) {
    state.SkipWithError("cannot start the workload");
    return;
  }
  // The lookup is done once, outside the timed loop, so an iteration measures the call and not the
  // symbol search.
  xrt::DynSymbol* main = xrt::FindSymbol("MAIN");
  for (auto _ : state) {
    // A call needs the symbol and then a NIL on the stack before CallWithArgs, whose 0 says that
    // no arguments follow them.
    xrt::PushSymbol(main);
    xrt::PushNil();
    if (xrt::CallWithArgs(0) != 0) state.SkipWithError("the workload failed");
    // Notices are captured in memory, so they are dropped after each run to keep them from piling
    // up over the iterations.
    xrt::platform::ClearCapturedNotices();
  }
  xrt::StopMachineForTest();
}

}  // namespace

// The second argument only labels the result, while the third is the workload's file name without
// extension: "fib" loads fib.xasm.
BENCHMARK_CAPTURE(RunWorkload, fib27, "fib")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunWorkload, loop10M, "loop")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunWorkload, append200k, "append")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunWorkload, strval1M, "strval")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunWorkload, arraysum1M, "arraysum")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunWorkload, blockeval1M, "blockeval")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
