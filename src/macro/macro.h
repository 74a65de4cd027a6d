#pragma once
// The macro compiler: turns an expression held in a string into pcode at
// run time. Used by the macro opcodes, TYPE and the database drivers (key
// and filter expressions).
//
// The code it answers is ordinary pcode except that every symbol operand is
// the 4-byte DynSymbol form, and it ends with ENDPROC. Run it with
// PcodeRun(code, registry.areaStart) while VF_RUNTIME is set in vm.flags, so
// that string literals and block bodies are copied out before the buffer is
// freed. Nothing is cached: every text is compiled anew.
//
// Stack effect of the code:
//  - reading (assignment unset): pushes the value of the expression.
//  - assignment set: the value to store is on top of the stack when the
//    code starts; the code stores it and pops it (pushes nothing). The
//    roots that can be stored into are a name (memvar), &name and names
//    containing "&" (through MACROPOP), an index, a parenthesised single
//    target, and an alias expression other than the A->( ... ) form; any
//    other root fails to compile.
//
// What the code asks of the macro opcodes (the top is always a string):
//  - MACROPUSH: the text of an identifier containing "&" ("A&B", "&A&B"),
//    or the value of &name / &( ... ), evaluated as a name or expression.
//  - MACROTEXT: a string literal under 256 bytes containing "&".
//  - MACROPOP: value, then the target text (the value of &name, or the
//    text of an identifier containing "&"); stores and pops both.
//  - MACROSYM: the text of a call name containing "&" ("&F", "A&B"),
//    followed by PUSHNIL, the arguments and FUNCALL.
//  - MACROALIAS: the text "&NAME" of an alias written &name->...; the
//    string stays on the stack for the MACROALIAS* opcode after it.
//  - MACROALIASPUSH: alias (string or number), field name (string):
//    written for (expr)->name, &alias->name and alias->&name (the field
//    text then is "&NAME", or the value of alias->&( ... )).
//  - MACROALIASPOP: value, alias, field name, for the same forms written.
// EVAL(b, args) compiles to PUSHSYM EVAL, b, the arguments, EVALBLOCK
// (argument count - 1), so that the block is in the self slot of the frame.
#include <cstdint>
#include <string>

namespace xrt {

struct Expression;  // a node of the parse tree (macro/tree.h)
struct CodeBuffer;  // growable pcode buffer (macro/tree.h)

// Compiles length bytes of text (see above for assignment). Answers a
// buffer from MemAlloc and its length in *codeLength (when not null), or
// null for any failure: invalid text, more than 255 tokens, a syntax error,
// a root that is not accepted, code that cannot be generated. Nothing is
// raised and nothing is written. The caller frees the buffer with MemFree.
[[nodiscard]] uint8_t* MacroCompile(const char* text, uint32_t length, bool assignment,
                                    uint32_t* codeLength);

// The restricted compile, for expressions read from files: the text is
// taken only when every call names a library function without side effects
// (strings, numbers, dates, fields, types) or, with programFunctions, a
// procedure of the program (EVAL included). Never taken: assignments and
// increments, references, sends, macro expansion ("&"), and every other
// library function (files, libraries, processes, screens, locks, tables).
struct MacroPolicy {
  bool programFunctions = false;
  bool anyFunction = false;  // calls are not checked (only the operators)
};
// As MacroCompile for reading; a text that parses but is refused answers
// null with the offending name (or operator) in *refused.
[[nodiscard]] uint8_t* MacroCompileRestricted(const char* text, uint32_t length, const MacroPolicy& policy,
                                              uint32_t* codeLength, std::string* refused);
// True when the tree keeps to the policy; otherwise the first offender.
[[nodiscard]] bool MacroAllowed(const Expression* root, const MacroPolicy& policy, std::string& refused);

// Appends the code that pushes the value of node; 0 on success, nonzero
// when the node cannot be compiled (a node of an unknown kind is also
// reported to the error output).
[[nodiscard]] uint8_t PushExpression(CodeBuffer& code, const Expression* node);

// Frees node, its texts and lists and every node under it (null is ignored).
void FreeExpression(Expression* node);

}  // namespace xrt
