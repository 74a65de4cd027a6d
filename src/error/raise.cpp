// The error system's raise: the error object and the error block.
#include "error/error.h"

#include "core/fatal.h"
#include "core/stack.h"

namespace xrt {
namespace {

uint16_t RaiseThroughBlock(const ErrorInfo& given, const Item* args, uint16_t count) {
  if (errors.insideBlock) Terminate(1);
  ErrorInfo info = given;
  errors.lastOsCode = info.osCode;
  if (!info.description && info.genCode > 0) info.description = StandardDescription(info.genCode);
  if (errors.errorBlock && errors.errorBlock->type == TY_BLOCK && errors.makeErrorObject &&
      errors.evalErrorBlock) {
    HeldItem object(nullptr);
    errors.makeErrorObject(info, args, count, *object.get());
    // A copy: the block may replace itself in the holder while it runs.
    Item block = *errors.errorBlock;
    errors.insideBlock = true;
    uint16_t status = errors.evalErrorBlock(block, *object.get());
    errors.insideBlock = false;
    return status;
  }
  WriteLocation("\r\nNo ERRORBLOCK() for error at: ");
  Terminate(1);
}

}  // namespace

void InstallErrorSystem() {
  raiseHooks.raiseError = RaiseThroughBlock;
  raiseHooks.recoveryFailed = ReportRecoveryFailed;
  raiseHooks.errorOutput = WriteErrorOutput;
  fatalHooks.fatalError = ReportFatalError;
}

}  // namespace xrt
