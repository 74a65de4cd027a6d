#pragma once
// The raise primitives: the error record, the error-word encoding of the
// opcode handlers, and the calls that raise an error. Every layer raises
// through these; the error system registers what runs behind them.
#include <cstddef>
#include <cstdint>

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
// "Fallo en la recuperaci\xF3n de un error" and the location; exit code 1.
[[noreturn]] void RecoveryFailed();
// The diagnostic sink (Error.txt and the "Error" notice).
void ErrorOutput(const char* text, size_t length);
void ErrorOutput(const char* text);

// The routines of the error system behind the primitives above, registered
// when the machine starts.
struct RaiseHooks {
  // Runs the error block for the error (or ends the program without one);
  // answers the block's status.
  uint16_t (*raiseError)(const ErrorInfo& info, const Item* args, uint16_t count) = nullptr;
  void (*recoveryFailed)() = nullptr;
  void (*errorOutput)(const char* text, size_t length) = nullptr;
};
inline RaiseHooks raiseHooks;

}  // namespace xrt
