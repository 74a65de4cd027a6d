// Module image files: the layout EncodeImage writes, and a DecodeImage that
// refuses every damaged or inconsistent file without reading outside it.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "assembler.h"
#include "syntax.h"
#include "core/crc32.h"
#include "core/image.h"

namespace xrt {
namespace {

using xasm::Cat;

// One procedure with every operand kind, a block and a second procedure.
constexpr const char* kSource = R"(
module PROBE
proc MAIN
    frame 0 1
    line 1
    pushfunc QOUT
    pushstr "Hola"
    do 1
    pushsym_p MAIN
    pop
    pushdbl 5 1 2.5
    tmpval 1
    pushshort -1
    seqbegin rec
    block
        frame 1 0
        pushlocal 1
        jumpfalse no
        pushouter 1
    no: endblock
    end
    pop
    seqend
rec:
    jump 0
    endproc
end
proc SIDE static
    frame 0 2
    endproc
end
)";

// Several tests rely on the record order this source yields: MAIN is record 1, QOUT is record 2
// and has no code, SIDE is record 3. Its jump 0 gives a displacement instead of a label and lands
// on the endproc right after it.
ModuleImage Probe() {
  ModuleImage image;
  std::vector<xasm::AsmError> errors;
  EXPECT_TRUE(xasm::Assemble(kSource, image, errors));
  return image;
}

// Recomputes the checksum after a test has patched the bytes.
void Reseal(std::vector<uint8_t>& bytes) {
  // The checksum covers everything from byte 16 on and is stored low byte first at 12, so the
  // fields before it are not part of the sum. The buffer must hold at least 16 bytes, or the
  // unsigned length would wrap.
  uint32_t crc = Crc32Update(0xFFFFFFFFu, bytes.data() + 16, bytes.size() - 16) ^ 0xFFFFFFFFu;
  for (int i = 0; i < 4; ++i) bytes[12 + i] = static_cast<uint8_t>(crc >> (8 * i));
}

// Turns both outcomes into one string, so a table can list accepted cases beside refused ones.
std::string DecodeError(const std::vector<uint8_t>& bytes) {
  ModuleImage out;
  std::string error;
  if (DecodeImage(bytes.data(), bytes.size(), out, error)) return "accepted";
  return error;
}

TEST(Image, EncodeWritesTheDocumentedLayout) {
  ModuleImage image = Probe();
  std::vector<uint8_t> bytes = EncodeImage(image);
  size_t r = image.records.size();
  // A header of 80 bytes (16 of fixed fields, 64 of module name), 64 bytes per record, then the
  // pcode. The check is fatal because what follows reads at offsets worked out from these sizes.
  ASSERT_EQ(bytes.size(), 80 + 64 * r + image.pcode.size());
  EXPECT_EQ(std::memcmp(bytes.data(), "XRTM\x01\x00", 6), 0);
  EXPECT_EQ(bytes[6] | (bytes[7] << 8), static_cast<int>(r));
  EXPECT_EQ(bytes[8] | (bytes[9] << 8), static_cast<int>(image.pcode.size()));
  EXPECT_EQ(std::memcmp(bytes.data() + 16, "PROBE\0", 6), 0);
  for (size_t k = 0; k < r; ++k) {
    // Inside a record the name takes bytes 0 to 58, the last one a NUL even after a 58-character
    // name; the scope is byte 59 and the entry starts at 60. Building the string from a bare
    // pointer relies on that NUL.
    const uint8_t* rec = bytes.data() + 80 + 64 * k;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec)), image.records[k].name);
    EXPECT_EQ(rec[58], 0);
    EXPECT_EQ(rec[59], image.records[k].scope);
    EXPECT_EQ(rec[60] | (rec[61] << 8), static_cast<int>(image.records[k].entry));
  }
  EXPECT_EQ(std::memcmp(bytes.data() + 80 + 64 * r, image.pcode.data(), image.pcode.size()), 0);
  uint32_t crc = Crc32Update(0xFFFFFFFFu, bytes.data() + 16, bytes.size() - 16) ^ 0xFFFFFFFFu;
  // memcmp sees crc in the host's byte order, so matching the stored value, low byte first, takes
  // a little-endian host.
  EXPECT_EQ(std::memcmp(bytes.data() + 12, &crc, 4), 0);
}

TEST(Image, DecodeGivesBackWhatWasEncoded) {
  ModuleImage image = Probe();
  std::vector<uint8_t> bytes = EncodeImage(image);
  ModuleImage out;
  std::string error;
  ASSERT_TRUE(DecodeImage(bytes.data(), bytes.size(), out, error)) << error;
  EXPECT_EQ(out.name, image.name);
  ASSERT_EQ(out.records.size(), image.records.size());
  for (size_t k = 0; k < out.records.size(); ++k) {
    EXPECT_EQ(out.records[k].name, image.records[k].name);
    EXPECT_EQ(out.records[k].scope, image.records[k].scope);
    EXPECT_EQ(out.records[k].entry, image.records[k].entry);
  }
  EXPECT_EQ(out.pcode, image.pcode);
}

TEST(Image, EveryTruncationIsRefused) {
  std::vector<uint8_t> bytes = EncodeImage(Probe());
  // Each shorter length, from 0 up, must fail for its size and not for its checksum, so the
  // decoder has to compare lengths first. The same goes for the one byte too many added below.
  for (size_t n = 0; n < bytes.size(); ++n) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(n));
    EXPECT_EQ(DecodeError(cut), "truncated image") << "length " << n;
  }
  bytes.push_back(0);
  EXPECT_EQ(DecodeError(bytes), "image has 1 bytes after its pcode");
}

TEST(Image, EverySingleBitFlipIsRefused) {
  const std::vector<uint8_t> bytes = EncodeImage(Probe());
  for (size_t i = 0; i < bytes.size(); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      std::vector<uint8_t> bad = bytes;
      bad[i] ^= static_cast<uint8_t>(1 << bit);
      std::string error = DecodeError(bad);
      // Bytes from 16 on are under the checksum, and a CRC-32 catches any single flipped bit, so
      // no check of names or pcode may answer before it. A flip in the first 16 can hit the magic,
      // the version, a count or the stored checksum itself, so the test asks only for a refusal
      // there.
      if (i >= 16) {
        EXPECT_EQ(error, "bad checksum") << "byte " << i << " bit " << bit;
      } else {
        EXPECT_NE(error, "accepted") << "byte " << i << " bit " << bit;
      }
    }
  }
}

struct HeaderCase {
  const char* id;
  size_t at;  // byte to patch
  std::vector<uint8_t> patch;
  const char* error;
};

TEST(Image, InconsistentHeadersAreRefused) {
  const size_t rec2 = 80 + 64;  // record 2 (QOUT)
  // Record 2 is QOUT, and 64 bytes further on is SIDE. Renaming SIDE to MAIN gives two records
  // with code under one name, which is refused; renaming QOUT to SIDE is accepted because QOUT has
  // entry 0 and defines nothing. A patch of a single 0 leaves the rest of the old name behind it,
  // so an empty name has to be reported before bad padding.
  const HeaderCase cases[] = {
      {"magic", 0, {'X', 'R', 'T', 'N'}, "not a module image"},
      {"version", 4, {2, 0}, "image version 2 is not supported"},
      {"no records", 6, {0, 0}, "image has no symbol records"},
      {"module name unterminated", 16, std::vector<uint8_t>(64, 'A'), "module: name is not NUL-terminated"},
      {"module name empty", 16, {0}, "module: name is empty"},
      {"record name empty", rec2, {0}, "record 2: name is empty"},
      {"record name unterminated", rec2, std::vector<uint8_t>(59, 'Q'), "record 2: name is not NUL-terminated"},
      {"record name lower case", rec2, {'q'}, "record 2: name is not upper case"},
      {"record name padding", rec2 + 10, {'X'}, "record 2: name padding is not zero"},
      {"record name with a blank", rec2, {'Q', ' ', 'T'}, "record 2: name holds byte 0x20"},
      {"record name with 0xFF", rec2 + 3, {0xFF}, "record 2: name holds byte 0xFF"},
      {"record name with a dot", rec2, {'Q', '.'}, "record 2: name holds byte 0x2E"},
      {"record name with a leading digit", rec2, {'9'}, "record 2: name starts with a digit"},
      {"record defined twice", rec2 + 64, {'M', 'A', 'I', 'N'}, "record 3: MAIN is already defined by record 1"},
      {"name used twice, defined once", rec2, {'S', 'I', 'D', 'E'}, "accepted"},
      {"scope", rec2 + 59, {3}, "record 2: scope 3 is not valid"},
      {"entry", rec2 + 60, {0xFF, 0xFF, 0, 0}, "record 2: entry 65535 is past the pcode"},
  };
  const std::vector<uint8_t> bytes = EncodeImage(Probe());
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.id);
    std::vector<uint8_t> bad = bytes;
    std::copy(c.patch.begin(), c.patch.end(), bad.begin() + static_cast<ptrdiff_t>(c.at));
    // Without a fresh checksum, a patch from byte 16 on would end in "bad checksum" and never
    // reach the check it is about.
    Reseal(bad);
    EXPECT_EQ(DecodeError(bad), c.error);
  }
}

struct PcodeCase {
  const char* id;
  std::vector<uint32_t> entries;  // of records P1, P2, ...; 0 = none
  std::vector<uint8_t> pcode;
  const char* error;  // "accepted" for a valid one
};

TEST(Image, BadPcodeIsRefused) {
  // Entries count from 1, the offsets in the messages from 0. With entries 1 and 5 the first
  // procedure spans offsets 0 to 3; its jump ends at 3 and adds 2, landing at 5 in the next one. A
  // jump of 0 as the last instruction is refused too: its target 3 is the end of the extent, where
  // no instruction starts. Bytes that are no opcode are accepted, and pcode that no record enters
  // is not checked, so the cut operand in 2A 01 passes.
  const PcodeCase cases[] = {
      {"symbol 0", {1}, {0x2A, 0, 0, 0x12, 0x00, 0x00, 0x60},
       "pcode offset 3: symbol operand names no record"},
      {"symbol past the records", {1, 0}, {0x12, 0x03, 0x00, 0x60},
       "pcode offset 0: symbol operand names no record"},
      {"symbol pointer past the records", {1}, {0x54, 0x02, 0, 0, 0, 0x60},
       "pcode offset 0: symbol operand names no record"},
      {"jump into the next procedure", {1, 5}, {0x1E, 0x02, 0x00, 0x60, 0x60, 0x60},
       "pcode offset 0: jump leaves the procedure"},
      {"jump before the procedure", {0, 2}, {0x60, 0x1E, 0xFC, 0xFF, 0x60},
       "pcode offset 1: jump leaves the procedure"},
      {"jump into an operand", {1}, {0x1E, 0x01, 0x00, 0x2A, 0x00, 0x00, 0x60},
       "pcode offset 0: jump lands inside an instruction"},
      {"recover address past the end", {1}, {0x19, 0x02, 0x00, 0x60},
       "pcode offset 0: recover address leaves the procedure"},
      {"recover address into an operand", {1}, {0x19, 0x01, 0x00, 0x2A, 0x00, 0x00},
       "pcode offset 0: recover address lands inside an instruction"},
      {"string without its NUL", {1}, {0x01, 0x02, 'A', 'B', 'C', 0x60},
       "pcode offset 0: string literal lacks its NUL"},
      {"string past the end", {1}, {0x60, 0x01, 0x05, 'A', 0},
       "pcode offset 1: string literal runs past its extent"},
      {"operand cut by the next procedure", {1, 3}, {0x60, 0x2A, 0x00, 0x60},
       "pcode offset 1: operand runs past the end of the procedure"},
      {"double cut at the end", {1}, {0x05, 10, 2, 0, 0, 0, 0, 0, 0, 0},
       "pcode offset 0: operand runs past the end of the procedure"},
      {"block past the end", {1}, {0x23, 0x10, 0x00, 0x5F, 0x60},
       "pcode offset 0: block runs past its extent"},
      {"block past the next procedure", {1, 6}, {0x23, 0x03, 0x00, 0x5F, 0x60, 0x60, 0x60},
       "pcode offset 0: block runs past its extent"},
      {"jump out of a block", {1}, {0x23, 0x04, 0x00, 0x1E, 0x02, 0x00, 0x5F, 0x60},
       "pcode offset 3: jump leaves the block"},
      {"jump into a block", {1}, {0x1E, 0x01, 0x00, 0x23, 0x01, 0x00, 0x5F, 0x60},
       "pcode offset 0: jump lands inside an instruction"},
      {"operand past a block's end", {1}, {0x23, 0x02, 0x00, 0x2A, 0x00, 0x60, 0x60},
       "pcode offset 3: operand runs past the end of the block"},
      {"bad symbol in a nested block", {1},
       {0x23, 0x07, 0x00, 0x23, 0x04, 0x00, 0x12, 0x09, 0x00, 0x5F, 0x60},
       "pcode offset 6: symbol operand names no record"},
      {"jump to the end of the procedure", {1}, {0x1E, 0x00, 0x00},
       "procedure P1, pcode offset 0: jump target is not an instruction of its extent"},
      {"jump to the end of a block", {1}, {0x23, 0x03, 0x00, 0x1E, 0x00, 0x00, 0x60},
       "procedure P1, pcode offset 3: jump target is not an instruction of its extent"},
      {"invalid opcodes", {1}, {0x04, 0xD0, 0xFF, 0x60}, "accepted"},
      {"no procedures", {0}, {0x2A, 0x01}, "accepted"},
      {"empty pcode", {0}, {}, "accepted"},
  };
  for (const PcodeCase& c : cases) {
    SCOPED_TRACE(c.id);
    ModuleImage image;
    image.name = "BAD";
    for (size_t k = 0; k < c.entries.size(); ++k) {
      image.records.push_back({Cat("P", std::to_string(k + 1)), 0, c.entries[k]});
    }
    image.pcode = c.pcode;
    // EncodeImage writes the bad pcode as it is, under a checksum that matches, so the answer
    // comes from the pcode checks.
    EXPECT_EQ(DecodeError(EncodeImage(image)), c.error);
  }
}

struct FlowCase {
  const char* id;
  const char* source;  // one module; its first procedure is the one refused
  const char* error;   // the refusal after "procedure NAME, pcode offset N: "
};

// Code whose checksum is right but which would leave its frame, hang or run
// into the next procedure is refused before anything runs.
TEST(Image, UnsafePcodeIsRefusedBeforeItRuns) {
  // DO, SEND and EVALBLOCK take 2 Items besides their arguments: evalblock 5 needs 7, and do 1
  // needs 3 but finds the 2 that pushsym and pushone left. Where paths meet, the lowest depth
  // counts: the pop at l is reached with the Item of pushone on one path and with none through
  // jumpfalse, so the stack is taken to hold 0.
  const FlowCase cases[] = {
      {"evalblock without a block", "proc P\n evalblock 5\n endproc\nend\n",
       "EVALBLOCK takes 7 Items, the stack holds 0 above the frame"},
      {"send without callee and self", "proc P\n send 0\n endproc\nend\n",
       "SEND takes 2 Items, the stack holds 0 above the frame"},
      {"call without its self slot", "proc P\n pushsym QOUT\n pushone\n do 1\n endproc\nend\n",
       "DO takes 3 Items, the stack holds 2 above the frame"},
      {"private with one Item", "proc P\n pushsym X\n private 3\n endproc\nend\n",
       "PRIVATE takes 3 Items, the stack holds 1 above the frame"},
      {"pop below the frame on one path",
       "proc P\n pushtrue\n jumpfalse l\n pushone\n l: pop\n endproc\nend\n",
       "POP takes 1 Items, the stack holds 0 above the frame"},
      {"static without statics", "proc P\n pushstatic 5\n pop\n endproc\nend\n",
       "static 5 is outside the module's statics"},
      {"poplocal outside the frame", "proc P\n frame 1 1\n pushone\n poplocal 65535\n endproc\nend\n",
       "local 65535 is outside the frame"},
      {"pushlocal without a frame", "proc P\n pushlocal 1\n pop\n endproc\nend\n",
       "local 1 is outside the frame"},
      {"pushouter past the home frame",
       "proc P\n frame 0 1\n block\n pushouter 500\n endblock\n end\n pop\n endproc\nend\n",
       "outer local 500 is outside the home frame"},
      {"pushouter outside a block", "proc P\n frame 0 1\n pushouter 1\n pop\n endproc\nend\n",
       "outer local outside a block"},
      {"procedure without its end", "proc P\n pushone\n pop\nend\nproc Q\n endproc\nend\n",
       "procedure runs past its end without ENDPROC"},
      {"block without its end", "proc P\n block\n pushone\n end\n pop\n endproc\nend\n",
       "block runs past its end without ENDBLOCK"},
      {"block ended by endproc", "proc P\n block\n pushone\n endproc\n end\n pop\n endproc\nend\n",
       "block ends with ENDPROC"},
      {"frame with Items below it", "proc P\n pushone\n frame 0 1\n endproc\nend\n",
       "FRAME with Items on the stack"},
      {"two frames", "proc P\n frame 0 1\n frame 0 1\n endproc\nend\n", "more than one FRAME"},
      {"loop that sheds an Item each turn", "proc P\n l: pop\n jump l\nend\n",
       "POP takes 1 Items, the stack holds 0 above the frame"},
  };
  for (const FlowCase& c : cases) {
    SCOPED_TRACE(c.id);
    ModuleImage image;
    std::vector<xasm::AsmError> errors;
    // The assembler does not look at stack depth or frames, so these sources assemble and the
    // refusal is left to the decoder.
    ASSERT_TRUE(xasm::Assemble(c.source, image, errors));
    std::string error = DecodeError(EncodeImage(image));
    // rfind with position 0 can match only at the start, so this checks the prefix. The text after
    // the first colon and blank is then compared whole; the offset number is not pinned.
    EXPECT_EQ(error.rfind("procedure P, pcode offset ", 0), 0u) << error;
    EXPECT_EQ(error.substr(error.find(": ") + 2), c.error);
  }
}

// What compiled code does legitimately passes: paths that meet with
// different depths (a value left behind before a jump), locals after a FRAME
// that follows other code, statics reserved and selected, blocks reaching
// their home's locals.
TEST(Image, SoundPcodeIsAccepted) {
  // In the first source the jump reaches the label with 1 Item and the fall-through with 0, and
  // endproc takes either. In the second, do 1 uses up its three Items, two of them from pushfunc,
  // so the stack is empty again when frame comes. FRAME's two operands add up: after frame 1 1 the
  // block may reach outer local 2, while its own frame gives it a local 1.
  const char* sources[] = {
      "proc P\n pushone\n pushtrue\n jumpfalse l\n pop\n l: endproc\nend\n",
      "proc P\n pushfunc QOUT\n pushpcount\n do 1\n frame 2 0\n pushlocal 2\n pop\n endproc\nend\n",
      "proc STATICS$ init\n pushushort 2\n makestatics P\n endproc\nend\n"
      "proc P\n selstatics P\n pushstatic 2\n popstatic 1\n endproc\nend\n",
      "proc P\n frame 1 1\n block\n frame 1 0\n pushlocal 1\n popouter 2\n pushouter 1\n endblock\n end\n"
      " detachlocals\n pop\n endproc\nend\n",
  };
  for (const char* source : sources) {
    SCOPED_TRACE(source);
    ModuleImage image;
    std::vector<xasm::AsmError> errors;
    ASSERT_TRUE(xasm::Assemble(source, image, errors));
    EXPECT_EQ(DecodeError(EncodeImage(image)), "accepted");
  }
}

TEST(Image, DeeplyNestedBlocksAreVerifiedWithoutRecursion) {
  std::vector<uint8_t> body = {0x1E, 0x00, 0x00, 0x5F};  // jump to the next byte, endblock
  size_t levels = 0;
  // Each turn adds a three-byte head and an endblock, so the 4 bytes grow to 65532 in 16382
  // levels. Only heads come before the innermost body, which therefore starts at 3 * levels.
  for (; body.size() + 4 <= 65535; ++levels) {
    std::vector<uint8_t> outer = {0x23, static_cast<uint8_t>(body.size() + 1),
                                  static_cast<uint8_t>((body.size() + 1) >> 8)};
    outer.insert(outer.end(), body.begin(), body.end());
    outer.push_back(0x5F);
    body = std::move(outer);
  }
  ModuleImage image;
  image.name = "DEEP";
  image.records = {{"DEEP", 0, 1}};
  image.pcode = body;
  image.pcode.push_back(0x60);
  EXPECT_EQ(DecodeError(EncodeImage(image)), "accepted");
  // With displacement 0 the jump reached the endblock, 3 bytes after its own start. A displacement
  // of 3 takes it to 6 bytes after its start, beyond the 4 bytes of that body.
  image.pcode[3 * levels + 1] = 3;  // the innermost jump now leaves its block
  EXPECT_EQ(DecodeError(EncodeImage(image)),
            Cat("pcode offset ", std::to_string(3 * levels), ": jump leaves the block"));
}

// Random damage behind a valid checksum: refused or accepted, never a read
// outside the buffer (the sanitizer build checks that).
TEST(Image, RandomDamageNeverCrashes) {
  const std::vector<uint8_t> bytes = EncodeImage(Probe());
  // The fixed seed makes a failing round repeat on the next run.
  std::mt19937 rng(777);
  for (int round = 0; round < 20000; ++round) {
    std::vector<uint8_t> bad = bytes;
    int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      // Starting at 80 spares the header, so the record count and the pcode size stay true and the
      // damage reaches the checks on records and code.
      size_t at = 80 + rng() % (bad.size() - 80);
      // About half of the edits write a value from 0 to 3, the range of small operands; the others
      // write any byte.
      bad[at] = static_cast<uint8_t>(rng() % 2 ? rng() : rng() % 4);
    }
    Reseal(bad);
    ModuleImage out;
    std::string error;
    if (DecodeImage(bad.data(), bad.size(), out, error)) {
      // The sizes in the header were not touched, so an accepted image must have as its pcode
      // exactly the bytes left after the header and the records.
      EXPECT_EQ(out.pcode.size(), bytes.size() - 80 - 64 * out.records.size());
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
}

}  // namespace
}  // namespace xrt
