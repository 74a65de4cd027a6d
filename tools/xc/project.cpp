// Project builds: a project file names the sources, include folders,
// defines and the executable; sources whose text or included headers
// changed since the last build are compiled again, in parallel child
// compilers, and the executable is linked from every module image.
//
// Project file (plain text, one setting per line; '#' starts a comment;
// paths are relative to the project file's folder):
//
//   output  APP           the executable (required, once)
//   source  FILE.prg      a module; the first one is the application module
//   include DIR           an #include folder (-I)
//   define  NAME[=VALUE]  a #define (-D)
//   warnings 0|1|2        the warning level (-w, -w2)
//
// Beside the executable, the folder APP.xcobj holds one image per source
// (STEM.xo) and its record of what it was made from (STEM.deps):
//
//   xc-deps 1
//   options HASH          the compile options the image was made with
//   file HASH PATH        the source, then every file it included
//
// HASH is the 64-bit FNV-1a hash of the file's bytes, in hexadecimal. An
// image is up to date when its record exists and every hash still matches.
#include "project.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>

#include "host/executable.h"
#include "host/host.h"
#include "modules/system_modules.h"
#include "platform/file.h"
#include "platform/process.h"

namespace xrt::xc {
namespace {

namespace fs = std::filesystem;

std::string Hex(uint64_t v) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

uint64_t Fnv1a(const std::string& bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

bool ReadText(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// "" when the file cannot be read.
std::string HashOfFile(const std::string& path) {
  std::string text;
  return ReadText(path, text) ? Hex(Fnv1a(text)) : std::string();
}

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

// The compile options as command-line words for a child compiler.
std::vector<std::string> OptionWords(const Project& p) {
  std::vector<std::string> w;
  for (const std::string& i : p.includes) w.insert(w.end(), {"-I", i});
  for (const std::string& d : p.defines) w.insert(w.end(), {"-D", d});
  if (p.warnings == 1) w.push_back("-w");
  if (p.warnings == 2) w.push_back("-w2");
  return w;
}

std::string OptionsHash(const Project& p) {
  std::string all;
  for (const std::string& w : OptionWords(p)) all += w + '\n';
  return Hex(Fnv1a(all));
}

// Whether the image and its record are there and every hash still holds.
bool UpToDate(const std::string& image, const std::string& deps, const std::string& optionsHash) {
  std::string text;
  if (!fs::exists(image) || !ReadText(deps, text)) return false;
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != "xc-deps 1") return false;
  if (!std::getline(in, line) || line != "options " + optionsHash) return false;
  bool anyFile = false;
  while (std::getline(in, line)) {
    if (line.rfind("file ", 0) != 0 || line.size() < 5 + 16 + 2) return false;
    const std::string hash = line.substr(5, 16), path = line.substr(5 + 17);
    if (HashOfFile(path) != hash) return false;
    anyFile = true;
  }
  return anyFile;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

bool ReadProject(const std::string& path, Project& p, std::string& error) {
  std::string text;
  if (!ReadText(path, text)) {
    error = path + ": cannot read the project file";
    return false;
  }
  const fs::path folder = fs::path(path).parent_path();
  auto place = [&](const std::string& v) { return folder.empty() ? v : (folder / v).lexically_normal().string(); };
  std::istringstream in(text);
  std::string line;
  for (uint32_t number = 1; std::getline(in, line); ++number) {
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    line = Trim(line);
    if (line.empty()) continue;
    const size_t space = line.find_first_of(" \t");
    const std::string key = line.substr(0, space);
    const std::string value = space == std::string::npos ? "" : Trim(line.substr(space));
    const std::string where = path + ":" + std::to_string(number) + ": ";
    if (value.empty()) {
      error = where + "'" + key + "' needs a value";
      return false;
    }
    if (key == "source") p.sources.push_back(place(value));
    else if (key == "include") p.includes.push_back(place(value));
    else if (key == "define") p.defines.push_back(value);
    else if (key == "output" && p.output.empty()) p.output = place(value);
    else if (key == "output") {
      error = where + "a second output";
      return false;
    } else if (key == "warnings" && (value == "0" || value == "1" || value == "2")) {
      p.warnings = static_cast<uint8_t>(value[0] - '0');
    } else {
      error = where + "unknown setting '" + key + "' (output, source, include, define, warnings)";
      return false;
    }
  }
  if (p.output.empty() || p.sources.empty()) {
    error = path + ": a project needs an output and at least one source";
    return false;
  }
  return true;
}

int BuildProject(const Project& p, const BuildSettings& s) {
  const std::string objects = p.output + ".xcobj";
  std::error_code ec;
  fs::create_directories(objects, ec);
  if (!fs::is_directory(objects)) {
    std::fprintf(stderr, "xc: cannot make the folder %s\n", objects.c_str());
    return 2;
  }
  // One image per source, named after its stem (made unique).
  std::vector<std::string> images, deps;
  std::map<std::string, int> stems;
  for (const std::string& src : p.sources) {
    std::string stem = fs::path(src).stem().string();
    if (int n = stems[stem]++; n > 0) stem += "-" + std::to_string(n + 1);
    images.push_back(objects + "/" + stem + ".xo");
    deps.push_back(objects + "/" + stem + ".deps");
  }
  const std::string optionsHash = OptionsHash(p);
  std::vector<size_t> stale;
  for (size_t k = 0; k < p.sources.size(); ++k)
    if (!UpToDate(images[k], deps[k], optionsHash)) stale.push_back(k);

  // The stale sources, each by a child compiler, `jobs` at a time.
  std::vector<int> codes(stale.size(), 0);
  std::vector<std::string> errs(stale.size());
  std::atomic<size_t> next{0};
  auto worker = [&] {
    for (size_t i; (i = next++) < stale.size();) {
      const size_t k = stale[i];
      std::vector<std::string> argv{s.compiler};
      for (const std::string& w : OptionWords(p)) argv.push_back(w);
      if (s.warningsAreErrors) argv.push_back("-W");
      argv.insert(argv.end(), {"-o", images[k], "--deps", deps[k], "--deps-options", optionsHash, p.sources[k]});
      std::string out;
      (void)fs::remove(deps[k], ec);
      codes[i] = platform::RunProcess(argv, "", out, errs[i], -1);
      errs[i] = out + errs[i];
    }
  };
  std::vector<std::thread> pool;
  const size_t jobs = std::max<size_t>(1, std::min<size_t>(s.jobs, stale.size()));
  for (size_t j = 0; j < jobs; ++j) pool.emplace_back(worker);
  for (std::thread& t : pool) t.join();
  bool failed = false;
  for (size_t i = 0; i < stale.size(); ++i) {
    std::fputs(errs[i].c_str(), stderr);
    if (codes[i] != 0) failed = true;
  }
  std::printf("xc: %s: %zu of %zu source%s compiled\n", p.output.c_str(), stale.size(), p.sources.size(),
              p.sources.size() == 1 ? "" : "s");
  std::fflush(stdout);
  if (failed) return 1;

  // Link: every image, the link check, the executable.
  std::vector<ModuleImage> modules;
  AppendedProgram program;
  for (size_t k = 0; k < images.size(); ++k) {
    std::vector<uint8_t> bytes;
    ModuleImage image;
    std::string error;
    if (!ReadImageFile(images[k], bytes, error) || !DecodeImage(bytes.data(), bytes.size(), image, error)) {
      std::fprintf(stderr, "xc: %s: %s\n", images[k].c_str(), error.c_str());
      return 1;
    }
    modules.push_back(std::move(image));
    program.images.push_back(std::move(bytes));
  }
  if (!AppendSystemModules(modules)) {
    std::fputs("xc: a system module is damaged\n", stderr);
    return 2;
  }
  const std::vector<MissingFunction> missing = FindMissingFunctions(modules, RuntimeNatives(), p.sources.size());
  for (const MissingFunction& m : missing) {
    const std::string& file = m.module < p.sources.size() ? p.sources[m.module] : modules[m.module].name;
    std::fprintf(stderr, "%s:%u: error: %s() is called but no module defines it and the runtime has no such function\n",
                 file.c_str(), m.line, m.name.c_str());
  }
  if (!missing.empty()) return 1;
  std::string runnerText;
  if (!ReadText(s.runner, runnerText) || runnerText.empty()) {
    std::fprintf(stderr, "xc: cannot read the runner %s (--runner names another)\n", s.runner.c_str());
    return 2;
  }
  AppendedProgram already;
  std::string why;
  if (ReadAppendedProgram(s.runner, already, why) != AppendedStatus::None) {
    std::fprintf(stderr, "xc: %s is an executable made by xc, not the runner (--runner names the runner)\n",
                 s.runner.c_str());
    return 2;
  }
  std::vector<uint8_t> bytes(runnerText.begin(), runnerText.end());
  const std::vector<uint8_t> tail = EncodeAppendedProgram(program);
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  // An executable that is already what this build makes is left alone.
  std::string current;
  if (ReadText(p.output, current) && current.size() == bytes.size() &&
      std::equal(bytes.begin(), bytes.end(), current.begin(),
                 [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); }))
    return 0;
  const std::string temporary = p.output + ".tmp-xc";
  if (!WriteBytes(temporary, bytes) || !platform::FileMakeExecutable(temporary.c_str()) ||
      std::rename(temporary.c_str(), p.output.c_str()) != 0) {
    (void)platform::FileDelete(temporary.c_str());
    std::fprintf(stderr, "xc: %s: cannot write the file\n", p.output.c_str());
    return 2;
  }
  return 0;
}

bool WriteDeps(const std::string& path, const std::string& optionsHash, const std::vector<std::string>& files) {
  std::string text = "xc-deps 1\noptions " + optionsHash + "\n";
  for (const std::string& f : files) {
    const std::string hash = HashOfFile(f);
    if (hash.empty()) continue;  // a built-in header, not a file
    text += "file " + hash + " " + f + "\n";
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace xrt::xc
