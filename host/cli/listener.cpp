// The interface's interrupt listener routine (slot 41 hands it out), run on
// the engine's listener thread with the InterruptListener. It waits for the
// engine's start event, then answers each post of event 5: while the cancel
// flag is set a closing table waits for it, and event 0 (wait node 0) lets
// that close go on; with the flag clear the engine is stopping, and event 1
// (wait node 1) answers the stop as the routine ends. The close cancels its
// statement itself, so the listener has nothing else to do.
#include "frame/privateblock.h"
#include "host/cli/backend.h"

namespace zavimpla {
namespace {
constexpr int kCloseAnswerEvent = 0;
constexpr int kStopAnswerEvent = 1;
constexpr int32_t kNoTimeLimit = -1;

int32_t waitFor(KernelEvent* event) { return event->evWait(event, kNoTimeLimit); }
void post(KernelEvent* event) { event->zqtEventPost(event, 0); }
}  // namespace

int32_t listen(void* argument) {
  auto* listener = static_cast<InterruptListener*>(argument);
  KernelEvent** events = listener->events;
  if (waitFor(events[kListenerStartEvent]) != 0) return -1;
  for (;;) {
    if (waitFor(events[kListenerCloseEvent]) != 0) return -1;
    if (listener->cancel.load(std::memory_order_acquire) != 0) {
      post(events[kCloseAnswerEvent]);
      continue;
    }
    // The engine frees the events once it has this answer: nothing of them is touched after.
    post(events[kStopAnswerEvent]);
    return 0;
  }
}
static_assert(std::is_same_v<decltype(listen), ThreadRoutine>);
}  // namespace zavimpla
