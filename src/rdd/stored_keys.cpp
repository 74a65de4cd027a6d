// Index keys and conditions read from files: trusted when this process
// made the file in this run, else compiled in the restricted mode.
#include <algorithm>
#include <cstring>

#include "core/memory.h"
#include "core/stack.h"
#include "macro/macro.h"
#include "platform/file.h"
#include "rdd/rdd.h"
#include "rtl/extend.h"

namespace xrt {
namespace {

std::string Canonical(const std::string& name) {
  std::string full = name;
  // Relative names are completed from the directory current at the time of the call, so the same
  // relative name stands for another file after a directory change. With /data current,
  // "idx\a.ntx" becomes "/DATA/IDX/A.NTX".
  if (full.empty() || (full[0] != '/' && full[0] != '\\')) full = platform::CurrentDir() + "/" + full;
  for (char& c : full) {
    if (c == '\\') c = '/';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return full;
}

bool CreatedHere(const std::string& name) {
  const std::string full = Canonical(name);
  return std::find(storedKeys.created.begin(), storedKeys.created.end(), full) != storedKeys.created.end();
}

// DBKEYFUNCTIONS([allow]): whether keys read from files may call the
// program's own functions; answers the setting before the call.
uint16_t DBKEYFUNCTIONS() {
  const bool before = storedKeys.programFunctions;
  // Without a logical argument the setting is only reported, not changed.
  if (ParamInfo(1) & PT_LOGICAL) storedKeys.programFunctions = ParamLogical(1) != 0;
  SetReturnLogical(before);
  return 0;
}

constexpr NativeDef kNatives[] = {{"DBKEYFUNCTIONS", DBKEYFUNCTIONS}};

}  // namespace

void NoteIndexCreated(const std::string& fileName) {
  // The check keeps a rebuilt index from being listed twice.
  if (!CreatedHere(fileName)) storedKeys.created.push_back(Canonical(fileName));
}

uint16_t CompileStored(WorkArea* a, const std::string& text, const std::string& fileName, std::string* refused) {
  if (refused) refused->clear();
  // restrictAll is tested first and so overrides the record of created files. This path leaves
  // `refused` empty even when Compile fails.
  if (!storedKeys.restrictAll && CreatedHere(fileName)) return a->methods->Compile(a, text.c_str());
  // The limit applies to the bare text, before the block wrapping adds its four characters; 256
  // passes, 257 answers 2 with `refused` empty.
  if (text.size() > 256) return 2;
  const std::string wrapped = "{||" + text + "}";
  MacroPolicy policy;
  policy.programFunctions = storedKeys.programFunctions && !storedKeys.restrictAll;
  uint32_t length = 0;
  std::string offender;
  uint8_t* code =
      MacroCompileRestricted(wrapped.data(), static_cast<uint32_t>(wrapped.size()), policy, &length, &offender);
  // RunCompiledBlock turns the null code into status 2; `refused` is what lets the caller tell a
  // refusal from an ordinary failure.
  if (!code && refused) *refused = offender;
  return RunCompiledBlock(a, code);
}

uint16_t RaiseRefusedKey(WorkArea* a, const char* subSystem, const std::string& file, const std::string& refused) {
  // `info` keeps only pointers into `text` and `file`, so both must outlive the AreaError call.
  const std::string text = "key uses " + refused + ", not evaluated";
  ErrorInfo info;
  info.genCode = 30;
  info.subCode = 1045;
  info.subSystem = subSystem;
  info.description = text.c_str();
  info.filename = file.c_str();
  return AreaError(a, info);
}

uint16_t RefuseMacroKey(WorkArea* a, const char* subSystem, const char* file, const std::string& key) {
  // A cheap way out for most keys. Finding '&' proves nothing yet, as it may stand inside quoted
  // text, so the compiler decides below.
  if (key.find('&') == std::string::npos) return 0;
  const std::string wrapped = "{||" + key + "}";
  MacroPolicy policy;
  // All functions are allowed so that none is reported as the offender in place of the macro
  // operator.
  policy.anyFunction = true;
  std::string offender;
  uint32_t length = 0;
  uint8_t* code =
      MacroCompileRestricted(wrapped.data(), static_cast<uint32_t>(wrapped.size()), policy, &length, &offender);
  // Only the verdict matters here; the code is never run.
  if (code) MemFree(code);
  if (offender != "&") return 0;
  const std::string text = "key " + key + " is a macro, which other programs cannot expand: give its text";
  ErrorInfo info;
  info.genCode = 1;
  info.subCode = 1046;
  info.subSystem = subSystem;
  info.description = text.c_str();
  info.filename = file ? file : "";
  const uint16_t status = AreaError(a, info);
  // The key stays refused even when the error handler answers 0.
  return status ? status : 1;
}

std::span<const NativeDef> StoredKeyNatives() { return kNatives; }

}  // namespace xrt
