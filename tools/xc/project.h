#pragma once
// Project builds of xc (project.cpp describes the files).
#include <cstdint>
#include <string>
#include <vector>

namespace xrt::xc {

struct Project {
  std::string output;                 // the executable
  std::vector<std::string> sources;   // the application module first
  std::vector<std::string> includes;  // -I folders
  std::vector<std::string> defines;   // NAME or NAME=VALUE
  uint8_t warnings = 0;
};

struct BuildSettings {
  std::string compiler;  // this xc, run as the child compiler
  std::string runner;    // the runner the executable copies
  size_t jobs = 1;       // child compilers at a time
  bool warningsAreErrors = false;
};

// Reads a project file; false with a one-line reason ("FILE:LINE: ...").
[[nodiscard]] bool ReadProject(const std::string& path, Project& project, std::string& error);
// Compiles what changed and links the executable; answers the exit code.
int BuildProject(const Project& project, const BuildSettings& settings);
// The record of what an image was made from (see project.cpp).
[[nodiscard]] bool WriteDeps(const std::string& path, const std::string& optionsHash,
                             const std::vector<std::string>& files);

}  // namespace xrt::xc
