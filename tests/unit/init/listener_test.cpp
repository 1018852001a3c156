// The interrupt listener with real threads: when the environment starts it,
// the close's cancel protocol against the interface's listener routine, the
// stop, and every way the start can fail. A watchdog ends the program if a
// wait without limit never returns.
#include <chrono>
#include <functional>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "fixtures/watchdog.h"
#include "frame/cli.h"
#include "frame/hostcalls.h"
#include "frame/statusnames.h"
#include "tests/unit/init/initfixture.h"

namespace {

class Listener : public InitTest {
 protected:
  fixtures::Watchdog watchdog{std::chrono::seconds(20), "a listener wait"};
};

// Events are numbered from 1 in creation order: event k of the listener is #k+1.
const std::vector<std::string> kStartCalls = {
    "ksvcCreateEvent #1", "ksvcCreateEvent #2", "ksvcCreateEvent #3", "ksvcCreateEvent #4",
    "ksvcCreateEvent #5", "ksvcCreateEvent #6", "ksvcCreateThread #1", "zqtEventPost #4"};

std::vector<std::string> kernelCalls(size_t from) {
  std::vector<std::string> picked;
  const std::vector<std::string> all = standin::calls();
  for (size_t i = from; i < all.size(); ++i)
    if (const std::string& c = all[i];
        c.rfind("ksvc", 0) == 0 || c.rfind("zqt", 0) == 0 || c.rfind("wtg", 0) == 0 || c.rfind("ev", 0) == 0 ||
        c.rfind("thr", 0) == 0)
      picked.push_back(c);
  return picked;
}

struct VariableCase {
  const char* name;
  std::optional<std::string> value;
  bool started;
  bool session = true;   // without a session record the host's upper-case table folds the value
};
class Variable : public Listener, public ::testing::WithParamInterface<VariableCase> {};

TEST_P(Variable, DecidesWhetherTheListenerRuns) {
  const VariableCase& c = GetParam();
  setInterrupt(c.value);
  if (!c.session) standin::setSession(false, standin::kLatin1, false);
  ASSERT_EQ(create(), 0);
  EXPECT_EQ(block()->listener != nullptr, c.started);
  EXPECT_EQ(kernelCalls(0), c.started ? kStartCalls : std::vector<std::string>{});
  EXPECT_EQ(standin::liveBlocks(ecb()->pool), c.started ? 7 : 3);
  const size_t before = standin::calls().size();
  EXPECT_EQ(ecb()->ipterm(ecb()), 0);
  // The four listener blocks went back with the private block.
  EXPECT_EQ(standin::liveBlocks(ecb()->pool), 2);
  if (c.started) {
    EXPECT_EQ(kernelCalls(before),
              (std::vector<std::string>{"zqtEventPost #6", "zqtEventPost #2", "wtgwait [#2] woke #2", "evDestroy #1",
                                        "evDestroy #2", "evDestroy #3", "evDestroy #4", "evDestroy #5",
                                        "evDestroy #6", "thrDestroy #1"}));
  }
  ecb()->ipdestroy(ecb());
}

INSTANTIATE_TEST_SUITE_P(Values, Variable,
                         ::testing::Values(VariableCase{"Yes", "YES", true}, VariableCase{"LowerCase", "yes", true},
                                           VariableCase{"LowerCaseWithoutSession", "yEs", true, false},
                                           VariableCase{"OtherwiseWithoutSession", "nO", false, false},
                                           VariableCase{"Longer", "yesterday", true},
                                           VariableCase{"OneCharacter", "Y", false}, VariableCase{"TwoOfThree", "YE", false},
                                           VariableCase{"Otherwise", "NO", false}, VariableCase{"Empty", "", false},
                                           VariableCase{"Unset", std::nullopt, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the close of an interrupted table does, in its order.
int32_t interruptedClose(InterruptListener* l) {
  l->cancel.store(1);
  ErrorRecord err{};
  const int32_t cancelled = cliCancel(nullptr, &err);
  l->events[kListenerCloseEvent]->zqtEventPost(l->events[kListenerCloseEvent], 0);
  int32_t timeout = -1;
  const int32_t waited = wtgwait(&timeout, 1, 2, l->waitList);
  l->cancel.store(0);
  return cancelled != 0 ? cancelled : waited;
}

TEST_F(Listener, AnswersEachCancelOnNodeZeroAndTheStopOnNodeOne) {
  script("cliListenerEntry -> 0\ncliCancel stmt=null -> 0\ncliCancel stmt=null -> 0\n");
  setInterrupt("YES");
  ASSERT_EQ(create(), 0);
  InterruptListener* l = block()->listener;
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->service, standin::kernelService());
  for (int round = 0; round < 2; ++round) {
    const size_t before = standin::calls().size();
    EXPECT_EQ(interruptedClose(l), 0);
    EXPECT_EQ(l->cancel.load(), 0u);
    EXPECT_EQ(kernelCalls(before),
              (std::vector<std::string>{"zqtEventPost #6", "zqtEventPost #1", "wtgwait [#1 #2] woke #1"}))
        << "round " << round;
  }
  EXPECT_EQ(cli.scriptDone(), 0) << cli.scriptErrors();
  const size_t before = standin::calls().size();
  ecb()->ipdestroy(ecb());
  EXPECT_EQ(callsSince(before, "wtgwait"), std::vector<std::string>{"wtgwait [#2] woke #2"});
}

TEST_F(Listener, AFailedCancelIsTheClosesAnswer) {
  script("cliListenerEntry -> 0\ncliCancel -> -1\n");
  setInterrupt("YES");
  ASSERT_EQ(create(), 0);
  EXPECT_EQ(interruptedClose(block()->listener), -1);
  ecb()->ipdestroy(ecb());
}

// The start failing in each of its steps: the engine goes on without a
// listener, every object made is destroyed and every block given back.
struct StartFailure {
  const char* name;
  const char* script;              // null: the odbc backend
  std::function<void()> inject;
};
class FailedStart : public Listener, public ::testing::WithParamInterface<StartFailure> {};

TEST_P(FailedStart, LeavesAnEngineWithoutListener) {
  const StartFailure& c = GetParam();
  if (c.script != nullptr) script(c.script);
  c.inject();
  setInterrupt("YES");
  ASSERT_EQ(create(), 0);
  EXPECT_EQ(block()->listener, nullptr);
  EXPECT_EQ(standin::liveBlocks(ecb()->pool), 3);
  for (const std::string& object : standin::liveKernelObjects())
    EXPECT_EQ(object.rfind("transcoder", 0), 0u) << object << " outlived the failed start";
  ecb()->ipdestroy(ecb());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, FailedStart,
    ::testing::Values(StartFailure{"NoListenerRoutine", "cliListenerEntry -> -1\n", [] {}},
                      StartFailure{"BoundEvent", nullptr, [] { standin::failCall("ksvcCreateEvent #2", 1); }},
                      StartFailure{"PlainEvent", nullptr, [] { standin::failCall("ksvcCreateEvent #5", 1); }},
                      StartFailure{"Thread", nullptr, [] { standin::failCall("ksvcCreateThread #1", 1); }},
                      // capabilities, control block, private block, listener, then the wait-node area
                      StartFailure{"WaitNodeArea", nullptr, [] { standin::failAllocation(5); }},
                      StartFailure{"ListenerBlock", nullptr, [] { standin::failAllocation(4); }}),
    [](const auto& info) { return std::string(info.param.name); });
}  // namespace
