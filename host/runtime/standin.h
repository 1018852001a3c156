// The stand-in host: a HostRoutineTable with its routine groups, records and
// services, for the unit tests and zavhost. It is written from what the engine
// expects of a host. Everything it sees is kept for tests to read: the calls
// made to its services, trace lines, message arguments, pool blocks, modules.
//
// One host per process: reset() builds a fresh table and forgets everything.
// A slot nobody installed answers kUnexpected and records
// "unexpected host call G:S", so a missing service shows up in unexpected().
//
// Adding services: write one file per routine group with a static
// `standin::ServiceGroup` whose install routine calls setSlot() for each of
// its slots; reset() runs every install routine.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "frame/hostrecords.h"
#include "frame/kernelservice.h"

namespace standin {

constexpr int kSlotsPerGroup = 512;
constexpr int32_t kUnexpected = static_cast<int32_t>(0x80FF0001);   // unset slot
constexpr int32_t kFailed = static_cast<int32_t>(0x80FF0002);       // a service that could not do its work

// ---- the table ---------------------------------------------------------------
HostRoutineTable* reset();
HostRoutineTable* table();
void setSlot(int group, int slot, void* routine);
void* slot(int group, int slot);
bool groupUsed(int group);

struct ServiceGroup {
  explicit ServiceGroup(void (*install)());
};

// ---- records the table leads to ---------------------------------------------
// No session record when present is false.
void setSession(bool present, int32_t encoding, bool multibyte);
uint8_t* sessionRecord();             // byte 72 multibyte flag, int32 at 76 encoding id
int32_t sessionEncoding();            // the id at 76
uint8_t* encodingRecord();            // uint32 at 20, 44, 52
uint8_t* extraEncodingRecord();       // uint32 at 20
TraceFlagRecord* traceFlags();
void setEngineTrace(bool on);         // trace-flag byte 55
KernelService* kernelService();       // zeroed beyond the slots installed
void* poolOwner();                    // what corePoolCreate must be handed
void* moduleLoadOwner();              // what coreLoadModule must be handed
void setClock(double hostSeconds);    // fixes ksvcClock's answer

// What the support module's entry leaves in the control block: a fill byte
// for the settings words and capability fields initialisation writes (0
// leaves them zero), and the DBMS encoding.
struct SupportPreset {
  uint8_t fill = 0;
  int32_t dbmsEncoding = 20;
};
void setSupportPreset(const SupportPreset& preset);
SupportPreset supportPreset();

// ---- kernel objects and encodings ------------------------------------------
// Encoding ids of the stand-in: 1 Latin-1, 20 UTF-8, 25 UCS-2 (UTF-16LE),
// 29 CP932 (double-byte Japanese). Classes: 1 Unicode, 2 single-byte,
// 3 double-byte. Any other id is unknown to the encoding service.
constexpr int32_t kLatin1 = 1, kUtf8 = 20, kUcs2 = 25, kCp932 = 29;
// Whether text is well formed in the encoding, as the host's transcoding reads it.
bool isText(std::string_view text, int32_t encoding);
// Makes coreTranscode of exactly this source text answer `code`.
void failTranscode(const std::string& source, int32_t code);
constexpr int32_t kTimedOut = static_cast<int32_t>(0x80FF0004);   // a wait whose time ran out
// Events, threads and transcoders not destroyed, as "event #3".
std::vector<std::string> liveKernelObjects();

// ---- what happened ---------------------------------------------------------
// Service calls in order, as "<routine> <arguments>" (e.g. "coreLoadModule ZAVXDBI").
std::vector<std::string> calls();
void logCall(const std::string& entry);
// Logs the call and answers the failure a test injected for exactly that entry.
std::optional<int32_t> enter(const std::string& entry);
void failCall(const std::string& entry, int32_t code);
// The failure injected for an entry, without logging a call (for routines
// called too often to log, such as file writes).
std::optional<int32_t> injected(const std::string& entry);
// Whether any failure is injected at all: routines on the row path ask
// this before they build an entry's text.
bool injecting();

std::vector<std::string> traces();
void setTraceEcho(bool on);           // also print trace lines on stderr

struct MsgArg {
  std::string bytes;   // the length bytes as handed over
  int32_t length;
  std::string text() const;   // up to the first NUL
  bool operator==(const MsgArg&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const MsgArg& a) { return out << "\"" << a.text() << "\"/" << a.length; }
};
std::vector<MsgArg> lastMsgArgs();
// A host that has shown a message is done with its arguments: they never
// fill a later message.
void clearMsgArgs();
// The arguments of a failure of the host's own services, as coreMsgArgs
// would record them.
void setHostMsgArgs(const std::vector<std::string>& texts);

// A configured password found in a trace line, a message argument or a block
// given back to a pool is a problem. Each password set is watched until the
// next reset, so a second library's does not end the watch on the first's.
void setSecret(const std::string& secret);

std::vector<std::string> unexpected();
void recordUnexpected(const std::string& what);
// Misuse the host would not survive: double or foreign frees, wrong owners,
// pools destroyed twice, passwords in the clear.
std::vector<std::string> problems();
void recordProblem(const std::string& what);

// ---- pools -------------------------------------------------------------------
struct Allocation {
  int pool;        // creation order, from 1
  int64_t size;
  int32_t flags;
};
std::vector<Allocation> allocations();
void failAllocation(int nth);         // the nth mpAlloc from now answers null
MemoryPool* createPool();             // a pool for tests, like corePoolCreate's
int poolId(const MemoryPool* pool);   // 0 when not a stand-in pool
int64_t liveBlocks(const MemoryPool* pool);
// Pools not destroyed, with their live blocks: "pool #2: 3 live blocks",
// and the kernel objects still alive.
std::vector<std::string> leaks();

// ---- modules -----------------------------------------------------------------
void setModuleDir(const std::string& dir);
std::vector<std::string> loadedModules();

}  // namespace standin

// ---- named items of the session (nameditems.cpp) ------------------------------
namespace standin {
// Registers (or removes) the item svcFindNamed finds by kind and name.
void setNamedItem(int32_t kind, const std::string& name, bool present);
}  // namespace standin

// ---- services of connections (connectservices.cpp) -----------------------------
namespace standin {
// What coreGetEnv (0:316) answers for a variable: a value, or nullopt for an
// unset one. Variables never set here are read from the process environment.
void setEnv(const std::string& name, std::optional<std::string> value);
// uiActive and uiCurrent answer a window when on; winPostStatus then gets the status.
void setUiWindow(bool on);

// An external function list as the support module loads it by "LIBREF.MEMBER".
struct FunctionListRow {
  std::string name;
  std::string text;
  int64_t functionClass = 4;
};
void setFunctionList(const std::string& name, std::vector<FunctionListRow> rows);
const std::vector<FunctionListRow>* functionList(const std::string& name);
}  // namespace standin

// ---- files, token tracks and option containers (fileservices.cpp) -------------
namespace standin {
struct FilerefEntry {
  std::string name;   // "#LN00001"
  std::string kind;   // TEMP or zavxbamv
  std::string path;   // TEMP: the local file; zavxbamv: the HDFS path
};
std::vector<FilerefEntry> filerefs();
// The local file of a TEMP fileref.
std::optional<std::string> filerefLocalPath(const std::string& name);
// Every line handed to svcHostbagAdd that the module took, in order.
std::vector<std::string> hostbagLines();
// Files still open and token tracks not destroyed; leaks() lists them too.
std::vector<std::string> liveFileObjects();
}  // namespace standin

// ---- the support module's child contexts (describedtable.cpp) -------------------

// ---- the connection dialog (dialog.cpp) ------------------------------------------
namespace standin {
// What the support module shows: the title and each field with its choices
// and its prefilled value; a masked field's value shows as its mask.
struct DialogFieldShown {
  std::string label, help;
  char type = 'T';
  char mask = 0;
  std::vector<std::string> choices;
  std::string value;
};
struct DialogShown {
  std::string title;
  std::vector<DialogFieldShown> fields;
};
// The user's reply: result 0 accepts the answers (an absent answer keeps
// the field's value), 1 cancels, any other value is a failure of the dialog.
struct DialogReply {
  int32_t result = 0;
  std::vector<std::optional<std::string>> answers;
};
using DialogResponder = std::function<DialogReply(const DialogShown&)>;
// Queued replies answer the dialogs in order; with none left the responder
// answers (zavhost's terminal), and without one the dialog is cancelled and
// recorded as unexpected. reset() forgets both.
void queueDialogReply(DialogReply reply);
void setDialogResponder(DialogResponder responder);
DialogReply answerDialog(const DialogShown& shown);
std::vector<DialogShown> dialogsShown();
}  // namespace standin

// ---- the host's table-creation texts (createtexts.cpp) ---------------------------
namespace standin {
// What fwAppendCreateText appends at a place of CREATE TABLE (0x8000 before
// CREATE, 0x2000 before TABLE, 0x4000 after the name, 0x10000 at the end).
void setCreateText(int32_t place, const std::string& text);
std::string createText(int32_t place);
}  // namespace standin

// ---- services of statements (statementservices.cpp) ----------------------------
namespace standin {
// What svcCharOption (39:56) answers for a session option; an option never
// set, or set to nullopt, answers 0 with length 0 and an untouched buffer.
void setCharOption(const std::string& name, std::optional<std::string> value);
// svcLogLine (39:89) logs "svcLogLine <formatted line>" as a call.
// rtStamp (1:124) stamps seconds of a clock that starts at 0 and moves on by
// `seconds` with every stamp; rtElapsed (1:123) answers the difference.
void setStampStep(double seconds);
}  // namespace standin

// ---- fault injection from the environment (faults.cpp) -------------------------
namespace standin {
// STANDIN_FAULT=KIND:K fails the K-th call of one kind from the start of the
// process: `alloc` a pool allocation (mpAlloc answers null), `cli` a call of
// the call-level interface (it answers -1 with SQLSTATE HY000 and a message
// naming the call; frees, disconnects and error reads are not counted) or
// `service` a host or support-module service that can fail, through enter()
// or injected() (it answers kFailed; releases and error reports are not
// counted). K 0 only counts. The routines below are the hooks the modules
// call.
enum class FaultKind { alloc, cli, service };
// Counts one call of the kind; true when this is the call to fail.
bool faultDue(FaultKind kind, const std::string& what);
bool faultInjectionOn();
// The call that was failed, as "cli Prepare #12", or empty; and the calls of
// each kind counted so far, as "alloc 812 cli 140 service 96".
std::string faultFired();
std::string faultCounts();
// STANDIN_BREAK=free-twice (the first block freed is freed again) or
// keep-pool (the first pool destroyed stays alive) breaks a clean-up on
// purpose, so a test can show that the sweep catches it. Answers true once.
bool breakCleanup(const char* how);
}  // namespace standin
