// The user's side of the support module's connection dialog: replies a test
// queued, else a responder such as zavhost's terminal dialog.
#include <deque>
#include <mutex>

#include "host/runtime/standin.h"

namespace standin {
namespace {
// Supplies the answer to a dialog from a queue of prepared replies, then from a responder, and
// remembers what was shown. The state sits behind one lock, and the ServiceGroup function empties
// it all.
struct DialogState {
  std::mutex lock;
  std::deque<DialogReply> queued;
  DialogResponder responder;
  std::vector<DialogShown> shown;
};
DialogState& ds() {
  static DialogState s;
  return s;
}

ServiceGroup dialogs([] {
  std::lock_guard guard(ds().lock);
  ds().queued.clear();
  ds().responder = nullptr;
  ds().shown.clear();
});
}  // namespace

void queueDialogReply(DialogReply reply) {
  std::lock_guard guard(ds().lock);
  ds().queued.push_back(std::move(reply));
}

void setDialogResponder(DialogResponder responder) {
  std::lock_guard guard(ds().lock);
  ds().responder = std::move(responder);
}

DialogReply answerDialog(const DialogShown& shown) {
  DialogResponder responder;
  {
    std::lock_guard guard(ds().lock);
    ds().shown.push_back(shown);
    if (!ds().queued.empty()) {
      // Replies are used up in the order they were queued; the responder is not asked while one is
      // left.
      DialogReply reply = std::move(ds().queued.front());
      ds().queued.pop_front();
      return reply;
    }
    responder = ds().responder;
  }
  // Runs on a copy with the lock released, so a responder may itself queue replies or read
  // dialogsShown without deadlock.
  if (responder) return responder(shown);
  // With neither a reply nor a responder the caller still gets an answer, and the event is
  // recorded.
  recordUnexpected("dialog shown with no reply: " + shown.title);
  return DialogReply{1, {}};
}

std::vector<DialogShown> dialogsShown() {
  std::lock_guard guard(ds().lock);
  return ds().shown;
}

}  // namespace standin
