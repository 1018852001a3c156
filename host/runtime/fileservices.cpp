// The host's file references, files, token tracks and option containers
// (group 39 slots 197, 198, 200, 207, 210, 219, 221; group 40 slots 20,
// 21, 22, 26, 27, 38). A fileref of kind "TEMP    " is a new temporary file in
// a folder of this process; one of module "zavxbamv" is a reference of that
// module, loaded by name from the module folder, to which its hostbag is
// handed. Calls are logged by kind and path, never with a track's text: a
// hostbag line holds the password.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <type_traits>

#include "frame/hostcalls.h"
#include "host/hdfs/hdfsmodule.h"
#include "host/runtime/state.h"

namespace standin {
namespace {
using detail::state;

// A reference lives in Files::refs under the #LN name that svcFilerefAssign hands out. Its kind
// decides in each later call whether the local file system or the loaded module does the work.
struct Fileref {
  std::string kind;    // TEMP or zavxbamv
  std::string path;    // as assigned: the local file, or the HDFS path
  // Filled by the module's assign and passed back to it for exists, open, remove and deassign; it
  // stays null for a TEMP fileref.
  void* reference = nullptr;
};

// The open file handed to the caller for a TEMP fileref. base has to stay the first member,
// because tempWrite casts the HostFile pointer it gets straight back to a TempFile.
struct TempFile {
  HostFile base{};
  FILE* stream = nullptr;
  std::string name;
};

// A destroyed track keeps its memory until the next reset and merely has live turned off. A stale
// handle is thereby recognised, and no new track can turn up at the same address in the meantime.
struct TokenTrack {
  std::string text;
  bool live = true;
};

// The state shared by the calls below. The service functions take state().lock before they touch
// it, and the helpers find, track and removeTemps rely on their caller holding it.
struct Files {
  std::map<std::string, Fileref> refs;
  // Holds open files of both kinds. The name is kept rather than a pointer to the Fileref, since a
  // fileref may be deassigned while its file is still open.
  std::map<HostFile*, std::string> open;   // file object -> fileref name
  std::vector<std::unique_ptr<TempFile>> temps;
  std::vector<std::unique_ptr<TokenTrack>> tracks;
  std::vector<std::string> hostbagLines;
  // Empty until the first TEMP assign. A reset leaves it set, so one folder serves the whole
  // process.
  std::string tempDir;
  // The last number given out. A reset puts it back to 0, so fileref names start again at
  // #LN00001.
  int next = 0;
  // The process's temporary files and their folder go when it ends.
  ~Files() {
    // The files have to go before the folder, as rmdir refuses a folder that is not empty.
    for (auto& [name, ref] : refs)
      if (ref.kind == "TEMP") unlink(ref.path.c_str());
    if (!tempDir.empty()) rmdir(tempDir.c_str());
  }
};
Files& files() {
  static Files f;
  return f;
}


const HdfsModuleTable* hdfsModule() {
  static void* handle = nullptr;
  if (handle == nullptr) handle = dlopen((detail::moduleFolder() + "/libzavxbamv.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return nullptr;
  auto entry = reinterpret_cast<const HdfsModuleTable* (*)()>(dlsym(handle, "zavxbamv_table"));
  return entry != nullptr ? entry() : nullptr;
}

// Turns a blank-padded field into a map key: "TEMP    " gives "TEMP". strnlen bounds the read, so
// the field needs no terminating zero. For a field of blanks find_last_not_of gives npos, npos + 1
// is 0, and the erase leaves an empty string.
std::string name8(const char* name) {
  if (name == nullptr) return {};
  std::string s(name, strnlen(name, kFilerefSize));
  return s.erase(s.find_last_not_of(' ') + 1);
}

// The pointer leads into the map entry and holds until that fileref is erased or the state is
// reset; adding other filerefs does not move it.
Fileref* find(const char* fileref) {
  auto it = files().refs.find(name8(fileref));
  return it == files().refs.end() ? nullptr : &it->second;
}

// Temporary files are named by kind alone: their local names are this process's.
std::string describe(const Fileref& r) { return r.kind == "TEMP" ? r.kind : r.kind + " " + r.path; }

// Brings the state back to that of a fresh process, except for the temporary folder, which stays
// for the next assign.
void removeTemps() {
  Files& f = files();
  // A TempFile does not close its stream when it is destroyed, so the streams are closed here
  // before the vector is cleared.
  for (auto& t : f.temps)
    if (t->stream != nullptr) std::fclose(t->stream);
  for (auto& [name, ref] : f.refs)
    if (ref.kind == "TEMP") unlink(ref.path.c_str());
  f.refs.clear();
  f.open.clear();
  f.temps.clear();
  f.tracks.clear();
  f.hostbagLines.clear();
  f.next = 0;
}

// Creates the file or the module's reference first and names the fileref last. A failure on the
// way therefore records no fileref, uses up no number and leaves the caller's field as it was.
int32_t svcFilerefAssignImpl(char* fileref, void* session, const char* kind, const char* path, int32_t pathLength,
                             void* hostbag) {
  std::lock_guard guard(state().lock);
  Files& f = files();
  const std::string kindName = name8(kind);
  // The path comes with a length and may lack a terminating zero. A null path or a length of 0 or
  // less counts as an empty path.
  const std::string given = path != nullptr && pathLength > 0 ? std::string(path, size_t(pathLength)) : "";
  // An injected failure is answered before anything is created.
  if (auto failure = enter("svcFilerefAssign " + kindName + " " + given)) return *failure;
  if (fileref == nullptr) return kFailed;
  Fileref ref{kindName, given};
  if (kindName == "TEMP") {
    if (f.tempDir.empty()) {
      char dir[] = "/tmp/zavhost-XXXXXX";
      if (mkdtemp(dir) == nullptr) return kFailed;
      f.tempDir = dir;
    }
    char name[32];
    // Uses the number that the fileref name takes below, so the first assign gives t0000001.tmp
    // and #LN00001. The counter itself moves on only at the end.
    std::snprintf(name, sizeof name, "t%07d.tmp", f.next + 1);
    ref.path = f.tempDir + "/" + name;
    // The empty file is made at once, so that svcFilerefExists finds it before anyone has opened
    // it.
    FILE* touch = std::fopen(ref.path.c_str(), "wb");
    if (touch == nullptr) return kFailed;
    std::fclose(touch);
  } else if (kindName == "zavxbamv") {
    const HdfsModuleTable* module = hdfsModule();
    if (module == nullptr) return kFailed;
    // The module's own return code goes to the caller unchanged. The hostbag is handed on here and
    // is not kept in the Fileref.
    if (int32_t rc = module->assign(hostbag, path, pathLength, &ref.reference)) return rc;
    logCall("zavxbamv " + std::string(module->address(ref.reference)) + given);
  } else {
    return kFailed;
  }
  char name[24];
  // The remainder keeps the number to five digits and the name to eight characters: 12 gives
  // #LN00012, and 100000 gives #LN00000.
  std::snprintf(name, sizeof name, "#LN%05d", ++f.next % 100000);
  std::memcpy(fileref, name, kFilerefSize);
  f.refs[name] = ref;
  return 0;
}

// With an injected failure the fileref stays assigned, so the call can be repeated.
int32_t svcFilerefDeassignImpl(const char* fileref, void*) {
  std::lock_guard guard(state().lock);
  Fileref* ref = find(fileref);
  if (ref == nullptr) {
    recordProblem("svcFilerefDeassign of an unknown fileref " + name8(fileref));
    return kFailed;
  }
  if (auto failure = enter("svcFilerefDeassign " + describe(*ref))) return *failure;
  // hdfsModule() is not tested for null here: a fileref of this kind is recorded only after the
  // module was loaded, and its handle is kept.
  if (ref->kind == "zavxbamv") hdfsModule()->deassign(ref->reference);
  // Comes last because ref points into the entry that is erased.
  files().refs.erase(name8(fileref));
  return 0;
}

// Answers 0 when the file is there. For a module reference the module's own code is passed on.
int32_t svcFilerefExistsImpl(const char* fileref, void*) {
  std::lock_guard guard(state().lock);
  Fileref* ref = find(fileref);
  if (ref == nullptr) return kFailed;
  if (auto failure = enter("svcFilerefExists " + describe(*ref))) return *failure;
  if (ref->kind == "zavxbamv") return hdfsModule()->exists(ref->reference);
  struct stat st{};
  return stat(ref->path.c_str(), &st) == 0 ? 0 : kFailed;
}

int32_t tempWrite(HostFile* file, const char* bytes, int64_t length, int32_t) {
  auto* temp = reinterpret_cast<TempFile*>(file);
  if (temp->stream == nullptr || length < 0) return kFailed;
  if (injecting())
    if (auto failure = injected("fileWrite " + temp->name)) return *failure;
  if (length == 0) return 0;
  return std::fwrite(bytes, 1, size_t(length), temp->stream) == size_t(length) ? 0 : kFailed;
}
HostFileRoutines g_tempRoutines{{}, &tempWrite};

int32_t svcFileOpenImpl(HostFile** file, const char* fileref, void*, const FileOpenRequest* request) {
  std::lock_guard guard(state().lock);
  Fileref* ref = find(fileref);
  if (ref == nullptr || file == nullptr || request == nullptr) return kFailed;
  if (auto failure = enter("svcFileOpen " + describe(*ref) + " " + std::to_string(request->mode))) return *failure;
  // A wrong marker is recorded as a problem, but the open goes on.
  if (request->marker != kFileOpenMarker) recordProblem("svcFileOpen: open request without its marker");
  if (ref->kind == "zavxbamv") {
    if (int32_t rc = hdfsModule()->open(ref->reference, request->mode, file)) return rc;
  } else {
    auto temp = std::make_unique<TempFile>();
    // A TEMP file is opened for writing from the start whatever the mode, so opening it again
    // empties it. The mode shows in the log.
    temp->stream = std::fopen(ref->path.c_str(), "wb");
    if (temp->stream == nullptr) return kFailed;
    temp->name = name8(fileref);
    temp->base.routines = &g_tempRoutines;
    *file = &temp->base;
    // The caller's pointer stays good when the vector grows, because the vector moves the
    // unique_ptr and not the TempFile.
    files().temps.push_back(std::move(temp));
  }
  // Recorded for both kinds once the open has succeeded; svcFileClose accepts no file that is not
  // in this map.
  files().open[*file] = name8(fileref);
  return 0;
}

int32_t svcFileCloseImpl(HostFile* file) {
  std::lock_guard guard(state().lock);
  Files& f = files();
  auto it = f.open.find(file);
  if (it == f.open.end()) {
    recordProblem("svcFileClose of a file not open");
    return kFailed;
  }
  // Null when the fileref was deassigned while the file was open. The log then shows the bare
  // name, and a temporary file is still found below by its address.
  Fileref* ref = find(it->second.c_str());
  // An injected failure is answered after the file is closed all the same.
  const std::optional<int32_t> failure = enter("svcFileClose " + (ref != nullptr ? describe(*ref) : it->second));
  // The name behind this iterator is used for the log above, so the entry may go only now.
  f.open.erase(it);
  int32_t rc = kFailed;
  if (ref != nullptr && ref->kind == "zavxbamv") {
    rc = hdfsModule()->close(file);
  } else {
    for (auto t = f.temps.begin(); t != f.temps.end(); ++t)
      if (&(*t)->base == file) {
        // fclose writes out what is still buffered, so a full disk may show only here; its result
        // decides the answer.
        rc = std::fclose((*t)->stream) == 0 ? 0 : kFailed;
        f.temps.erase(t);
        break;
      }
  }
  return failure ? *failure : rc;
}

// Removes the file but keeps the fileref, which can be asked about, opened or deassigned
// afterwards.
int32_t svcFileDeleteImpl(const char* fileref, void*) {
  std::lock_guard guard(state().lock);
  Fileref* ref = find(fileref);
  if (ref == nullptr) return kFailed;
  if (auto failure = enter("svcFileDelete " + describe(*ref))) return *failure;
  if (ref->kind == "zavxbamv") return hdfsModule()->remove(ref->reference);
  return unlink(ref->path.c_str()) == 0 ? 0 : kFailed;
}

// The handle is compared with the known tracks and not followed before one matches, so a null or
// stale handle ends in a recorded problem and a null result.
TokenTrack* track(::TokenTrack* t) {
  for (auto& mine : files().tracks)
    if (reinterpret_cast<::TokenTrack*>(mine.get()) == t && mine->live) return mine.get();
  recordProblem("token track not alive");
  return nullptr;
}

// The outcome goes out through result, as the function returns nothing. The track's text becomes
// one line of the module's hostbag, and the same hostbag is later passed to svcFilerefAssign.
void svcHostbagAddImpl(int32_t* result, void*, const char* module, int32_t a, ::TokenTrack* t, const int32_t* b,
                       void** hostbag) {
  std::lock_guard guard(state().lock);
  // Looked up before enter, so a dead track is recorded as a problem even when a failure is
  // injected.
  TokenTrack* tt = track(t);
  const std::string text = tt != nullptr ? tt->text : "";
  // The key alone: the value may be the password.
  const std::string key = text.substr(0, text.find('='));
  int32_t rc = 0;
  if (auto failure = enter("svcHostbagAdd " + std::string(module != nullptr ? module : "") + " " + key)) {
    rc = *failure;
  } else if (module == nullptr || std::string(module) != "zavxbamv" || a != 20 || b == nullptr || *b != 5 ||
             hostbag == nullptr || tt == nullptr) {
    rc = kFailed;
  } else {
    const HdfsModuleTable* m = hdfsModule();
    rc = m == nullptr ? kFailed : m->hostbagAdd(hostbag, text.data(), int32_t(text.size()));
    // The whole line, value included, is kept for hostbagLines() once the module has taken it.
    if (rc == 0) files().hostbagLines.push_back(text);
  }
  if (result != nullptr) *result = rc;
}

// Replaces the earlier text; length 0 empties it. The log gets the length alone.
int32_t ttSetTextImpl(::TokenTrack* t, const char* text, int32_t length) {
  std::lock_guard guard(state().lock);
  if (auto failure = enter("ttSetText " + std::to_string(length))) return *failure;
  TokenTrack* tt = track(t);
  if (tt == nullptr || text == nullptr || length < 0) return kFailed;
  tt->text.assign(text, size_t(length));
  return 0;
}
// One body serves three slots. Name is both what is logged and what picks the action: ttReset
// empties the text, ttDestroy ends the track, and ttEnd just checks that the track is alive.
template <const char* Name>
int32_t ttStepImpl(::TokenTrack* t) {
  std::lock_guard guard(state().lock);
  // Kept instead of returned at once, since the track must be looked up, and for ttDestroy ended,
  // first.
  const std::optional<int32_t> failure = enter(Name);
  TokenTrack* tt = track(t);
  if (tt == nullptr) return kFailed;
  // A track is gone after ttDestroy, also when the call reports a failure.
  if (std::strcmp(Name, "ttDestroy") == 0) tt->live = false;
  if (failure) return *failure;
  if (std::strcmp(Name, "ttReset") == 0) tt->text.clear();
  return 0;
}
// Named arrays because a string literal cannot be a template argument.
constexpr char kTtEnd[] = "ttEnd", kTtReset[] = "ttReset", kTtDestroy[] = "ttDestroy";

::TokenTrack* ttCreateImpl(void*) {
  std::lock_guard guard(state().lock);
  if (enter("ttCreate")) return nullptr;
  // Held by unique_ptr so that the address given out as the handle stays the same while the vector
  // grows.
  files().tracks.push_back(std::make_unique<TokenTrack>());
  return reinterpret_cast<::TokenTrack*>(files().tracks.back().get());
}

// Option and value are logged but not stored; the answer depends on the track being alive.
int32_t ttSetOptionImpl(::TokenTrack* t, int32_t option, int32_t value) {
  std::lock_guard guard(state().lock);
  if (auto failure = enter("ttSetOption " + std::to_string(option) + " " + std::to_string(value))) return *failure;
  return track(t) != nullptr ? 0 : kFailed;
}

// setSlot takes a void pointer, so the casts below would hide a wrong signature. These checks turn
// one into a compile error.
static_assert(std::is_same_v<decltype(svcFilerefAssignImpl), SvcFilerefAssignFn>);
static_assert(std::is_same_v<decltype(svcFilerefDeassignImpl), SvcFilerefFn>);
static_assert(std::is_same_v<decltype(svcFilerefExistsImpl), SvcFilerefFn>);
static_assert(std::is_same_v<decltype(svcFileOpenImpl), SvcFileOpenFn>);
static_assert(std::is_same_v<decltype(svcFileCloseImpl), SvcFileCloseFn>);
static_assert(std::is_same_v<decltype(svcFileDeleteImpl), SvcFilerefFn>);
static_assert(std::is_same_v<decltype(svcHostbagAddImpl), SvcHostbagAddFn>);
static_assert(std::is_same_v<decltype(ttSetTextImpl), TtSetTextFn>);
static_assert(std::is_same_v<decltype(ttStepImpl<kTtEnd>), TtTrackFn>);
static_assert(std::is_same_v<decltype(ttCreateImpl), TtCreateFn>);
static_assert(std::is_same_v<decltype(ttSetOptionImpl), TtSetOptionFn>);

ServiceGroup fileServices([] {
  {
    // The inner block releases the lock before the slots are filled.
    std::lock_guard guard(state().lock);
    removeTemps();
    // Also loads the module if it can be found. Without it the other services still work, and
    // assigns of kind zavxbamv fail.
    if (const HdfsModuleTable* m = hdfsModule()) m->reset();
  }
  setSlot(39, 197, reinterpret_cast<void*>(&svcFilerefAssignImpl));
  setSlot(39, 198, reinterpret_cast<void*>(&svcFilerefDeassignImpl));
  setSlot(39, 200, reinterpret_cast<void*>(&svcFilerefExistsImpl));
  setSlot(39, 207, reinterpret_cast<void*>(&svcFileOpenImpl));
  setSlot(39, 210, reinterpret_cast<void*>(&svcFileCloseImpl));
  setSlot(39, 219, reinterpret_cast<void*>(&svcHostbagAddImpl));
  setSlot(39, 221, reinterpret_cast<void*>(&svcFileDeleteImpl));
  setSlot(40, 20, reinterpret_cast<void*>(&ttSetTextImpl));
  setSlot(40, 21, reinterpret_cast<void*>(&ttStepImpl<kTtEnd>));
  setSlot(40, 22, reinterpret_cast<void*>(&ttStepImpl<kTtReset>));
  setSlot(40, 26, reinterpret_cast<void*>(&ttCreateImpl));
  setSlot(40, 27, reinterpret_cast<void*>(&ttStepImpl<kTtDestroy>));
  setSlot(40, 38, reinterpret_cast<void*>(&ttSetOptionImpl));
});
}  // namespace

// The name must come without trailing blanks, as it is looked up as it stands. A module's fileref
// has no local path and gives nullopt, like an unknown one.
std::optional<std::string> filerefLocalPath(const std::string& name) {
  std::lock_guard guard(state().lock);
  auto it = files().refs.find(name);
  if (it == files().refs.end() || it->second.kind != "TEMP") return std::nullopt;
  return it->second.path;
}

// Returns copies in name order, so the caller can use them after the lock is released.
std::vector<FilerefEntry> filerefs() {
  std::lock_guard guard(state().lock);
  std::vector<FilerefEntry> out;
  for (const auto& [name, ref] : files().refs) out.push_back({name, ref.kind, ref.path});
  return out;
}

std::vector<std::string> hostbagLines() {
  std::lock_guard guard(state().lock);
  return files().hostbagLines;
}

// Lists what has not been closed or destroyed, such as "file #LN00001 open". It is empty when the
// callers have cleaned up after themselves.
std::vector<std::string> liveFileObjects() {
  std::lock_guard guard(state().lock);
  std::vector<std::string> out;
  for (const auto& [file, name] : files().open) out.push_back("file " + name + " open");
  for (const auto& t : files().tracks)
    if (t->live) out.push_back("token track");
  return out;
}

namespace detail {
std::string moduleFolder() {
  const State& s = state();
  if (!s.moduleDir.empty()) return s.moduleDir;
  if (const char* env = std::getenv("TARNWICK_MODULE_DIR"); env != nullptr && *env != '\0') return env;
  return TARNWICK_MODULE_DIR;
}
}  // namespace detail

}  // namespace standin
