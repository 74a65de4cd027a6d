// The system modules' start-up and the silent cases of the default error
// handler, in-process.
#include "core/opcodes.h"
#include "error/error.h"
#include "machine.h"
#include "modules/system_modules.h"
#include "platform/notice.h"
#include "core/memvar.h"

namespace xrt::test {
namespace {

class DefaultHandler : public ::testing::Test {
 protected:
  void SetUp() override {
    Program program;
    ModuleImage main;
    main.name = "MAIN";
    main.records.push_back(ImageRecord{"MAIN", 0, 1});
    main.pcode = {OP_ENDPROC};
    program.modules.push_back(main);
    ASSERT_TRUE(AppendSystemModules(program.modules));
    program.folder = TestFolder();
    platform::SetNoticeSink(platform::NoticeSink::Capture);
    ASSERT_TRUE(StartMachineForTest(program));
    RunApplication();  // the INIT procedures, then the empty MAIN
  }
  void TearDown() override {
    StopMachineForTest();
    platform::SetNoticeSink(platform::NoticeSink::Console);
  }
  bool NetErr() {
    PushSymbol(FindSymbol("NETERR"));
    PushNil();
    EXPECT_EQ(CallWithArgs(0), 0);
    return ReturnSlot().type == TY_LOGICAL && ReturnSlot().v.i;
  }
};

TEST_F(DefaultHandler, StartUpDeclaresGetlistAndInstallsTheBlock) {
  DynSymbol* getlist = FindSymbol("GETLIST");
  ASSERT_NE(getlist, nullptr);
  ASSERT_NE(getlist->memvar, 0);
  Item* value = MemvarSlot(getlist->memvar);
  ASSERT_EQ(value->type, TY_ARRAY);
  EXPECT_EQ(value->Record()->count, 0u);
  ASSERT_NE(errors.errorBlock, nullptr);
  EXPECT_EQ(errors.errorBlock->type, TY_BLOCK);
}

// Open errors with osCode 32 and append-lock failures that offer a default
// set NETERR and take it; a lock failure is retried by the wrapper.
TEST_F(DefaultHandler, NetworkCasesAreSettledSilently) {
  struct Case {
    const char* id;
    uint16_t genCode, osCode, flags, status;
    bool netErr;
  } cases[] = {
      {"open, sharing violation", 21, 32, EF_DEFAULT, 0, true},
      {"append lock", 40, 0, EF_DEFAULT, 0, true},
      {"lock failure retried", 41, 33, EF_RETRY | EF_DEFAULT, 1, false},
  };
  for (const Case& c : cases) {
    PushSymbol(FindSymbol("NETERR"));
    PushNil();
    PushLogical(0);
    ASSERT_EQ(CallWithArgs(1), 0);
    ErrorInfo info;
    info.genCode = c.genCode;
    info.osCode = c.osCode;
    info.flags = c.flags;
    info.subSystem = "DBFNTX";
    Item* before = stack.top;
    EXPECT_EQ(RaiseForAction(info), c.status) << c.id;
    EXPECT_EQ(stack.top, before) << c.id;
    EXPECT_EQ(NetErr(), c.netErr) << c.id;
  }
  EXPECT_TRUE(platform::CapturedNotices().empty());
}

// The built-in modules are decoded without the flow analysis at start-up;
// here every one of them passes it.
TEST(SystemModules, EveryBuiltInModulePassesTheFullVerification) { EXPECT_EQ(VerifySystemModules(), ""); }

}  // namespace
}  // namespace xrt::test
