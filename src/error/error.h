#pragma once
// Raising errors, the fatal paths and the diagnostic output.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/fatal.h"
#include "core/item.h"
#include "core/raise.h"

namespace xrt {

// The standard description of a generic code.
const char* StandardDescription(uint16_t genCode);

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

// Registers the error system's routines behind the raise primitives and the
// fatal path (at machine start).
void InstallErrorSystem();

// Native routines of the error system.
uint16_t ERRORBLOCK();
uint16_t NETERR();
uint16_t PROCNAME();
uint16_t PROCLINE();
uint16_t PROCFILE();
uint16_t __ERRSTART();
uint16_t __ERRFILE();
uint16_t __ERRCALLED();
uint16_t DOSERROR();  // the last osCode

// Writes the location text: the leading text, the running frame's name,
// " (", its line, ")". Writes nothing at all when no frame is active.
void WriteLocation(const char* leading);

// The diagnostic sink behind ErrorOutput: appends to "Error.txt" in the
// program's folder (created anew by the first write of a run) and shows an
// "Error" notice unless the text is exactly CR LF.
void WriteErrorOutput(const char* text, size_t length);
// The fatal-error and failed-recovery reports behind FatalError and
// RecoveryFailed; both end the process with exit code 1.
[[noreturn]] void ReportFatalError(uint16_t code);
[[noreturn]] void ReportRecoveryFailed();
// The folder that receives "Error.txt" (with a trailing "/").
void SetErrorOutputFolder(const std::string& folder);
// Whether "Error.txt" is written at all (it is by default); without it the
// text reaches only the notice. A tool that must leave the user's folder as
// it found it turns it off.
void SetErrorOutputFile(bool written);
void ResetErrorOutput();

}  // namespace xrt
