#pragma once
// Raising errors, the fatal paths and the diagnostic output.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/fatal.h"
#include "core/item.h"

namespace xrt {

struct DynSymbol;

// ErrorInfo flags.
inline constexpr uint16_t EF_RETRY = 1, EF_SUBSTITUTE = 2, EF_DEFAULT = 4;

struct ErrorInfo {
  uint16_t severity = 2;
  uint16_t genCode = 0;
  uint16_t osCode = 0;
  uint16_t flags = 0;
  uint16_t tries = 0;
  uint16_t subCode = 0;
  const char* subSystem = nullptr;
  const char* description = nullptr;  // null: the standard text of genCode
  const char* operation = nullptr;
  const char* filename = nullptr;
};

// ErrorWord: bits 0-5 operation index, 6-10 genCode, 11-13 operand count,
// 14 canRetry, 15 canSubstitute.
constexpr uint16_t MakeErrorWord(unsigned op, unsigned genCode, unsigned operands, bool retry, bool substitute) {
  return static_cast<uint16_t>(op | genCode << 6 | operands << 11 | (retry ? 0x4000 : 0) | (substitute ? 0x8000 : 0));
}
inline unsigned ErrorWordOperands(uint16_t w) { return (w >> 11) & 7; }
// The ErrorInfo of an error word: severity 2, "BASE", subCode 1000 + the
// low 11 bits, the word's flags, the operation's name.
ErrorInfo ErrorInfoFromWord(uint16_t word);

// The standard description of a generic code.
const char* StandardDescription(uint16_t genCode);

// Raise primitives; all answer 0 continue, 1 retry, 0xFFFF unwinding.
[[nodiscard]] uint16_t RaiseError(const ErrorInfo& info, const Item* args, uint16_t count);
[[nodiscard]] uint16_t RaiseForOperands(const ErrorInfo& info, uint16_t count);
[[nodiscard]] uint16_t RaiseForAction(const ErrorInfo& info);
[[nodiscard]] uint16_t RaiseArgumentError(uint16_t genCode, const char* subSystem, uint16_t subCode, uint16_t flags);
[[nodiscard]] uint16_t ArgumentError(const char* subSystem, uint16_t subCode, uint16_t flags);
[[nodiscard]] uint16_t NotInUseError(const char* subSystem, uint16_t subCode);
// The lookup errors of calls and sends: `args` are the call's arguments
// (for sends, self first), `count` of them.
[[nodiscard]] uint16_t UndefinedFunctionError(DynSymbol* symbol, const Item* args, uint16_t count);
[[nodiscard]] uint16_t MessageNotUnderstood(DynSymbol* message, const Item* args, uint16_t count);
// An assignment message sent to a property that has no setter.
[[nodiscard]] uint16_t ReadOnlyPropertyError(DynSymbol* message, const Item* args, uint16_t count);
// Alias not open and variable not found: canRetry, raised with the attempt
// number in tries (from 1); status 1 asks the caller to look again.
[[nodiscard]] uint16_t AliasNotFoundError(DynSymbol* alias, uint16_t tries);
[[nodiscard]] uint16_t VariableNotFoundError(DynSymbol* variable, uint16_t tries);
[[noreturn]] void RecoveryFailed();

// The error block holder: null, or a held Item holding a block. The block
// evaluator of the codeblock layer runs it.
struct ErrorState {
  Item* errorBlock = nullptr;
  bool insideBlock = false;
  uint16_t lastOsCode = 0;
  // Evaluates the error block with the error object; answers its status.
  uint16_t (*evalErrorBlock)(const Item& block, const Item& object) = nullptr;
  // Builds the error object into `out` (the class layer).
  void (*makeErrorObject)(const ErrorInfo& info, const Item* args, uint16_t count, Item& out) = nullptr;
  uint16_t errorClass = 0;  // handle of class "ERROR", 0 until the first raise
  bool netError = false;    // NETERR
};
inline ErrorState errors;

// The error object (class "ERROR") of a raise, into `out` (a held Item).
void MakeErrorObject(const ErrorInfo& info, const Item* args, uint16_t count, Item& out);
// Registers class "ERROR" on first use; answers its handle.
uint16_t ErrorClass();
// Evaluates the error block with the object; answers the evaluation's status.
uint16_t EvalErrorBlock(const Item& block, const Item& object);

// Native routines of the error system.
uint16_t ERRORBLOCK();
uint16_t NETERR();
uint16_t PROCNAME();
uint16_t PROCLINE();
uint16_t DOSERROR();  // the last osCode

// Writes the location text: the leading text, the running frame's name,
// " (", its line, ")". Writes nothing at all when no frame is active.
void WriteLocation(const char* leading);

// The diagnostic sink: appends to "Error.txt" in the program's folder
// (created anew by the first write of a run) and shows an "Error" notice
// unless the text is exactly CR LF.
void ErrorOutput(const char* text, size_t length);
void ErrorOutput(const char* text);
// The folder that receives "Error.txt" (with a trailing "/").
void SetErrorOutputFolder(const std::string& folder);
void ResetErrorOutput();

}  // namespace xrt
