// The interrupt listener: one thread, run by the call-level interface's
// listener routine, that reacts when the close of an interrupted table
// cancels its statement. The engine builds its block, six events and three
// wait nodes, starts it, and at termination stops it and frees it all.
#include <cstring>

#include "frame/cli.h"
#include "frame/hostcalls.h"
#include "frame/privateblock.h"
#include "frame/routines.h"
#include "frame/statusnames.h"

namespace {
constexpr int32_t kListenerFailed = -1;
constexpr int32_t kNoTimeLimit = -1;

constexpr int64_t kEventTableSize = kListenerEvents * sizeof(KernelEvent*);
constexpr int64_t kWaitAreaSize = kListenerWaitNodes * sizeof(WaitNode);
constexpr int64_t kWaitListSize = kListenerWaitNodes * sizeof(WaitNode*);
static_assert(kEventTableSize == 48 && kWaitAreaSize == 96 && kWaitListSize == 24);

void* allocate(MemoryPool* pool, int64_t size) { return pool->mpAlloc(pool, size, kPrivateBlockFlags); }
void release(MemoryPool* pool, void* block, int64_t size) {
  if (block != nullptr) pool->mpFree(pool, block, size, 0);
}

// Returns the listener's blocks to the pool, the listener block last.
void releaseBlocks(MemoryPool* pool, InterruptListener* l) {
  release(pool, l->waitNodes, kWaitAreaSize);
  release(pool, l->waitList, kWaitListSize);
  release(pool, l->events, kEventTableSize);
  release(pool, l, sizeof(InterruptListener));
}

// Destroys the events in index order, then the thread.
void destroyObjects(InterruptListener* l) {
  for (int k = 0; k < kListenerEvents; ++k) {
    KernelEvent* event = l->events[k];
    if (event != nullptr) event->evDestroy(event);
    l->events[k] = nullptr;
  }
  if (l->thread != nullptr) l->thread->thrDestroy(l->thread);
  l->thread = nullptr;
}

KernelEvent* createEvent(KernelService* service, void* attributes) {
  EventDescriptor descriptor{};
  descriptor.waitAttributes = attributes;
  return service->ksvcCreateEvent(service, &descriptor, 0, 0);
}

// Events 0..2 signal their wait nodes; 3..5 are plain.
bool createEvents(KernelService* service, InterruptListener* l) {
  for (int k = 0; k < kListenerWaitNodes; ++k) {
    alignas(8) uint8_t attributes[kWaitAttributesSize] = {};
    coreWaitNodeInit(attributes, &l->waitNodes[k]);
    l->events[k] = createEvent(service, attributes);
    l->waitList[k] = &l->waitNodes[k];
    if (l->events[k] == nullptr) return false;
  }
  for (int k = kListenerWaitNodes; k < kListenerEvents; ++k) {
    l->events[k] = createEvent(service, nullptr);
    if (l->events[k] == nullptr) return false;
  }
  return true;
}

void post(KernelEvent* event) { event->zqtEventPost(event, 0); }
}  // namespace

StatusCode startintrlistener(EngineControlBlock* b) {
  MemoryPool* pool = b->pool;
  auto* l = static_cast<InterruptListener*>(allocate(pool, sizeof(InterruptListener)));
  if (l == nullptr) return kNoMemory;
  l->waitNodes = static_cast<WaitNode*>(allocate(pool, kWaitAreaSize));
  l->waitList = static_cast<WaitNode**>(allocate(pool, kWaitListSize));
  l->events = static_cast<KernelEvent**>(allocate(pool, kEventTableSize));
  if (l->waitNodes == nullptr || l->waitList == nullptr || l->events == nullptr) {
    // Nothing was made with them yet; they go back rather than wait for the pool's end.
    releaseBlocks(pool, l);
    return kNoMemory;
  }
  auto* service = static_cast<KernelService*>(g_kernelService);
  auto* routine = service != nullptr && createEvents(service, l) ? reinterpret_cast<ThreadRoutine*>(cliListenerEntry())
                                                                 : nullptr;
  if (routine != nullptr) {
    l->service = service;
    ThreadDescriptor descriptor{};
    descriptor.routine = routine;
    descriptor.argument = l;
    descriptor.startEvent = l->events[kListenerStartEvent];
    descriptor.stopEvent = l->events[kListenerStopNode];
    l->thread = service->ksvcCreateThread(service, &descriptor, 0, 0);
  }
  if (l->thread == nullptr) {
    destroyObjects(l);
    releaseBlocks(pool, l);
    return kListenerFailed;
  }
  b->privateBlock->listener = l;
  post(l->events[kListenerStartEvent]);
  return 0;
}

void stopintrlistener(EngineControlBlock* b) {
  InterruptListener* l = b->privateBlock->listener;
  post(l->events[kListenerCloseEvent]);
  int32_t timeout = kNoTimeLimit;
  WaitNode* stopNode[1] = {l->waitList[kListenerStopNode]};
  wtgwait(&timeout, 1, 1, stopNode);
  destroyObjects(l);
  releaseBlocks(b->pool, l);
  b->privateBlock->listener = nullptr;
}
