// The assembler and the disassembler: exact output, record numbering, error
// reporting, string conversion, and listings that assemble back to the same
// image.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "assembler.h"
#include "syntax.h"

namespace xrt::xasm {
namespace {

// A failure is reported with every error and the whole source, but through EXPECT, so the caller
// goes on with whatever Assemble left in the image; ASSERT would not compile in a function that
// returns a value.
ModuleImage MustAssemble(const std::string& source) {
  ModuleImage image;
  std::vector<AsmError> errors;
  bool ok = Assemble(source, image, errors);
  std::string all;
  for (const AsmError& e : errors) all += std::to_string(e.line) + ": " + e.message + "\n";
  EXPECT_TRUE(ok) << all << "in:\n" << source;
  return image;
}

// The ASSERT on the record count keeps the loop from indexing past the shorter list, but it
// returns only from this helper, not from the calling test. Messages count records from 1, as
// symbol operands do.
void ExpectSameImage(const ModuleImage& a, const ModuleImage& b) {
  EXPECT_EQ(a.name, b.name);
  ASSERT_EQ(a.records.size(), b.records.size());
  for (size_t k = 0; k < a.records.size(); ++k) {
    EXPECT_EQ(a.records[k].name, b.records[k].name) << "record " << k + 1;
    EXPECT_EQ(a.records[k].scope, b.records[k].scope) << "record " << k + 1;
    EXPECT_EQ(a.records[k].entry, b.records[k].entry) << "record " << k + 1;
  }
  EXPECT_EQ(a.pcode, b.pcode);
}

// Every operand kind, jumps both ways, nested blocks and a recover label.
constexpr const char* kSample = R"(; sample module
module Sample
symbol HELPER static
proc MAIN
    line 7
    PushFunc qout
    pushstr "é€"      ; two Windows-1252 bytes
    do 1
    pushsym_p HELPER
    pop
    jump out
back:
    pushtrue
out: jumpfalse back
    endproc
end

proc helper
    frame 2 1
    pushshort -2
    seqbegin rec
    block
        frame 0 0
        pushouter 1
        block
            endblock
        end
        endblock
    end
    detachlocals
    seqend
rec:
    pushdbl 10 2 1.5
    popreturn
    endproc
end
)";

TEST(Assembler, SampleGivesExactImage) {
  ModuleImage image = MustAssemble(kSample);
  EXPECT_EQ(image.name, "SAMPLE");
  ASSERT_EQ(image.records.size(), 3u);
  // An entry is the pcode offset of the procedure's first byte plus 1, and 0 means no code here:
  // MAIN starts at 0 and gets 1, HELPER starts at 28 and gets 29, QOUT is only named by an
  // operand. HELPER comes first because its symbol line precedes both procedures.
  const ImageRecord expected[] = {{"HELPER", 1, 29}, {"MAIN", 0, 1}, {"QOUT", 0, 0}};
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(image.records[k].name, expected[k].name);
    EXPECT_EQ(image.records[k].scope, expected[k].scope) << expected[k].name;
    EXPECT_EQ(image.records[k].entry, expected[k].entry) << expected[k].name;
  }
  // Operands are stored low byte first, and a jump counts from the end of its own instruction. The
  // jumpfalse at 24 ends at 27 and holds -4, stored as FC FF, to go back to 23; seqbegin at 34
  // ends at 37 and holds 16 to reach 53. A block's length counts the bytes after its three-byte
  // head, closing endblock included: 40 to 50 makes 11.
  const std::vector<uint8_t> pcode = {
      0x2A, 0x07, 0x00,                    // 0  line 7
      0x13, 0x03, 0x00,                    // 3  pushfunc QOUT
      0x01, 0x02, 0xE9, 0x80, 0x00,        // 6  pushstr
      0x27, 0x01, 0x00,                    // 11 do 1
      0x54, 0x01, 0x00, 0x00, 0x00,        // 14 pushsym_p HELPER
      0x76,                                // 19 pop
      0x1E, 0x01, 0x00,                    // 20 jump out (24)
      0x7A,                                // 23 back: pushtrue
      0x1B, 0xFC, 0xFF,                    // 24 out: jumpfalse back (23)
      0x60,                                // 27 endproc
      0x28, 0x02, 0x01,                    // 28 frame 2 1
      0x36, 0xFE, 0xFF,                    // 31 pushshort -2
      0x19, 0x10, 0x00,                    // 34 seqbegin rec (53)
      0x23, 0x0B, 0x00,                    // 37 block, 11 bytes
      0x28, 0x00, 0x00,                    // 40   frame 0 0
      0x34, 0x01, 0x00,                    // 43   pushouter 1
      0x23, 0x01, 0x00,                    // 46   block, 1 byte
      0x5F,                                // 49     endblock
      0x5F,                                // 50   endblock
      0x7D,                                // 51 detachlocals
      0x61,                                // 52 seqend
      0x05, 0x0A, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F,  // 53 pushdbl
      0x79,                                // 64 popreturn
      0x60,                                // 65 endproc
  };
  EXPECT_EQ(image.pcode, pcode);
}

struct NumberingCase {
  const char* id;
  const char* source;
  const char* module;
  std::vector<ImageRecord> records;
};

TEST(Assembler, RecordsAreNumberedInOrderOfFirstAppearance) {
  // In the first case the operands in A number B and C before proc C is read, and C's entry is 8
  // because A fills 3 + 3 + 1 = 7 bytes. In the second, Z holds record 1 but Y's code comes first;
  // a scope may stand on the symbol line or on the proc line. Without a module line the first
  // procedure names the module, and without a procedure the symbol does.
  const NumberingCase cases[] = {
      {"operands and procs interleave",
       "proc A\n pushfunc B\n pushsym C\n endproc\nend\nproc C static\n endproc\nend\n", "A",
       {{"A", 0, 1}, {"B", 0, 0}, {"C", 1, 8}}},
      {"symbol fixes the position and the scope",
       "symbol Z exit\nsymbol Y\nproc y init\n endproc\nend\nproc Z\n endproc\nend\n", "Y",
       {{"Z", 4, 2}, {"Y", 2, 1}}},
      {"index operands name later records",
       "proc P\n pushsym #2\n endproc\nend\nsymbol Q\n", "P", {{"P", 0, 1}, {"Q", 0, 0}}},
      {"module name without a proc", "symbol ONLY\n", "ONLY", {{"ONLY", 0, 0}}},
      {"dollar and underscore names",
       "module morvinit$\nproc __quit\n endproc\nend\nproc _APPMAIN\n endproc\nend\n", "MORVINIT$",
       {{"__QUIT", 0, 1}, {"_APPMAIN", 0, 2}}},
  };
  for (const NumberingCase& c : cases) {
    SCOPED_TRACE(c.id);
    ModuleImage image = MustAssemble(c.source);
    EXPECT_EQ(image.name, c.module);
    ASSERT_EQ(image.records.size(), c.records.size());
    for (size_t k = 0; k < c.records.size(); ++k) {
      EXPECT_EQ(image.records[k].name, c.records[k].name);
      EXPECT_EQ(image.records[k].scope, c.records[k].scope) << c.records[k].name;
      EXPECT_EQ(image.records[k].entry, c.records[k].entry) << c.records[k].name;
    }
  }
}

struct StringCase {
  const char* literal;  // as written in the source
  // A std::string rather than a char pointer, because the expected bytes may include 00, which
  // would end a C string; that case passes its length of 3 explicitly.
  std::string bytes;    // Windows-1252
};

TEST(Assembler, StringLiteralsBecomeWindows1252) {
  const StringCase cases[] = {
      {R"("")", ""},
      {R"("plain ; text")", "plain ; text"},
      {R"("\"\\\r\n\t")", "\"\\\r\n\t"},
      {R"("\x00\xFF\x81")", std::string("\x00\xFF\x81", 3)},
      {R"("ñÑüß")", "\xF1\xD1\xFC\xDF"},
      {R"("€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ")",
       "\x80\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8E\x91\x92\x93\x94\x95\x96\x97\x98"
       "\x99\x9A\x9B\x9C\x9E\x9F"},
      {R"("\xE9é")", "\xE9\xE9"},
      {"\"\xC2\x81\xC2\x9D\"", "\x81\x9D"},  // the C1 controls of the undefined bytes
  };
  for (const StringCase& c : cases) {
    SCOPED_TRACE(c.literal);
    // The procedure holds nothing but the pushstr, so the whole pcode is the encoded literal:
    // opcode 01, a length byte that leaves out the NUL, the bytes, then the NUL.
    ModuleImage image = MustAssemble(Cat("proc P\n pushstr ", c.literal, "\nend\n"));
    std::vector<uint8_t> expected = {0x01, static_cast<uint8_t>(c.bytes.size())};
    expected.insert(expected.end(), c.bytes.begin(), c.bytes.end());
    expected.push_back(0);
    EXPECT_EQ(image.pcode, expected);
  }
}

struct BadCase {
  const char* id;
  std::string source;
  // Counted from 1, blank lines included; 0 stands for an error that belongs to no line, such as a
  // module without symbols.
  int line;             // of the error
  const char* message;  // part of its text
};

std::string FarJump(const char* jump) {
  std::string s = Cat("proc P\n ", jump, "\n");
  for (int i = 0; i < 2800; ++i) s += " byte 0 0 0 0 0 0 0 0 0 0 0 0\n";
  return s + "far:\n endproc\nend\n";
}

TEST(Assembler, BadSourcesReportTheirLine) {
  // A jump to a missing label reports the line of the jump, an unterminated proc or block the line
  // that opened it, an empty procedure its end. Labels are upper-cased, so x and X collide, and
  // each body has its own set: a jump inside a block cannot name a label of the procedure around
  // it. A string's length is stored in one byte, which makes 256 one too many.
  const BadCase cases[] = {
      {"unknown mnemonic", "proc P\n pushfoo\nend\n", 2, "unknown mnemonic 'pushfoo'"},
      {"missing operand", "proc P\n do\nend\n", 2, "DO takes 1 operand"},
      {"extra operand", "proc P\n endproc 1\nend\n", 2, "ENDPROC takes no operands"},
      {"string for a number", "proc P\n line \"7\"\nend\n", 2, "expected an integer"},
      {"number for a string", "proc P\n pushstr 7\nend\n", 2, "expected a string"},
      {"number for a symbol", "proc P\n pushsym 7\nend\n", 2, "bad name '7'"},
      {"label for a number", "proc P\n do many\nend\n", 2, "expected an integer"},
      {"i16 range", "proc P\n\n pushshort 32768\nend\n", 3, "out of range -32768..32767"},
      {"u16 range", "proc P\n pushushort -1\nend\n", 2, "out of range 0..65535"},
      {"byte range", "proc P\n tmpval 256\nend\n", 2, "out of range 0..255"},
      {"frame range", "proc P\n frame 1 300\nend\n", 2, "out of range 0..255"},
      {"raw byte range", "proc P\n byte 1 0x100\nend\n", 2, "out of range 0..255"},
      {"bad double", "proc P\n pushdbl 10 2 1.5x\nend\n", 2, "expected a number"},
      {"undefined label", "proc P\n jump nowhere\n endproc\nend\n", 2, "undefined label NOWHERE"},
      {"duplicate label", "proc P\nx:\n nop\nX:\n endproc\nend\n", 4, "duplicate label X"},
      {"label of another body", "proc P\nout:\n block\n  jump out\n end\nend\n", 4,
       "undefined label OUT"},
      {"jump out of range", FarJump("jump far"), 2, "jump to FAR is out of range"},
      {"recover label behind", "proc P\nr:\n nop\n seqbegin r\nend\n", 4, "must come after"},
      {"instruction outside", "nop\n", 1, "instruction outside a procedure"},
      {"label outside", "top:\n", 1, "label outside a procedure"},
      {"block outside", "block\n", 1, "block outside a procedure"},
      {"unterminated proc", "\nproc P\n endproc\n", 2, "procedure P has no end"},
      {"unterminated block", "proc P\n block\n endblock\n", 2, "block has no end"},
      {"end outside", "end\n", 1, "end without proc or block"},
      {"proc inside proc", "proc P\n nop\nproc Q\n", 3, "proc inside procedure P"},
      {"empty proc", "proc P\nend\n", 2, "procedure P has no instructions"},
      {"duplicate proc", "proc P\n nop\nend\nproc p\n nop\nend\n", 4, "duplicate procedure P"},
      {"scope disagrees", "symbol P static\nproc P exit\n nop\nend\n", 2, "scope disagrees"},
      {"unknown scope", "proc P global\n nop\nend\n", 1, "unknown scope 'global'"},
      {"symbol twice", "symbol A\nsymbol A\n", 2, "declared twice"},
      {"module twice", "module A\nmodule B\nsymbol A\n", 2, "module name given twice"},
      {"bad escape", "proc P\n pushstr \"a\\qb\"\nend\n", 2, "bad escape \\q"},
      {"short hex escape", "proc P\n pushstr \"\\x4\"\nend\n", 2, "two hex digits"},
      {"unterminated string", "proc P\n pushstr \"abc\nend\n", 2, "unterminated string"},
      {"no Windows-1252 form", "proc P\n pushstr \"☃\"\nend\n", 2, "U+2603 has no Windows-1252"},
      {"beyond Latin-1", "proc P\n pushstr \"A\xC4\x80\"\nend\n", 2, "U+0100 has no Windows-1252"},
      {"not UTF-8", "proc P\n pushstr \"\xE9t\xE9\"\nend\n", 2, "not valid UTF-8"},
      {"string too long", Cat("proc P\n pushstr \"", std::string(256, 'a'), "\"\nend\n"), 2,
       "256 bytes long"},
      {"name too long", Cat("proc ", std::string(59, 'N'), "\n nop\nend\n"), 1,
       "longer than 58 characters"},
      {"missing record", "proc P\n pushsym #2\n endproc\nend\n", 2, "record #2 does not exist"},
      {"no symbols", "; nothing\n", 0, "module has no symbols"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.id);
    ModuleImage image;
    std::vector<AsmError> errors;
    EXPECT_FALSE(Assemble(c.source, image, errors));
    std::string all;
    bool found = false;
    for (const AsmError& e : errors) {
      all += Cat(std::to_string(e.line), ": ", e.message, "\n");
      // One error has to match both the line and the text. Further errors from the same source are
      // allowed, and a failed case prints them all.
      found = found || (e.line == c.line && e.message.find(c.message) != std::string::npos);
    }
    EXPECT_TRUE(found) << all;
  }
}

// The accepted side of two limits: 58 characters where 59 are refused, and a displacement of
// exactly 32767. Each nop is one byte, so 32767 of them put the label that far past the end of the
// jump, and its operand reads FF 7F.
TEST(Assembler, LongestNameAndLongestJumpAreAccepted) {
  std::string name(58, 'N');
  ModuleImage image = MustAssemble(Cat("proc ", name, "\n endproc\nend\n"));
  EXPECT_EQ(image.records[0].name, name);
  std::string source = "proc P\n jump far\n";
  for (int i = 0; i < 32767; ++i) source += " nop\n";
  image = MustAssemble(source + "far:\n endproc\nend\n");
  EXPECT_EQ(image.pcode[1], 0xFF);
  EXPECT_EQ(image.pcode[2], 0x7F);
}

TEST(Disassembler, ListingAssemblesToTheSameImage) {
  ModuleImage image = MustAssemble(kSample);
  std::string listing = Disassemble(image);
  ExpectSameImage(MustAssemble(listing), image);
  // Escapes would assemble to the same bytes and pass the round trip, so this checks separately
  // that E9 and 80 are listed as readable UTF-8 characters.
  EXPECT_NE(listing.find("pushstr \"é€\""), std::string::npos) << listing;
}

TEST(Disassembler, DamagedPcodeIsListedAsBytes) {
  ModuleImage image;
  image.name = "D";
  image.records = {{"D", 0, 1}};
  // With a single record, symbol 9 has no target; the string says 2 bytes, but the byte after them
  // is 43 instead of 0; the block claims 64 bytes when one is left; 2A lacks both bytes of its
  // operand. Listed as instructions, these would not assemble back to the same bytes.
  image.pcode = {0x04,              // not an opcode
                 0x12, 0x09, 0x00,  // symbol 9 does not exist
                 0x01, 0x02, 0x41, 0x42, 0x43,  // string without its NUL
                 0x23, 0x40, 0x00,  // block longer than what is left
                 0x2A};             // operand cut off
  std::string listing = Disassemble(image);
  EXPECT_EQ(listing.find("pushsym"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("pushstr"), std::string::npos) << listing;
  ExpectSameImage(MustAssemble(listing), image);
}

// Random pcode under well-formed records: whatever the bytes, the listing
// assembles back to them.
TEST(Disassembler, RandomPcodeRoundTrips) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    ModuleImage image;
    image.name = "R";
    size_t size = 1 + rng() % 300;
    for (size_t i = 0; i < size; ++i) {
      // Favour opcodes with operands, and small operand bytes.
      image.pcode.push_back(static_cast<uint8_t>(rng() % 3 == 0 ? rng() % 4 : rng()));
    }
    // Offset 0 is always an entry, because the assembler refuses instructions outside a procedure
    // and bytes before the first one could not be listed. Dropping duplicates leaves each
    // procedure at least one byte, as an empty one is refused too.
    std::vector<uint32_t> entries = {0};
    for (int i = 0; i < 3; ++i) entries.push_back(static_cast<uint32_t>(rng() % size));
    std::sort(entries.begin(), entries.end());
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    for (size_t i = 0; i < entries.size(); ++i) {
      image.records.push_back({Cat("P", std::to_string(i)), static_cast<uint8_t>(i % 2), entries[i] + 1});
    }
    // Entry 0 means no procedure, and the random code may not mention this record, so the listing
    // has to declare it for the record count to survive.
    image.records.push_back({"EXTERNAL", 0, 0});
    ExpectSameImage(MustAssemble(Disassemble(image)), image);
    if (HasFailure()) break;
  }
}

TEST(Disassembler, DeeplyNestedBlocksDoNotExhaustTheStack) {
  std::vector<uint8_t> body = {0x5F};
  // Wraps the body from the inside out, adding a three-byte head and an endblock each turn. The
  // length covers the old body and the new endblock, so the first turn gives 23 02 00 5F 5F. From
  // 1 byte the size reaches 65533 after 16383 turns; one more would pass 65535.
  while (body.size() + 4 <= 65535) {
    std::vector<uint8_t> outer = {0x23, static_cast<uint8_t>(body.size() + 1),
                                  static_cast<uint8_t>((body.size() + 1) >> 8)};
    outer.insert(outer.end(), body.begin(), body.end());
    outer.push_back(0x5F);
    body = std::move(outer);
  }
  ModuleImage image;
  image.name = "N";
  image.records = {{"N", 0, 1}};
  image.pcode = body;
  image.pcode.push_back(0x60);
  ExpectSameImage(MustAssemble(Disassemble(image)), image);
}

}  // namespace
}  // namespace xrt::xasm
