// Fuzz target over module images: the input is an image whose checksum is
// recomputed, so that mutations reach the decoder and the pcode verifier
// instead of stopping at the checksum. An image the verifier accepts is run
// in a child process with a time limit; the child dying from a signal (or a
// sanitizer report, exit code 99) is a finding. A run that only times out is
// not: endless loops are legitimate programs.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/host.h"
#include "modules/system_modules.h"
#include "platform/file.h"
#include "platform/notice.h"
#include "platform/process.h"
#include "core/crc32.h"
#include "core/image.h"

extern "C" const char* __asan_default_options() { return "exitcode=99"; }
extern "C" const char* __ubsan_default_options() { return "exitcode=99:halt_on_error=1"; }

namespace {

using namespace xrt;

int RunChild(void* arg) {
  auto& program = *static_cast<Program*>(arg);
  platform::SetNoticeSink(platform::NoticeSink::Capture);
  if (!StartMachineForTest(program)) _exit(0);
  RunApplication();
  StopMachineForTest();
  _exit(0);
}

void RunAccepted(ModuleImage image) {
  static const std::string folder = "/tmp/xrt-image-fuzz-" + std::to_string(getpid()) + "/";
  pid_t child = fork();
  if (child < 0) return;
  if (child == 0) {
    // The fuzzer's own SIGALRM handler is inherited and would let an endless
    // program run on until the fuzzer's unit timeout: the time limit must kill.
    signal(SIGALRM, SIG_DFL);
    alarm(2);
    Program program;
    program.modules.push_back(std::move(image));
    if (!AppendSystemModules(program.modules)) _exit(0);
    (void)platform::MakeDir(folder.c_str());
    program.folder = folder;
    program.words = {"fuzz"};
    _exit(platform::RunOnLargeStack(RunChild, &program, size_t{1} << 28));
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  bool timedOut = WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM;
  if ((WIFSIGNALED(status) && !timedOut) || (WIFEXITED(status) && WEXITSTATUS(status) == 99)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kImageHeaderSize || size > (1u << 20)) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  uint32_t crc = Crc32Update(0xFFFFFFFFu, bytes.data() + 16, bytes.size() - 16) ^ 0xFFFFFFFFu;
  for (int i = 0; i < 4; ++i) bytes[12 + i] = static_cast<uint8_t>(crc >> (8 * i));
  ModuleImage image;
  std::string error;
  if (!DecodeImage(bytes.data(), bytes.size(), image, error)) return 0;
  if (std::getenv("XRT_FUZZ_NO_RUN") == nullptr) RunAccepted(std::move(image));
  return 0;
}
