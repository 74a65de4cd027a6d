// The demo application: the module MAIN linked with the runtime.
#include <string>
#include <vector>

#include "host/host.h"
#include "modules/system_modules.h"
#include "platform/file.h"

extern const unsigned char kModuleMain[];
extern const unsigned long kModuleMain_size;

int main(int argc, char** argv) {
  xrt::Program program;
  xrt::ModuleImage image;
  std::string error;
  // An image that cannot be decoded ends the program with exit code 1 before anything runs.
  if (!xrt::DecodeImage(kModuleMain, kModuleMain_size, image, error)) return 1;
  program.modules.push_back(std::move(image));
  if (!xrt::AppendSystemModules(program.modules)) return 1;
  program.folder = xrt::platform::FolderOf(xrt::platform::ExecutablePath());
  // The arguments, argv[0] included, are joined into one line and split again, so
  // SplitCommandLine's rules decide what a word is.
  program.words = xrt::SplitCommandLine(xrt::JoinCommandLine(std::vector<std::string>(argv, argv + argc)));
  return xrt::RunProgram(program);
}
