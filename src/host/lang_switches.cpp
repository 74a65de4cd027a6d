// The start-up choices of language and code page: the environment
// variables XRT_LANG and XRT_CODEPAGE, then the host switches //LANG:xx and
// //CODEPAGE:nnn of the command line (a switch wins over the environment).
#include <cstdlib>
#include <string>

#include "host/host.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/notice.h"
#include "rtl/collate.h"
#include "rtl/messages.h"

namespace xrt {
namespace {

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return s;
}

// "850", "CP850" and "cp850" name code page 850; 0 for anything else.
uint16_t CodePageNamed(std::string text) {
  text = Upper(text);
  if (text.rfind("CP", 0) == 0) text.erase(0, 2);
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
  const long n = std::strtol(text.c_str(), nullptr, 10);
  return platform::IsKnownCodePage(static_cast<uint16_t>(n)) ? static_cast<uint16_t>(n) : 0;
}

void Refuse(const std::string& what) {
  std::string known;
  for (uint16_t cp : platform::KnownCodePages()) known += (known.empty() ? "" : ", ") + std::to_string(cp);
  const std::string text = what + " (" + known + ")";
  platform::ShowNotice("xrt", text.data(), text.size(), platform::kStyleOk);
}

void UseCodePage(const std::string& value, const char* source) {
  const uint16_t cp = CodePageNamed(value);
  if (cp) (void)platform::SetProgramCodePage(cp);
  else Refuse(std::string("unknown code page '") + value + "' in " + source);
}

}  // namespace

void ApplyLanguageSwitches(const std::vector<std::string>& words) {
  MessageLanguageFromEnvironment();
  const std::string env = platform::EnvironmentValue("XRT_CODEPAGE");
  if (!env.empty()) UseCodePage(env, "XRT_CODEPAGE");
  for (const std::string& w : words) {
    if (w.size() < 3 || w[0] != '/' || w[1] != '/') continue;
    const size_t colon = w.find(':');
    const std::string name = Upper(w.substr(2, colon == std::string::npos ? std::string::npos : colon - 2));
    const std::string value = colon == std::string::npos ? std::string() : w.substr(colon + 1);
    if (name == "LANG") {
      if (!SelectMessageLanguage(value)) Refuse("unknown language '" + value + "' in " + w + "; EN or ES");
    } else if (name == "CODEPAGE" || name == "CP") {
      UseCodePage(value, w.c_str());
    }
  }
  UseCodePageCollation(platform::ProgramCodePage());
}

}  // namespace xrt
