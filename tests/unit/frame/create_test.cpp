// Engine creation and destruction through the stand-in host: the call
// sequence, what lands in the control block, and the clean-up of every
// failing step.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>

#include "frame/privateblock.h"
#include "frame/statusnames.h"
#include "tests/unit/frame/fixture.h"

namespace {
using Creation = HostTest;
using standin::MsgArg;

// Reads one pointer-sized word at a byte offset. Copying the bytes avoids reading the block
// through a pointer of another type; the caller must keep the offset at least one word before the
// end of the block.
void* wordAt(const EngineControlBlock* ecb, int32_t offset) {
  void* value;
  std::memcpy(&value, reinterpret_cast<const uint8_t*>(ecb) + offset, sizeof value);
  return value;
}

TEST_F(Creation, LoadsBothModulesThenMakesTheEngine) {
  ASSERT_EQ(create(), 0);
  // The comparison covers the whole log, so an added, missing or reordered host call fails it.
  // Both modules have to be loaded before the pool is created, and the support module's entry runs
  // on the new control block before initialisation.
  EXPECT_EQ(callsSince(0), (std::vector<std::string>{"coreLoadModule ZAVXDBI", "coreModuleEntry ZAVXDBI",
                                                     "coreLoadModule ZAVIMPLA", "coreBindGroup 547 11 ZAVIMPLA",
                                                     "corePoolCreate 28192 8048 2", "moduleEntry 32",
                                                     "encTranscoder 1 20", "encTranscoder 1 25", "fwInitSizes 26352 3",
                                                     "svcFormatLookup YYMMDD F", "fwPostInit",
                                                     "coreGetEnv ZAV_IMPALA_ENABLE_INTERRUPT"}));
  const auto allocations = standin::allocations();
  // The two entries read below must exist, so the test stops here if they do not.
  ASSERT_GE(allocations.size(), 2u);
  EXPECT_EQ(allocations[0].size, 88);
  EXPECT_EQ(allocations[0].flags, 0);
  EXPECT_EQ(allocations[1].size, 6376);
  EXPECT_EQ(allocations[1].flags, 0);

  EngineControlBlock* ecb = record.ecb;
  EXPECT_EQ(status, 0);
  // The handle given to the host points 48 bytes into the control block and not at its start.
  EXPECT_EQ(record.handle, reinterpret_cast<uint8_t*>(ecb) + 48);
  EXPECT_EQ(record.capabilities, ecb->capabilities);
  // The control block records the very pool it was allocated from. Destroying that pool therefore
  // frees the block too.
  EXPECT_EQ(standin::poolId(ecb->pool), allocations[1].pool);
  EXPECT_EQ(ecb->capabilities->field52, 32);
  EXPECT_EQ(ecb->capabilities->flags72 & 0x20, 0x20);
  EXPECT_EQ(ecb->createdFlags & kCreationComplete, kCreationComplete);
  EXPECT_EQ(ecb->creationFlags & kCreatedWithoutCli, 0u);
  EXPECT_NE(ecb->supportModule, nullptr);
  ASSERT_NE(ecb->privateBlock, nullptr);
  EXPECT_NE(ecb->privateBlock->cliModule, nullptr);
  EXPECT_TRUE(standin::groupUsed(0));

  const size_t before = standin::calls().size();
  // The block must not be read after this call, because its pool is gone. The support module is
  // unloaded last, since its termination routine still runs after the call-level interface has
  // been unloaded.
  EXPECT_EQ(ecb->ipdestroy(ecb), 0);
  // ipterm unloads the call-level interface before the support module terminates.
  EXPECT_EQ(callsSince(before), (std::vector<std::string>{"coreUnloadModule ZAVIMPLA", "fwTerminate",
                                                          "svcPoolDestroy pool #1", "coreUnloadModule ZAVXDBI"}));
}

TEST_F(Creation, WithoutTheCallLevelInterface) {
  // A status word of -1 on entry asks for an engine without the interface. The word is also the
  // output, so it reads 0 afterwards.
  ASSERT_EQ(create(-1), 0);
  EXPECT_EQ(status, 0);
  // Without the interface there is no post-initialisation step.
  EXPECT_EQ(callsSince(0), (std::vector<std::string>{"coreLoadModule ZAVXDBI", "coreModuleEntry ZAVXDBI",
                                                     "corePoolCreate 28192 8048 2", "moduleEntry 32",
                                                     "encTranscoder 1 20", "encTranscoder 1 25", "fwInitSizes 26352 3",
                                                     "svcFormatLookup YYMMDD F"}));
  EngineControlBlock* ecb = record.ecb;
  EXPECT_EQ(ecb->creationFlags & kCreatedWithoutCli, kCreatedWithoutCli);
  ASSERT_NE(ecb->privateBlock, nullptr);
  EXPECT_EQ(ecb->privateBlock->cliModule, nullptr);
  EXPECT_EQ(standin::loadedModules(), std::vector<std::string>{"ZAVXDBI"});
  const size_t before = standin::calls().size();
  EXPECT_EQ(ecb->ipdestroy(ecb), 0);
  // With no interface module loaded, its unload call is absent and the rest of the sequence is
  // unchanged.
  EXPECT_EQ(callsSince(before),
            (std::vector<std::string>{"fwTerminate", "svcPoolDestroy pool #1", "coreUnloadModule ZAVXDBI"}));
}

// The 83 stores, from the engine's published table.
struct Store {
  // A byte offset into EngineControlBlock, given as a plain number so that the table also checks
  // where the members lie.
  int32_t offset;
  void* routine;
};
template <typename Fn>
void* address(Fn* fn) {
  // Turning a function pointer into an object pointer is not guaranteed by the C++ standard but
  // works on POSIX systems, where dlsym depends on it.
  return reinterpret_cast<void*>(fn);
}
// Several slots share a routine, such as ipnoop, ipnocnv and ipfmnone, so only the offset
// identifies a row. The table serves twice: its slots must hold these routines, and slots it does
// not list must keep what the support module put there. A new store in the engine therefore needs
// a row here.
const Store kStores[] = {
    {64, address(ipdestroy)},     {168, address(ipconinf)},     {2888, address(ipdathook)},
    {2896, address(iptimhook)},   {2904, address(ipdtmhook)},   {2912, address(ipcolref)},
    {2920, address(ipcoltyp)},    {2928, address(iptrimc)},     {2944, address(ipnohdl)},
    {2952, address(ipnocnv)},     {2960, address(ipnocnv)},     {2968, address(ipintvhook)},
    {4136, address(iplbpar)},     {4144, address(ipdspar)},     {4152, address(ipinit)},
    {4160, address(ipterm)},      {4168, address(ipconnect)},   {4176, address(ipdisconnect)},
    {4192, address(ipnoop)},      {4200, address(ipexec)},      {4224, address(ipdesc)},
    {4232, address(ipgbuf)},      {4240, address(ipgeti)},      {4248, address(ipget)},
    {4256, address(ipgett)},      {4264, address(ipfbuf)},      {4304, address(ipdsname)},
    {4312, address(ipoload)},     {4320, address(ipins)},       {4328, address(ipupd)},
    {4336, address(ipdel)},       {4344, address(ipforc)},      {4352, address(ipgcnam)},
    {4360, address(ipodesc)},     {4368, address(ipdxset)},     {4376, address(ipdesctq)},
    {4384, address(ipopen)},      {4392, address(ipclose)},     {4400, address(ipqidx)},
    {4408, address(ipfmidx)},     {4416, address(iptblname)},   {4424, address(ipqmem)},
    {4432, address(ipfwdctlsql)}, {4440, address(ipfwdsql)},    {4448, address(ipptprep)},
    {4456, address(ipnoop)},      {4464, address(ipdesct)},     {4488, address(iplibinf)},
    {4496, address(iplibfre)},    {4504, address(ipdelm)},      {4512, address(ipnoop)},
    {4520, address(ipdescr)},     {4528, address(ipcolfmt)},    {4568, address(ipcollst)},
    {4576, address(ipnoupd)},     {4600, address(iplbdflt)},    {4608, address(ipdsdflt)},
    {4616, address(ipalcol)},     {4624, address(ipprep)},      {4640, address(ipnoop)},
    {4648, address(ipnoop)},      {4672, address(ipfcnam)},     {4680, address(ipfmdat)},
    {4688, address(ipfmtim)},     {4696, address(ipfmdtm)},     {4712, address(ipconnmatch)},
    {4720, address(ipclnam)},     {4728, address(ipdjqtb)},     {4736, address(ipnoop)},
    {4744, address(ipnoop)},      {4752, address(ipexist)},     {4760, address(ipfwdsqlend)},
    {4768, address(ipfwdctlend)}, {4776, address(ipipfnc)},     {4816, address(ipyoeinf)},
    {4824, address(ipgtkey)},     {4840, address(ipbufsize)},   {4864, address(iprnmm)},
    {4880, address(ipcrtop)},     {4888, address(ipfmnone)},    {4896, address(ipfmnone)},
    {4904, address(ipfmint)},     {4952, address(ipoptvec)},
};

TEST_F(Creation, StoresTheVectorAndLeavesEverySupportSlotAlone) {
  // The support module is opened directly from this folder, so the test cannot run unless the
  // variable is set.
  const char* moduleDir = std::getenv("TARNWICK_MODULE_DIR");
  ASSERT_NE(moduleDir, nullptr) << "TARNWICK_MODULE_DIR names the module folder";
  ASSERT_EQ(create(-1), 0);
  EngineControlBlock* ecb = record.ecb;

  // What the support module's entry alone writes into a fresh block.
  const std::string path = std::string(moduleDir) + "/libZAVXDBI.so";
  // Loading a library that is already in the process gives the same image again. The comparisons
  // below rely on that, since addresses from two separate copies would differ.
  void* dl = dlopen(path.c_str(), RTLD_NOW);
  ASSERT_NE(dl, nullptr);
  // The exported symbol is not the entry itself. It is a function that returns the entry's
  // address, so it is looked up, called, and its result converted.
  auto entry = reinterpret_cast<ModuleEntryFn*>(reinterpret_cast<void* (*)()>(dlsym(dl, "zav_module_entry"))());
  auto fresh = std::make_unique<EngineControlBlock>();
  // The 32 is the argument the engine passes as well, as the logged "moduleEntry 32" shows, so
  // both blocks are filled on the same terms.
  ASSERT_EQ(entry(fresh.get(), 32), 0);

  std::set<int32_t> stored;
  for (const Store& s : kStores) {
    EXPECT_EQ(wordAt(ecb, s.offset), s.routine) << "offset " << s.offset;
    stored.insert(s.offset);
  }
  // Walks the 8-byte slots from first to last, both included, and skips those the engine stored
  // into. The others must equal the block that only the support module has filled.
  auto untouched = [&](int32_t first, int32_t last) {
    for (int32_t offset = first; offset <= last; offset += 8)
      if (stored.count(offset) == 0) {
        EXPECT_EQ(wordAt(ecb, offset), wordAt(fresh.get(), offset)) << "offset " << offset;
      }
  };
  // None of the table's offsets falls in this range, so each slot in it is compared. In the next
  // range the table covers all slots but 2936.
  untouched(1648, 2264);
  untouched(2888, 2968);
  untouched(4136, 4976);
  EXPECT_EQ(std::memcmp(&ecb->digits, &fresh->digits, sizeof ecb->digits), 0);
  // The tokens span several neighbouring members, so the size is taken as the distance from
  // selectText to the member that follows the last of them.
  constexpr size_t kTokens = offsetof(EngineControlBlock, reserved4016) - offsetof(EngineControlBlock, selectText);
  EXPECT_EQ(std::memcmp(ecb->selectText, fresh->selectText, kTokens), 0) << "SQL tokens";
  dlclose(dl);
  ecb->ipdestroy(ecb);
}

// Each step of creation failing in turn.
struct FailingStep {
  const char* name;
  std::function<void()> inject;
  // Checked against both the return value and the status word, which have to agree.
  StatusCode expected;
  std::vector<MsgArg> msgArgs;           // empty: no message arguments
  // Stays 0 while the pool does not exist yet and is 1 for a failure in any step after its
  // creation.
  int poolDestroys;
  std::vector<std::string> unloads;
};

// The length is given explicitly so that the string keeps its terminating NUL, which the message
// arguments count: IMPALA has six letters and length 7.
const MsgArg kImpala{std::string("IMPALA\0", 7), 7};
const MsgArg kXdbi{std::string("ZAVXDBI\0", 8), 8};
const MsgArg kImpla{std::string("ZAVIMPLA\0", 9), 9};
const std::string kUnloadXdbi = "coreUnloadModule ZAVXDBI";
const std::string kUnloadImpla = "coreUnloadModule ZAVIMPLA";
constexpr StatusCode kHostOutOfMemory = static_cast<StatusCode>(0x80000803);
// This differs from the host's out-of-memory code, so a match shows that the failing step's own
// status is passed on and not replaced by a general one.
constexpr StatusCode kEntryFailure = static_cast<StatusCode>(0x80123456);


class FailingCreation : public HostTest, public ::testing::WithParamInterface<FailingStep> {};

// Creation has to undo just the steps that succeeded and hand nothing back to the caller: the
// handle, the capabilities and the block pointer must all be null.
TEST_P(FailingCreation, LeavesNothingBehind) {
  const FailingStep& step = GetParam();
  step.inject();
  EXPECT_EQ(create(), step.expected);
  EXPECT_EQ(status, step.expected);
  EXPECT_EQ(record.handle, nullptr);
  EXPECT_EQ(record.capabilities, nullptr);
  EXPECT_EQ(record.ecb, nullptr);
  EXPECT_EQ(callsSince(0, "svcPoolDestroy").size(), static_cast<size_t>(step.poolDestroys));
  // The order counts here. A failed creation unloads the support module first and the interface
  // module second, the reverse of what ipdestroy does.
  EXPECT_EQ(callsSince(0, "coreUnloadModule"), step.unloads);
  if (step.msgArgs.empty()) {
    EXPECT_EQ(callsSince(0, "coreMsgArgs"), std::vector<std::string>{});
  } else {
    // Load failures set exactly two message arguments, the engine's name and the module that could
    // not be used.
    EXPECT_EQ(callsSince(0, "coreMsgArgs"), std::vector<std::string>{"coreMsgArgs 2"});
    EXPECT_EQ(standin::lastMsgArgs(), step.msgArgs);
  }
}

// The cases follow the order of creation, so the expected clean-up grows down the list. A module
// that failed to load is not unloaded, but one whose entry or group is missing is. Allocations 1,
// 2 and 3 are the capability block, the control block and the first one made during
// initialisation.
INSTANTIATE_TEST_SUITE_P(
    EachStep, FailingCreation,
    ::testing::Values(
        FailingStep{"SupportModuleMissing", [] { standin::failCall("coreLoadModule ZAVXDBI", standin::kFailed); },
                    IMP_INTERFACE_LOAD, {kImpala, kXdbi}, 0, {}},
        FailingStep{"SupportEntryMissing", [] { standin::failCall("coreModuleEntry ZAVXDBI", standin::kFailed); },
                    IMP_INTERFACE_LOAD, {kImpala, kXdbi}, 0, {kUnloadXdbi}},
        FailingStep{"CliModuleMissing", [] { standin::failCall("coreLoadModule ZAVIMPLA", standin::kFailed); },
                    IMP_INTERFACE_LOAD, {kImpala, kImpla}, 0, {kUnloadXdbi}},
        FailingStep{"GroupNotBindable", [] { standin::failCall("coreBindGroup 547 11 ZAVIMPLA", standin::kFailed); },
                    IMP_INTERFACE_LOAD, {kImpala, kImpla}, 0, {kUnloadXdbi, kUnloadImpla}},
        FailingStep{"PoolCreation", [] { standin::failCall("corePoolCreate 28192 8048 2", kHostOutOfMemory); },
                    kHostOutOfMemory, {}, 0, {kUnloadXdbi, kUnloadImpla}},
        FailingStep{"CapabilityBlock", [] { standin::failAllocation(1); }, kNoMemory, {}, 1,
                    {kUnloadXdbi, kUnloadImpla}},
        FailingStep{"ControlBlock", [] { standin::failAllocation(2); }, kNoMemory, {}, 1, {kUnloadXdbi, kUnloadImpla}},
        FailingStep{"SupportEntry", [] { standin::failCall("moduleEntry 32", kEntryFailure); }, kEntryFailure, {}, 1,
                    {kUnloadXdbi, kUnloadImpla}},
        FailingStep{"Initialisation", [] { standin::failAllocation(3); }, kNoMemory, {}, 1,
                    {kUnloadXdbi, kUnloadImpla}},
        // After its transcoders exist; TearDown sees any left alive.
        FailingStep{"InitialisationLate", [] { standin::failCall("fwPostInit", kEntryFailure); }, kEntryFailure, {},
                    1, {kUnloadXdbi, kUnloadImpla}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Creation, ANullStatusWordCountsAsAnOrdinaryCreation) {
  CreationRecord r{};
  // The null pointer means there is no word to ask for an engine without the interface and none to
  // store the result in. The second module being loaded shows which kind was made.
  ASSERT_EQ(ipcreate(nullptr, &r), 0);
  EXPECT_EQ(standin::loadedModules(), (std::vector<std::string>{"ZAVXDBI", "ZAVIMPLA"}));
  // This engine hangs on a local record and not on the fixture's, so the test destroys it itself.
  r.ecb->ipdestroy(r.ecb);
}

// ipdestroy runs whatever slot 4160 holds, and only with an EnginePrivateBlock.
int g_termCalls = 0;
// Counts the call and then does the real work, so replacing the slot does not change what
// destruction releases.
StatusCode countingTerm(EngineControlBlock* ecb) {
  ++g_termCalls;
  return ipterm(ecb);
}

struct DestroyCase {
  const char* name;
  // False means that ipterm has already run and cleared the block pointer before ipdestroy is
  // called.
  bool privateBlock;
  StatusCode terminateResult;
  // Counts only calls made through the replaced slot. The direct call that prepares some cases
  // does not go through it.
  int termCalls;
};

class Destruction : public HostTest, public ::testing::WithParamInterface<DestroyCase> {};

TEST_P(Destruction, ReturnsTheSupportModulesTermination) {
  const DestroyCase& c = GetParam();
  ASSERT_EQ(create(-1), 0);
  EngineControlBlock* ecb = record.ecb;
  // The counter is global and keeps its value when several cases run in one process.
  g_termCalls = 0;
  // The slot can be replaced only after creation, which stores ipterm there itself.
  ecb->ipterm = &countingTerm;
  if (!c.privateBlock) ipterm(ecb);   // terminated already: the block's pointer is cleared
  if (c.terminateResult != 0) standin::failCall("fwTerminate", c.terminateResult);
  // The result of fwTerminate comes back unchanged, whether or not ipterm was called on the way.
  EXPECT_EQ(ecb->ipdestroy(ecb), c.terminateResult);
  EXPECT_EQ(g_termCalls, c.termCalls);
  // The whole log is searched, including the direct ipterm call above. A single entry shows that
  // ipterm does not terminate the support module and that ipdestroy does so once, even without a
  // private block.
  EXPECT_EQ(callsSince(0, "fwTerminate").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, Destruction,
                         ::testing::Values(DestroyCase{"WithPrivateBlock", true, 0, 1},
                                           DestroyCase{"WithoutPrivateBlock", false, 0, 0},
                                           DestroyCase{"TerminationFails", false,
                                                       static_cast<StatusCode>(0x80201801), 0}),
                         [](const auto& info) { return std::string(info.param.name); });
}  // namespace
