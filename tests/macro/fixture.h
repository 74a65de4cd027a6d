#pragma once
// Helpers shared by the macro compiler tests: a started machine, a
// readable form of trees and of compiled code, and running compiled code.
#include <string>
#include <vector>

#include "machine.h"
#include "macro/macro.h"
#include "macro/tree.h"

namespace xrt::test {

// A machine with an empty main module; every test of this folder runs on it.
class MacroTest : public MachineTest {
 protected:
  void SetUp() override;
};

// The tree of text in a compact notation, e.g. Sub(Sub(10,4),3); "fail"
// when the text does not parse (both passes run, as the compiler does).
std::string TreeOf(const std::string& text);

// The compiled code of text, one instruction per "; "-separated entry,
// symbols by name (PUSHVARIABLE_P A; PUSHONE; ADD; ENDPROC); "fail" when
// it does not compile.
std::string CodeOf(const std::string& text, bool assignment = false);
// The same listing for a code buffer.
std::string Listing(const uint8_t* code, uint32_t length);

// Compiles text, runs the code in a frame with VmFlags 0x04 set and
// answers the value it left, written as TYPE:value ("N:7", "C:abc", "L:.T.",
// "U:NIL", "A:{N:1,C:x}", "B:block"); "fail" when it does not compile,
// "unwound" when the run did not end normally.
std::string Eval(const std::string& text);

// Gives RUNMACRO, which Eval calls, its function in a started machine.
void DefineRunMacro();

// Declares public memvars.
void Publics(const std::vector<const char*>& names);

}  // namespace xrt::test
