// Kernel events, wait nodes and threads of the kernel service object, and
// the wait service: coreWaitNodeInit (0:149), wtgwait (0:171). An event made
// with a node's attribute block signals that node when posted; a wait takes
// one signal of the first signalled node it names. Threads are real threads
// and their destroy joins them. Every creation, post, wake and destroy is
// logged ("zqtEventPost #4", "wtgwait [#1 #2] woke #1"), events and nodes
// numbered from 1 in creation order.
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <type_traits>

#include "frame/hostcalls.h"
#include "host/runtime/state.h"

namespace standin {
namespace {
constexpr uint32_t kNodeMagic = 0x574E4F44;   // "WNOD"

// What the stand-in keeps inside the engine's 32-byte wait node.
struct NodeState {
  uint32_t magic;
  uint32_t signals;
  int32_t id;
};
static_assert(sizeof(NodeState) <= sizeof(WaitNode));

struct Event {
  KernelEvent base{};   // first: the engine sees only this
  int id = 0;
  uint32_t pending = 0;
  NodeState* node = nullptr;
};

struct Thread {
  KernelThread base{};
  int id = 0;
  std::thread thread;
};

struct Objects {
  std::mutex lock;   // guards every field and every node's state
  std::condition_variable posted;
  int events = 0, nodes = 0, threads = 0;
  std::map<void*, std::string> live;
};

Objects& objects() {
  static Objects o;
  return o;
}

template <typename Predicate>
bool waitFor(std::unique_lock<std::mutex>& guard, int32_t timeout, Predicate ready) {
  Objects& o = objects();
  if (timeout < 0) {
    o.posted.wait(guard, ready);
    return true;
  }
  return o.posted.wait_for(guard, std::chrono::milliseconds(timeout), ready);
}

void evDestroyImpl(KernelEvent* event) {
  auto* e = reinterpret_cast<Event*>(event);
  const int id = e->id;
  {
    std::lock_guard guard(objects().lock);
    if (objects().live.erase(e) == 0) {
      recordProblem("evDestroy of an event not alive");
      return;
    }
  }
  delete e;
  logCall("evDestroy #" + std::to_string(id));
}

int32_t evWaitImpl(KernelEvent* event, int32_t timeout) {
  auto* e = reinterpret_cast<Event*>(event);
  std::unique_lock guard(objects().lock);
  if (!waitFor(guard, timeout, [&] { return e->pending > 0; })) return kTimedOut;
  --e->pending;
  return 0;
}

// The event may be destroyed the moment the lock goes: nothing of it is read after.
int32_t zqtEventPostImpl(KernelEvent* event, int32_t) {
  auto* e = reinterpret_cast<Event*>(event);
  {
    std::lock_guard guard(objects().lock);
    if (objects().live.count(e) == 0) {
      recordProblem("zqtEventPost of an event not alive");
      return kFailed;
    }
    const int id = e->id;
    ++e->pending;
    if (e->node != nullptr) ++e->node->signals;
    // Logged before any waiter can go on, so the log keeps the order of events.
    logCall("zqtEventPost #" + std::to_string(id));
    objects().posted.notify_all();
  }
  return 0;
}

KernelEvent* ksvcCreateEventImpl(KernelService*, const EventDescriptor* descriptor, int32_t, int32_t) {
  Objects& o = objects();
  NodeState* node = nullptr;
  if (descriptor->waitAttributes != nullptr) {
    std::memcpy(&node, descriptor->waitAttributes, sizeof node);
    if (node == nullptr || node->magic != kNodeMagic) {
      recordProblem("ksvcCreateEvent with attributes no wait node prepared");
      return nullptr;
    }
  }
  int id;
  {
    std::lock_guard guard(o.lock);
    id = ++o.events;
  }
  const std::string name = "event #" + std::to_string(id);
  if (auto failure = enter("ksvcCreateEvent #" + std::to_string(id))) return nullptr;
  auto* e = new Event;
  e->base.evDestroy = &evDestroyImpl;
  e->base.evWait = &evWaitImpl;
  e->base.zqtEventPost = &zqtEventPostImpl;
  e->id = id;
  e->node = node;
  std::lock_guard guard(o.lock);
  o.live[e] = name;
  return &e->base;
}

void thrDestroyImpl(KernelThread* thread) {
  auto* t = reinterpret_cast<Thread*>(thread);
  {
    std::lock_guard guard(objects().lock);
    if (objects().live.count(t) == 0) {
      recordProblem("thrDestroy of a thread not alive");
      return;
    }
  }
  if (t->thread.joinable()) t->thread.join();
  {
    std::lock_guard guard(objects().lock);
    objects().live.erase(t);
  }
  logCall("thrDestroy #" + std::to_string(t->id));
  delete t;
}

KernelThread* ksvcCreateThreadImpl(KernelService*, const ThreadDescriptor* descriptor, int32_t, int32_t) {
  Objects& o = objects();
  int id;
  {
    std::lock_guard guard(o.lock);
    id = ++o.threads;
  }
  if (auto failure = enter("ksvcCreateThread #" + std::to_string(id))) return nullptr;
  if (descriptor->routine == nullptr) {
    recordProblem("ksvcCreateThread without a routine");
    return nullptr;
  }
  auto* t = new Thread;
  t->base.thrDestroy = &thrDestroyImpl;
  t->id = id;
  {
    std::lock_guard guard(o.lock);
    o.live[t] = "thread #" + std::to_string(id);
  }
  t->thread = std::thread(descriptor->routine, descriptor->argument);
  return &t->base;
}

void coreWaitNodeInitImpl(void* attributes, WaitNode* node) {
  auto* n = reinterpret_cast<NodeState*>(node);
  std::memset(node, 0, sizeof *node);
  std::lock_guard guard(objects().lock);
  n->magic = kNodeMagic;
  n->id = ++objects().nodes;
  std::memset(attributes, 0, kWaitAttributesSize);
  std::memcpy(attributes, &n, sizeof n);
}

int32_t wtgwaitImpl(int32_t* timeout, int32_t, int32_t count, WaitNode** nodes) {
  std::string list;
  for (int32_t i = 0; i < count; ++i) {
    auto* n = reinterpret_cast<NodeState*>(nodes[i]);
    if (n->magic != kNodeMagic) {
      recordProblem("wtgwait on a node never prepared");
      return kFailed;
    }
    list += (i == 0 ? "#" : " #") + std::to_string(n->id);
  }
  NodeState* woke = nullptr;
  {
    std::unique_lock guard(objects().lock);
    auto signalled = [&] {
      for (int32_t i = 0; i < count; ++i)
        if (reinterpret_cast<NodeState*>(nodes[i])->signals > 0) return woke = reinterpret_cast<NodeState*>(nodes[i]), true;
      return false;
    };
    if (!waitFor(guard, timeout != nullptr ? *timeout : -1, signalled)) {
      logCall("wtgwait [" + list + "] timed out");
      return kTimedOut;
    }
    --woke->signals;
    logCall("wtgwait [" + list + "] woke #" + std::to_string(woke->id));
  }
  return 0;
}

static_assert(std::is_same_v<decltype(ksvcCreateEventImpl), KsvcCreateEventFn>);
static_assert(std::is_same_v<decltype(ksvcCreateThreadImpl), KsvcCreateThreadFn>);
static_assert(std::is_same_v<decltype(evDestroyImpl), EvDestroyFn>);
static_assert(std::is_same_v<decltype(evWaitImpl), EvWaitFn>);
static_assert(std::is_same_v<decltype(zqtEventPostImpl), EvPostFn>);
static_assert(std::is_same_v<decltype(thrDestroyImpl), ThrDestroyFn>);
static_assert(std::is_same_v<decltype(coreWaitNodeInitImpl), CoreWaitNodeInitFn>);
static_assert(std::is_same_v<decltype(wtgwaitImpl), WtgWaitFn>);

ServiceGroup eventServices([] {
  Objects& o = objects();
  {
    // Objects a test left behind were reported by leaks(); a thread still
    // running is let go rather than waited for.
    std::lock_guard guard(o.lock);
    for (auto& [object, name] : o.live) {
      if (name.rfind("thread", 0) == 0) {
        auto* t = static_cast<Thread*>(object);
        if (t->thread.joinable()) t->thread.detach();
        delete t;
      } else {
        delete static_cast<Event*>(object);
      }
    }
    o.live.clear();
    o.events = o.nodes = o.threads = 0;
  }
  kernelService()->ksvcCreateEvent = &ksvcCreateEventImpl;
  kernelService()->ksvcCreateThread = &ksvcCreateThreadImpl;
  setSlot(0, 149, reinterpret_cast<void*>(&coreWaitNodeInitImpl));
  setSlot(0, 171, reinterpret_cast<void*>(&wtgwaitImpl));
});
}  // namespace

std::vector<std::string> liveEventsAndThreads() {
  std::lock_guard guard(objects().lock);
  std::vector<std::string> names;
  for (auto& [object, name] : objects().live) names.push_back(name);
  return names;
}

}  // namespace standin
