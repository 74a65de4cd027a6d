#pragma once
// The compiler: xBase source text to module images (or, for the dot
// prompt, to pcode that runs at once). The preprocessor runs first; every
// expression goes through the macro compiler's lexer and parser.
//
// The tree nodes of the shared parser come from the memory manager, so the
// caller must have started it (MemStart) before compiling; everything the
// compiler takes from it is given back before it returns.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/image.h"

namespace xrt {

// One compile error: where it is, the source line it is on and what is wrong.
struct CompileError {
  std::string file;     // as named on the command line or in #include
  uint32_t line = 0;    // 1-based; 0 for the file as a whole
  uint32_t column = 0;  // 1-based; 0 when unknown
  std::string message;
  std::string text;     // the source line, without its end of line
  bool warning = false; // a warning (shown as "warning:"), not an error
};

// "FILE:LINE:COLUMN: error: MESSAGE" ("warning:" for a warning), then the line and a caret under the
// column (when known).
std::string FormatCompileError(const CompileError& e);

struct CompileOptions {
  std::vector<std::string> includePaths;                     // searched after the source's folder
  bool defaultIncludes = true;  // then the XRT_INCLUDE and INCLUDE lists and the shipped folder
  std::vector<std::pair<std::string, std::string>> defines;  // as #define NAME VALUE
  bool standardHeader = true;                                // the built-in command header first
  std::string moduleName;                                    // default: the file name, upper case
  // Warnings: 0 none; 1 (-w) unknown commands, assignments in conditions and
  // unused locals; 2 (-w2) also variables that are not declared.
  uint8_t warnings = 0;
};

// What a compilation found besides its errors and its image.
struct CompileReport {
  std::vector<CompileError> warnings;  // at options.warnings, in source order per routine
  std::vector<std::string> files;      // every file read: the source, then each #include, as opened
  // What a debugger needs beside the image's LINE numbers, one line each:
  //   module NAME FILE
  //   routine NAME STATICS LOCAL...   (STATICS 1 when it selects the module's
  //                                    statics; locals in slot order, parameters first)
  //   static INDEX NAME
  std::string debugInfo;
};

// Compiles source text (UTF-8, or Windows-1252 bytes when it is not UTF-8)
// named `file` into `out`. Answers false, leaving `out` alone, when any
// error was found; every error found is appended to `errors`. The image
// passes VerifyImage, the checks DecodeImage makes of a file.
[[nodiscard]] bool CompileText(std::string_view text, const std::string& file, const CompileOptions& options,
                               ModuleImage& out, std::vector<CompileError>& errors,
                               CompileReport* report = nullptr);
// Reads and compiles the file at path.
[[nodiscard]] bool CompileFile(const std::string& path, const CompileOptions& options, ModuleImage& out,
                               std::vector<CompileError>& errors, CompileReport* report = nullptr);

// Preprocesses source text as CompileText would and appends to `out` one
// line per statement the compiler would read: "LINE: TOKENS". False when
// the preprocessor found errors (appended to `errors`).
[[nodiscard]] bool PreprocessText(std::string_view text, const std::string& file, const CompileOptions& options,
                                  std::string& out, std::vector<CompileError>& errors);

// The folder of the headers shipped with the system (set.ch, common.ch ...):
// PREFIX/share/xrt/include beside an installed tool (PREFIX/bin), else the
// source tree's src/compiler/include; "" when neither exists.
std::string ShippedIncludeFolder();
// The folders searched after the -I ones: those of the XRT_INCLUDE and then
// the INCLUDE environment variable (";" or ":" separated), then the shipped
// folder.
std::vector<std::string> DefaultIncludeFolders();

// The built-in command header (what `#include "std.ch"` also reads).
std::string_view StandardHeader();

// Compiles commands and statements typed at the dot prompt into run-time
// pcode (symbol-pointer operands, ending with ENDPROC) for PcodeRun with
// VF_RUNTIME set; names are memvars and fields. Answers a buffer from
// MemAlloc that the caller frees, or null with the errors appended. The
// rules of `#command` and `#define` lines typed earlier are kept in
// `session` (owned by the caller, created with NewPromptSession).
struct PromptSession;
PromptSession* NewPromptSession(const CompileOptions& options);
void FreePromptSession(PromptSession* session);
// What a prompt line is: an expression; a command (a #command or #translate
// rule rewrites it, it holds several statements, or it is a directive); or a
// line that starts with a statement word (IF, FOR, PRIVATE ...), which is a
// statement unless the whole line is an expression, as IF(a, b, c) is.
enum class PromptLine : uint8_t { Expression, Command, StatementWord };
[[nodiscard]] PromptLine ClassifyPromptLine(PromptSession* session, std::string_view line);
// A line that is a single expression leaves its value on the stack and sets
// *value (when value is not null).
[[nodiscard]] uint8_t* CompilePromptLine(PromptSession* session, std::string_view line,
                                         std::vector<CompileError>& errors, uint32_t* codeLength,
                                         bool* value = nullptr);

}  // namespace xrt
