// The standard library through expressions, one table of cases per group:
// each expression is compiled and run, and its value compared as the
// expression fixture writes it (N:7, C:abc, L:.T., U:NIL, A:{...}). An
// argument error is answered by an error block that substitutes
// "E:subsystem/subcode/gencode".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fixture.h"
#include "rtl/library.h"
#include "rtl/collate.h"
#include "core/sets.h"

namespace xrt {
namespace {

// The three pointers are borrowed, not copied, so the text must outlive the Run call. A temporary
// string's c_str() written inside the Run argument qualifies, because temporaries live until the
// end of the full expression.
struct Case {
  const char* id;
  const char* expr;
  // Type letter and value together. An error text returned by the handler is itself a character
  // value, so it appears as "C:E:BASE/3001/1", with the C: prefix in front of the E:.
  const char* expected;
};

// Googletest builds a new fixture object for each TEST_F and calls SetUp before its body, so the
// error handler is put in place anew for every table.
class Library : public test::MacroTest {
 protected:
  void SetUp() override {
    MacroTest::SetUp();
    // ERRORBLOCK installs the new block and returns the previous one. The expected U means that
    // there was none, so a handler left over from an earlier test fails here, and the fatal
    // assertion keeps the test body from running. LTRIM removes the padding STR adds, which keeps
    // the codes in the compact form the tables compare.
    ASSERT_EQ(test::Eval("VALTYPE(ERRORBLOCK({|e| 'E:' + e:subsystem + '/' + LTRIM(STR(e:subcode)) + '/' + "
                         "LTRIM(STR(e:gencode))}))"),
              "C:U");
  }
  // Cases run strictly in table order and are evaluated one at a time, so a variable assigned by
  // one case is visible to the next. EXPECT_EQ lets the loop go on after a mismatch; in a table
  // whose cases build on each other, read the first failure first, since later ones may only
  // follow from it.
  void Run(std::initializer_list<Case> cases) {
    for (const Case& c : cases) EXPECT_EQ(test::Eval(c.expr), c.expected) << c.id << ": " << c.expr;
  }
};

// Several results need a count. PADC to 5 has three fill characters for 'ab': one goes left, two
// right. STRTRAN resumes after each match, so 'aaa' gives 'b' plus the leftover 'a'. Wrapping at
// 10 puts 'one two' on the first line, as adding ' three' would make 13, while 'three four' fits
// exactly. In 'Ashcraft' the s and c share code 2 across the h and count once, giving A261.
TEST_F(Library, Strings) {
  // The '|' appended in the padding and MEMOLINE cases makes trailing blanks visible in the
  // compared text. Accented letters are written as single-byte escapes, so these cases depend on a
  // one-byte character set, not UTF-8.
  Run({
      {"alltrim", "ALLTRIM('  a ')", "C:a"},
      {"alltrim-empty", "ALLTRIM('')", "C:"},
      {"alltrim-blanks", "ALLTRIM('   ')", "C:"},
      {"alltrim-tab-lead", "ALLTRIM(CHR(9) + 'x' + CHR(9))", "C:x\t"},
      {"alltrim-nil", "ALLTRIM(NIL)", "C:E:BASE/3001/1"},
      {"padr", "PADR('ab', 4) + '|'", "C:ab  |"},
      {"padr-cut", "PADR('abcdef', 3)", "C:abc"},
      {"padr-negative", "PADR('ab', -1)", "C:"},
      {"padr-fill", "PADR('ab', 4, '*-')", "C:ab**"},
      {"padl", "PADL('ab', 4, '0')", "C:00ab"},
      {"padc-odd", "PADC('ab', 5, '.')", "C:.ab.."},
      {"padr-number", "PADR(12, 4, '_')", "C:12__"},
      {"padl-number", "PADL(5, 3)", "C:  5"},
      {"padr-date", "PADR(STOD('20240102'), 10, '*')", "C:01/02/24**"},
      {"padr-nil", "PADR(NIL, 3)", "C:E:BASE/3002/1"},
      {"padr-no-width", "PADR('a')", "C:E:BASE/3002/1"},
      {"right", "RIGHT('abcde', 2)", "C:de"},
      {"right-over", "RIGHT('abc', 10)", "C:abc"},
      {"right-zero", "RIGHT('abc', 0)", "C:"},
      {"right-negative", "RIGHT('abc', -2)", "C:"},
      {"at-start", "AT('a', 'banana', 3)", "N:4"},
      {"at-start-past", "AT('a', 'banana', 7)", "N:0"},
      {"at-start-zero", "AT('b', 'banana', 0)", "N:1"},
      {"at-empty-needle", "AT('', 'abc', 1)", "N:0"},
      {"rat", "RAT('an', 'banana')", "N:4"},
      {"rat-none", "RAT('x', 'banana')", "N:0"},
      {"rat-empty", "RAT('', 'abc')", "N:0"},
      {"strtran-all", "STRTRAN('aXbXc', 'X', '--')", "C:a--b--c"},
      {"strtran-delete", "STRTRAN('aXbXc', 'X')", "C:abc"},
      {"strtran-from-second", "STRTRAN('XaXbXc', 'X', '_', 2)", "C:Xa_b_c"},
      {"strtran-count", "STRTRAN('XXXX', 'X', 'y', 2, 2)", "C:XyyX"},
      {"strtran-empty-search", "STRTRAN('abc', '', 'z')", "C:abc"},
      {"strtran-overlap", "STRTRAN('aaa', 'aa', 'b')", "C:ba"},
      {"stuff", "STUFF('abcdef', 2, 3, 'XY')", "C:aXYef"},
      {"stuff-insert", "STUFF('abc', 2, 0, '-')", "C:a-bc"},
      {"stuff-past-end", "STUFF('abc', 10, 5, 'Z')", "C:abcZ"},
      {"stuff-negative", "STUFF('abc', -3, -1, 'Z')", "C:Zabc"},
      {"strzero", "STRZERO(5, 3)", "C:005"},
      {"strzero-negative", "STRZERO(-5, 4)", "C:-005"},
      {"strzero-decimals", "STRZERO(3.14159, 7, 2)", "C:0003.14"},
      {"strzero-overflow", "STRZERO(12345, 3)", "C:***"},
      {"strzero-default-width", "STRZERO(42)", "C:0000000042"},
      {"strzero-text", "STRZERO('5')", "C:E:BASE/3009/1"},
      {"hardcr", "HARDCR('a' + CHR(141) + CHR(10) + 'b') == 'a' + CHR(13) + CHR(10) + 'b'", "L:.T."},
      {"memotran", "MEMOTRAN('a' + CHR(13) + CHR(10) + 'b' + CHR(141) + CHR(10) + 'c')", "C:a;b c"},
      {"memotran-given", "MEMOTRAN('a' + CHR(13) + CHR(10) + 'b', '|')", "C:a|b"},
      {"mlcount-wrap", "MLCOUNT('one two three four', 10)", "N:2"},
      {"mlcount-empty", "MLCOUNT('', 10)", "N:0"},
      {"mlcount-hard", "MLCOUNT('a' + CHR(13) + CHR(10) + CHR(13) + CHR(10) + 'b', 10)", "N:3"},
      {"mlcount-long-word", "MLCOUNT(REPLICATE('x', 25), 10)", "N:3"},
      {"mlcount-nowrap", "MLCOUNT('one two three four', 10, 4, .F.)", "N:2"},
      {"memoline-1", "MEMOLINE('one two three four', 10, 1) + '|'", "C:one two   |"},
      {"memoline-2", "MEMOLINE('one two three four', 10, 2) + '|'", "C:three four|"},
      {"memoline-past", "MEMOLINE('one', 5, 3) + '|'", "C:     |"},
      {"memoline-tab", "MEMOLINE(CHR(9) + 'x', 8, 1, 4) + '|'", "C:    x   |"},
      {"soundex", "SOUNDEX('Robert')", "C:R163"},
      {"soundex-same", "SOUNDEX('Rupert')", "C:R163"},
      {"soundex-hw", "SOUNDEX('Ashcraft')", "C:A261"},
      {"soundex-short", "SOUNDEX('Lee')", "C:L000"},
      {"soundex-accent", "SOUNDEX('\xC1lvarez')", "C:A416"},
      {"soundex-empty", "SOUNDEX('')", "C:0000"},
      {"descend-number", "DESCEND(5)", "N:-5"},
      {"descend-logical", "DESCEND(.T.)", "L:.F."},
      {"descend-orders", "DESCEND('ab') > DESCEND('b')", "L:.T."},
      {"descend-twice", "DESCEND(DESCEND('Zorro')) == 'Zorro'", "L:.T."},
      {"descend-accent-joins-vowel", "DESCEND('\xF3') == DESCEND('o')", "L:.T."},
  });
}

// Calls SpanishWeight and DescendChar directly, without the fixture or the expression evaluator.
// Accented letters stay outside the set because they do not keep a place of their own: the Strings
// table expects DESCEND of \xF3 to equal DESCEND of 'o'.
TEST(LibraryDescend, ReversesTheCollationOfLettersAndDigits) {
  const std::string chars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  // Covers every ordered pair of the 62 characters, each character with itself included. As both
  // (a, b) and (b, a) occur, testing only the "less than" direction is enough.
  for (char a : chars)
    for (char b : chars) {
      const int before = SpanishWeight(static_cast<uint8_t>(a)) < SpanishWeight(static_cast<uint8_t>(b));
      // The comparison is strict, so two characters of different weight must not fall together
      // once transformed; a mapping that merged them would fail even though it never put them in
      // the wrong order.
      const int after = SpanishWeight(DescendChar(static_cast<uint8_t>(a))) >
                        SpanishWeight(DescendChar(static_cast<uint8_t>(b)));
      // Pairs of equal weight are passed over: nothing is required of their transformed weights.
      if (before) {
        EXPECT_TRUE(after) << a << " " << b;
      }
    }
}

// Each expression stores a function name in F and calls it through the macro &F., so the name is
// resolved from a string at run time. The parenthesised list is evaluated left to right and yields
// its last value, the call's result. SUBSTR with start -3 counts from the right: 'abcdef' starts
// at 'd' and two characters give 'de'.
TEST_F(Library, InlineFunctionsByName) {
  // The cases assign F, so it is set up before the table runs. In the first expected value the
  // literal is split after \xC1 because a hex escape takes every hex digit that follows, and the B
  // would become part of it.
  test::Publics({"F"});
  Run({
      {"upper", "(F := 'UPPER', &F.('\xE1' + 'b'))", "C:\xC1" "B"},
      {"substr3", "(F := 'SUBSTR', &F.('abcdef', -3, 2))", "C:de"},
      {"substr2", "(F := 'SUBSTR', &F.('abcdef', 5))", "C:ef"},
      {"str3", "(F := 'STR', &F.(3.14159, 6, 2))", "C:  3.14"},
      {"round", "(F := 'ROUND', &F.(2.345, 2))", "N:2.35"},
      {"abs", "(F := 'ABS', &F.(-4))", "N:4"},
      {"max", "(F := 'MAX', &F.(3, 9))", "N:9"},
      {"len-array", "(F := 'LEN', &F.({1, 2, 3}))", "N:3"},
      {"valtype", "(F := 'VALTYPE', &F.({}))", "C:A"},
      {"dtos", "(F := 'DTOS', &F.(STOD('20240229')))", "C:20240229"},
      {"date", "(F := 'DATE', VALTYPE(&F.()))", "C:D"},
      {"error-same-as-opcode", "(F := 'UPPER', &F.(1))", "C:E:BASE/1102/1"},
      {"missing-argument", "(F := 'LEFT', &F.('abc'))", "C:E:BASE/1124/1"},
  });
}

// MOD takes the sign of the divisor: -1 by 3 is -1 + 3 = 2, and 1 by -3 is 1 - 3 = -2. A zero
// divisor and a wrong type share subcode 3201 and differ only in the last number, 5 against 1.
// STOD does not raise an error for unusable text: 20230229 is not in a leap year and yields an
// empty date, as do short, blank and absent arguments.
TEST_F(Library, NumbersAndDates) {
  Run({
      {"mod", "MOD(7, 3)", "N:1"},
      {"mod-negative-dividend", "MOD(-1, 3)", "N:2"},
      {"mod-negative-divisor", "MOD(1, -3)", "N:-2"},
      {"mod-double", "MOD(5.5, 2)", "N:1.5"},
      {"mod-zero", "MOD(5, 0)", "C:E:BASE/3201/5"},
      {"mod-text", "MOD('a', 2)", "C:E:BASE/3201/1"},
      {"stod", "DTOS(STOD('19991231'))", "C:19991231"},
      {"stod-round-trip", "STOD(DTOS(CTOD('02/29/24'))) == CTOD('02/29/24')", "L:.T."},
      {"stod-blank", "EMPTY(STOD('        '))", "L:.T."},
      {"stod-invalid", "EMPTY(STOD('20230229'))", "L:.T."},
      {"stod-short", "EMPTY(STOD('2023'))", "L:.T."},
      {"stod-nil", "EMPTY(STOD())", "L:.T."},
  });
}

// ACLONE must copy nested arrays while keeping the shape of the references: one inner array
// reached twice stays one array in the copy, and an array containing itself yields a copy
// containing itself, not the original. ADEL and AINS keep the length, so ADEL leaves NIL at the
// end and AINS drops the last element.
TEST_F(Library, Arrays) {
  // Every case that uses A, B or N assigns it first, so cases here can be moved or added without
  // regard to order.
  test::Publics({"A", "B", "N"});
  // Start and count select a window: ASORT of {9, 8, 7, 6} from 2 for 2 orders only 8 and 7, and
  // AEVAL from 2 for 2 passes indexes 2 and 3, whose sum is 5. A block answering .T. for every
  // pair gives no consistent order, so that case asks only that the sort finishes and the first
  // element is not NIL. ACOPY onto itself must read 2 before overwriting it, hence {1, 1, 2}.
  Run({
      {"asize-grow", "LEN(ASIZE({1}, 3))", "N:3"},
      {"asize-shrink", "ASIZE({1, 2, 3}, 1)", "A:{N:1}"},
      {"asize-negative", "ASIZE({1, 2}, -5)", "A:{}"},
      {"asize-not-array", "ASIZE(1, 2)", "C:E:BASE/3101/1"},
      {"aclone-deep", "(A := {1, {2, 3}}, B := ACLONE(A), B[2][1] := 9, A[2][1])", "N:2"},
      {"aclone-shared-stays-shared", "(N := {0}, A := {N, N}, B := ACLONE(A), B[1][1] := 7, B[2][1])", "N:7"},
      {"aclone-cycle", "(A := {1, NIL}, A[2] := A, B := ACLONE(A), B[2] == B .AND. !(B[2] == A))", "L:.T."},
      {"ascan-value", "ASCAN({1, 2, 3}, 2)", "N:2"},
      {"ascan-block", "ASCAN({1, 2, 3}, {|x| x > 1})", "N:2"},
      {"ascan-block-index", "ASCAN({5, 5, 5}, {|x, i| i == 3})", "N:3"},
      {"ascan-start", "ASCAN({1, 2, 1}, 1, 2)", "N:3"},
      {"ascan-count", "ASCAN({1, 2, 1}, 1, 2, 1)", "N:0"},
      {"ascan-string-prefix", "ASCAN({'abc'}, 'ab')", "N:1"},
      {"ascan-nil", "ASCAN({1, NIL}, NIL)", "N:2"},
      {"ascan-empty", "ASCAN({}, 1)", "N:0"},
      {"ascan-mixed", "ASCAN({'1', 1}, 1)", "N:2"},
      {"asort-numbers", "ASORT({3, 1.5, 2, -7})", "A:{N:-7,N:1.5,N:2,N:3}"},
      {"asort-strings", "ASORT({'b', 'B', 'a', 'A', 'ab'})", "A:{C:A,C:B,C:a,C:ab,C:b}"},
      {"asort-accents", "ASORT({'o', '\xF3', 'n', '\xF1'})", "A:{C:n,C:\xF1,C:o,C:\xF3}"},
      {"asort-mixed", "ASORT({'x', 2, .T., NIL})", "A:{U:NIL,L:.T.,N:2,C:x}"},
      {"asort-range", "ASORT({9, 8, 7, 6}, 2, 2)", "A:{N:9,N:7,N:8,N:6}"},
      {"asort-block-desc", "ASORT({1, 3, 2}, , , {|x, y| x > y})", "A:{N:3,N:2,N:1}"},
      {"asort-stable", "ASORT({{2, 'a'}, {1, 'b'}, {2, 'c'}, {1, 'd'}}, , , {|x, y| x[1] < y[1]})",
       "A:{A:{N:1,C:b},A:{N:1,C:d},A:{N:2,C:a},A:{N:2,C:c}}"},
      {"asort-bad-block", "ASORT({3, 1, 2}, , , {|| .T.})[1] <> NIL", "L:.T."},
      {"asort-not-block", "ASORT({1}, 1, 1, 5)", "C:E:BASE/3104/1"},
      {"aeval", "(N := 0, AEVAL({1, 2, 3}, {|x| N += x}), N)", "N:6"},
      {"aeval-index-range", "(N := 0, AEVAL({1, 2, 3, 4}, {|x, i| N += i}, 2, 2), N)", "N:5"},
      {"aeval-not-block", "AEVAL({1}, 1)", "C:E:BASE/3105/1"},
      {"adel", "ADEL({1, 2, 3}, 1)", "A:{N:2,N:3,U:NIL}"},
      {"adel-outside", "ADEL({1, 2}, 5)", "A:{N:1,N:2}"},
      {"ains", "AINS({1, 2, 3}, 2)", "A:{N:1,U:NIL,N:2}"},
      {"ains-zero", "AINS({1}, 0)", "A:{N:1}"},
      {"acopy", "ACOPY({1, 2, 3}, {0, 0, 0, 0}, 2, 2, 3)", "A:{N:0,N:0,N:2,N:3}"},
      {"acopy-short-target", "ACOPY({1, 2, 3}, {0})", "A:{N:1}"},
      {"acopy-self", "(A := {1, 2, 3}, ACOPY(A, A, 1, 2, 2))", "A:{N:1,N:1,N:2}"},
      {"afill", "AFILL(ARRAY(3), 'x', 2)", "A:{U:NIL,C:x,C:x}"},
      {"afill-count-zero", "AFILL({1, 2}, 0, 1, 0)", "A:{N:1,N:2}"},
      {"atail", "ATAIL({1, 2})", "N:2"},
      {"atail-empty", "ATAIL({})", "U:NIL"},
  });
}

// In the large case element i starts as 1001 - i, so after sorting it must equal i. ASCAN looks
// for the first element that differs from its index, and 0 means that none does. Those values are
// all distinct, so stability rests on the four-letter case alone.
TEST_F(Library, AsortIsStableForEqualKeysWithoutABlock) {
  // Strings of equal weight ("a" and an accented "a") keep their order.
  EXPECT_EQ(test::Eval("ASORT({'\xE1', 'a', '\xE0', 'a'})"), "A:{C:\xE1,C:a,C:\xE0,C:a}");
  // A larger sort crosses the merge passes: checks the order of a
  // descending sequence of 1000 numbers.
  EXPECT_EQ(test::Eval("(A := ARRAY(1000), AEVAL(A, {|x, i| A[i] := 1001 - i}), ASORT(A), "
                       "ASCAN(A, {|x, i| x <> i}))"),
            "N:0");
}

// The table is one continuous session on a single file, and its order matters: handle H, the file
// position and the file's content pass from case to case. A FERROR case reports on the operation
// just before it, so nothing may be inserted between the two.
TEST_F(Library, FilesAndTheirErrorCodes) {
  // H and G hold file handles, B is the read buffer passed by reference, and P keeps the DIRECTORY
  // result for the cases that inspect its entry.
  test::Publics({"H", "G", "B", "P"});
  const std::string folder = test::TestFolder();
  const std::string name = folder + "lib_files.txt";
  const std::string other = folder + "lib_renamed.txt";
  // Makes a path into a string literal of the expression language. The path must not contain a
  // single quote, which would end the literal early.
  auto q = [](const std::string& s) { return "'" + s + "'"; };
  // Eleven bytes and then one make 'hello world!', 12 bytes. After the seek to 0, reads take
  // 'hello', then ' wo' (limited by the 3-byte buffer), then 'rld!'. In the open modes, 16 refuses
  // other opens and 32 refuses writers; 66 is 64 plus 2, which asks for write access. H must be
  // closed after each of these, or the later cases on the same name meet error 32.
  Run({{"missing", ("FOPEN(" + q(folder + "nothing.txt") + ")").c_str(), "N:-1"},
       {"missing-code", "FERROR()", "N:2"},
       {"missing-folder", ("FOPEN(" + q(folder + "no/where.txt") + ")").c_str(), "N:-1"},
       {"missing-folder-code", "FERROR()", "N:3"},
       {"bad-handle", "FCLOSE(12345)", "L:.F."},
       {"bad-handle-code", "FERROR()", "N:6"},
       {"stdout-is-no-handle", "FWRITE(1, 'x')", "N:0"},
       {"create", ("(H := FCREATE(" + q(name) + ")) > 0").c_str(), "L:.T."},
       {"created-code", "FERROR()", "N:0"},
       {"write", "FWRITE(H, 'hello world')", "N:11"},
       {"write-count", "FWRITE(H, '!?', 1)", "N:1"},
       {"seek-start", "FSEEK(H, 0)", "N:0"},
       {"read", "(B := SPACE(5), FREAD(H, @B, 5))", "N:5"},
       {"read-buffer", "B", "C:hello"},
       {"read-more-than-buffer", "(B := SPACE(3), FREAD(H, @B, 100))", "N:3"},
       {"readstr", "FREADSTR(H, 100)", "C:rld!"},
       {"readstr-at-end", "FREADSTR(H, 10)", "C:"},
       {"seek-end", "FSEEK(H, 0, 2)", "N:12"},
       {"seek-bad-origin", "(FSEEK(H, 0, 7), FERROR())", "N:1"},
       {"close", "FCLOSE(H)", "L:.T."},
       {"close-twice", "(FCLOSE(H), FERROR())", "N:6"},
       {"held", ("(H := FOPEN(" + q(name) + ", 16)) > 0").c_str(), "L:.T."},
       {"held-refuses", ("FOPEN(" + q(name) + ", 64)").c_str(), "N:-1"},
       {"held-code", "FERROR()", "N:32"},
       {"held-release", "FCLOSE(H)", "L:.T."},
       {"deny-write", ("(H := FOPEN(" + q(name) + ", 32)) > 0").c_str(), "L:.T."},
       {"deny-write-lets-read", ("(G := FOPEN(" + q(name) + ", 64)) > 0 .AND. FCLOSE(G)").c_str(), "L:.T."},
       {"deny-write-refuses-write", ("FOPEN(" + q(name) + ", 66)").c_str(), "N:-1"},
       {"deny-write-keeps-the-name", ("(FERASE(" + q(name) + "), FERROR())").c_str(), "N:32"},
       {"deny-write-code", "(FCLOSE(H), FERROR())", "N:0"},
       {"memoread", ("MEMOREAD(" + q(name) + ")").c_str(), "C:hello world!"},
       {"memoread-missing", ("MEMOREAD(" + q(folder + "nothing.txt") + ")").c_str(), "C:"},
       {"memowrit", ("MEMOWRIT(" + q(name) + ", 'new')").c_str(), "L:.T."},
       {"memowrit-read", ("MEMOREAD(" + q(name) + ")").c_str(), "C:new"},
       {"directory", ("(P := DIRECTORY(" + q(folder + "lib_f*.txt") + "), LEN(P))").c_str(), "N:1"},
       {"directory-entry", "P[1][1] + '/' + LTRIM(STR(P[1][2])) + '/' + VALTYPE(P[1][3]) + '/' + P[1][5]",
        "C:lib_files.txt/3/D/A"},
       {"directory-time", "LEN(P[1][4])", "N:8"},
       {"directory-none", ("LEN(DIRECTORY(" + q(folder + "*.none") + "))").c_str(), "N:0"},
       {"rename", ("FRENAME(" + q(name) + ", " + q(other) + ")").c_str(), "N:0"},
       {"rename-missing", ("(FRENAME(" + q(name) + ", " + q(other) + "), FERROR())").c_str(), "N:2"},
       {"erase", ("FERASE(" + q(other) + ")").c_str(), "N:0"},
       {"erase-missing", ("(FERASE(" + q(other) + "), FERROR())").c_str(), "N:2"},
       {"fopen-nil", "FOPEN(NIL)", "C:E:BASE/3301/1"}});
}

// True when the machine can spare `gib` GiB now (MemAvailable).
bool CanSpareGiB(int gib) {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  long long kib = 0;
  while (meminfo >> key >> kib) {
    // The file counts in KiB, and a GiB is 2^20 of them, so 4 becomes 4194304.
    if (key == "MemAvailable:") return kib >= static_cast<long long>(gib) << 20;
    // Drops the unit and the line end. Otherwise "kB" would be read as the next key and the number
    // after it would fail to parse, ending the loop early.
    meminfo.ignore(64, '\n');
  }
  // Reached when the file cannot be opened or lacks the key; the caller then skips its large
  // cases.
  return false;
}

// No operation builds a string longer than 2^31 - 1 bytes (LEN and every
// position are signed 32-bit): each refuses with a string overflow
// (genCode 3) before allocating. Results that multiply a short text are
// cheap to try; concatenation needs one string of 2^30 bytes.
TEST_F(Library, StringsStopAtTheLongestAnItemHolds) {
  const std::string folder = test::TestFolder();
  const std::string big = folder + "big.txt", huge = folder + "huge.txt";
  // The first size is one byte over the limit. The second keeps only 5 in its low 32 bits, so a
  // length narrowed before the check would look small and be accepted.
  for (const auto& [path, size] : {std::pair{big, uint64_t{1} << 31}, std::pair{huge, (uint64_t{1} << 32) + 5}}) {
    // resize_file needs an existing file, so an empty one is created and closed first.
    std::ofstream(path).close();
    std::filesystem::resize_file(path, size);  // sparse: nothing is written
  }
  auto q = [](const std::string& s) { return "'" + s + "'"; };
  // 65536 blanks each replaced by 32768 give exactly 2^31; by 65537 they give 2^32 + 65536, which
  // would pass as 65536 if the product wrapped at 32 bits. The case within the limit starts at
  // occurrence 65535, so two blanks become three each: 65534 + 6 = 65540.
  Run({{"replicate-2^31", "REPLICATE(SPACE(65536), 32768)", "C:E:BASE/1234/3"},
       {"strtran-2^31", "STRTRAN(SPACE(65536), ' ', SPACE(32768))", "C:E:BASE/3007/3"},
       {"strtran-2^32-plus", "STRTRAN(SPACE(65536), ' ', SPACE(65537))", "C:E:BASE/3007/3"},
       {"strtran-within", "LEN(STRTRAN(SPACE(65536), ' ', SPACE(3), 65535))", "N:65540"},
       {"memoread-2^31", ("MEMOREAD(" + q(big) + ")").c_str(), "C:E:BASE/3310/3"},
       {"memoread-past-2^32", ("MEMOREAD(" + q(huge) + ")").c_str(), "C:E:BASE/3310/3"}});
  // Both files go before the memory check, because GTEST_SKIP returns from the test and would
  // leave them behind.
  std::filesystem::remove(big);
  std::filesystem::remove(huge);
  if (!CanSpareGiB(4)) GTEST_SKIP() << "concatenation cases need a string of 1 GiB";
  test::Publics({"A"});
  // A holds 2^30 bytes, so joining it to itself makes 2^31, one more than allowed. STUFF reaches
  // the same length by inserting A at position 1 with nothing deleted. The last case sets A to NIL
  // so that the variable does not hold on to the gigabyte.
  Run({{"make-2^30", "LEN(A := SPACE(1073741824))", "N:1073741824"},
       {"plus", "A + A", "C:E:BASE/1209/3"},
       {"minus", "A - A", "C:E:BASE/1210/3"},
       {"stuff", "STUFF(A, 1, 0, A)", "C:E:BASE/3008/3"},
       {"release", "VALTYPE(A := NIL)", "C:U"}});
}

// An unset variable reads as empty text, while calling GETENV without a name is an argument error.
// OS() is compared with a fixed name, which ties this table to Linux; for VERSION() only the type
// is checked, so its text may change freely.
TEST_F(Library, Environment) {
  Run({
      {"getenv-missing", "GETENV('XRT_SURELY_NOT_SET_VARIABLE')", "C:"},
      {"getenv-nil", "GETENV()", "C:E:BASE/3313/1"},
      {"os", "OS()", "C:Linux"},
      {"version", "VALTYPE(VERSION())", "C:C"},
      {"curdir", "LEFT(CURDIR(), 1) <> '\\\\'", "L:.T."},
  });
}

}  // namespace
}  // namespace xrt
