// The stand-in HDFS access module `zavxbamv`. A hostbag holds what the engine
// put into the option container: user, password and the configuration lines.
// When the cfg line names a fileref (no apostrophes) the module reads the
// Hadoop client configuration document behind it and takes the file system
// address from fs.defaultFS, as a real client would; a document without one,
// or with one that is not hdfs:// or maprfs://, makes every assign fail. A
// null hostbag is the default configuration.
// HDFS paths are files under the folder HDFS_STANDIN_DIR names.
#include "host/hdfs/hdfsmodule.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "host/runtime/standin.h"

namespace {

constexpr int32_t kFailed = standin::kFailed;

// `hostbagAddImpl` writes both maps together, so every key in `values` has an entry in `quoted`;
// `fileSystem` relies on that when it calls `at("cfg")`.
struct Hostbag {
  std::map<std::string, std::string> values;   // user, pass, cfg, envvar, picklist
  std::map<std::string, bool> quoted;
};

struct Reference {
  std::string path;      // the HDFS path
  std::string local;     // its file under the folder
  std::string address;   // file system address
};

// The host sees only `base`; `altHandle` inside it carries the address of the whole record, which
// is how `writeAlt` gets back to the stream.
struct OpenFile {
  HostFile base{};
  FILE* stream = nullptr;
  std::string path;
};

// Guards the three lists below. `owned`, `refOf` and `fileSystem` do not lock but run with it
// held, and since the mutex is not recursive they must not take it themselves.
std::mutex g_lock;
std::vector<std::unique_ptr<Hostbag>> g_bags;
std::vector<std::unique_ptr<Reference>> g_refs;
std::vector<std::unique_ptr<OpenFile>> g_files;

// Compares addresses without dereferencing `p`, so a foreign or already freed pointer can be
// tested before it is cast. Null never matches, because the lists hold no null entries.
template <typename T>
bool owned(const std::vector<std::unique_ptr<T>>& list, const void* p) {
  for (const auto& item : list)
    if (item.get() == p) return true;
  return false;
}

void resetImpl() {
  std::lock_guard guard(g_lock);
  // `OpenFile` has no destructor that closes its stream, so the streams must be closed before the
  // list is cleared. Every hostbag, reference and file handed out earlier is invalid afterwards.
  for (auto& f : g_files)
    if (f->stream != nullptr) std::fclose(f->stream);
  g_files.clear();
  g_refs.clear();
  g_bags.clear();
}

// key='value' with '' for one apostrophe, or key=value up to the end.
int32_t hostbagAddImpl(void** slot, const char* text, int32_t length) {
  if (slot == nullptr || text == nullptr || length <= 0) return kFailed;
  const std::string line(text, static_cast<size_t>(length));
  const size_t eq = line.find('=');
  if (eq == std::string::npos || eq == 0) return kFailed;
  const std::string key = line.substr(0, eq);
  if (key != "user" && key != "pass" && key != "cfg" && key != "envvar" && key != "picklist") return kFailed;
  std::string value;
  bool quoted = eq + 1 < line.size() && line[eq + 1] == '\'';
  if (quoted) {
    size_t i = eq + 2;
    bool closed = false;
    while (i < line.size()) {
      // A doubled apostrophe adds one and reading goes on; a single one ends the value and must be
      // the last character. So user='a''b' stores a'b, while user='a'x is refused.
      if (line[i] == '\'') {
        if (i + 1 < line.size() && line[i + 1] == '\'') {
          value += '\'';
          i += 2;
          continue;
        }
        closed = i + 1 == line.size();
        break;
      }
      value += line[i++];
    }
    if (!closed) return kFailed;
  } else {
    value = line.substr(eq + 1);
  }
  // Parsing is finished by now, so a malformed line neither creates a hostbag nor changes `*slot`.
  std::lock_guard guard(g_lock);
  auto* bag = static_cast<Hostbag*>(*slot);
  // The first accepted line creates the hostbag and stores it in the caller's slot; later lines
  // add to it, and a repeated key replaces its earlier value.
  if (bag == nullptr) {
    g_bags.push_back(std::make_unique<Hostbag>());
    bag = g_bags.back().get();
    *slot = bag;
  } else if (!owned(g_bags, bag)) {
    standin::recordProblem("zavxbamv: hostbag not made by the module");
    return kFailed;
  }
  bag->values[key] = value;
  bag->quoted[key] = quoted;
  return 0;
}

// Decodes the five named entities in a single pass, so decoded text is not decoded again:
// "&amp;lt;" becomes "&lt;", not "<".
std::string xmlText(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    static const std::pair<const char*, char> entities[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
    bool matched = false;
    for (auto [name, c] : entities)
      if (s.compare(i, std::strlen(name), name) == 0) {
        out += c;
        // Leaves `i` on the entity's semicolon; the loop's own increment then steps past it.
        i += std::strlen(name) - 1;
        matched = true;
        break;
      }
    // Any other ampersand, numeric references included, empties the whole value, which
    // `fileSystem` then refuses because it lacks an accepted prefix.
    if (!matched) return {};   // not well-formed
  }
  return out;
}

// The value of a property of a configuration document, or "" when absent.
std::string property(const std::string& doc, const std::string& name) {
  const std::string key = "<name>" + name + "</name>";
  const size_t at = doc.find(key);
  if (at == std::string::npos) return {};
  const size_t open = doc.find("<value>", at + key.size());
  const size_t close = open == std::string::npos ? open : doc.find("</value>", open);
  if (close == std::string::npos) return {};
  return xmlText(doc.substr(open + 7, close - open - 7));
}

// The file system address: from the document a cfg fileref names, else none.
bool fileSystem(const Hostbag& bag, std::string& address) {
  auto cfg = bag.values.find("cfg");
  // No document is read in this case. The missing-key test must come first, since `at` throws for
  // an absent key.
  if (cfg == bag.values.end() || bag.quoted.at("cfg")) {
    address = "hdfs://";
    return true;
  }
  const std::optional<std::string> local = standin::filerefLocalPath(cfg->second);
  if (!local) return false;
  std::ifstream in(*local, std::ios::binary);
  std::stringstream doc;
  doc << in.rdbuf();
  const std::string text = doc.str();
  // The text must start and end exactly with these tags: an XML declaration in front or a newline
  // at the end makes it fail. A file that could not be read gives empty text and fails here too.
  // The size test keeps `size() - 16` from wrapping.
  if (text.rfind("<configuration>", 0) != 0 || text.size() < 16 ||
      text.compare(text.size() - 16, 16, "</configuration>") != 0)
    return false;
  address = property(text, "fs.defaultFS");
  return address.rfind("hdfs://", 0) == 0 || address.rfind("maprfs://", 0) == 0;
}

// The leading slash is required because the path is appended directly to the root folder. Only a
// whole ".." component is refused: "/a/../b" fails, "/a..b" passes.
bool safePath(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  std::stringstream parts(path);
  for (std::string part; std::getline(parts, part, '/');)
    if (part == "..") return false;
  return path.find('\0') == std::string::npos;
}

int32_t assignImpl(void* hostbag, const char* path, int32_t length, void** reference) {
  std::lock_guard guard(g_lock);
  // No container: a connection without credentials or configuration options,
  // served by the client's default configuration.
  static const Hostbag none;
  if ((hostbag != nullptr && !owned(g_bags, hostbag)) || path == nullptr || length <= 0) return kFailed;
  const Hostbag& bag = hostbag != nullptr ? *static_cast<const Hostbag*>(hostbag) : none;
  const char* root = std::getenv(kHdfsRootVariable);
  if (root == nullptr || *root == '\0') return kFailed;
  auto ref = std::make_unique<Reference>();
  ref->path.assign(path, static_cast<size_t>(length));
  // The address is settled here and kept in the reference, so lines added to the hostbag later do
  // not change it.
  if (!safePath(ref->path) || !fileSystem(bag, ref->address)) return kFailed;
  ref->local = std::string(root) + ref->path;
  *reference = ref.get();
  g_refs.push_back(std::move(ref));
  return 0;
}

Reference* refOf(void* reference) {
  return owned(g_refs, reference) ? static_cast<Reference*>(reference) : nullptr;
}

int32_t existsImpl(void* reference) {
  std::lock_guard guard(g_lock);
  Reference* ref = refOf(reference);
  struct stat st{};
  return ref != nullptr && stat(ref->local.c_str(), &st) == 0 ? 0 : kFailed;
}

// Creates each folder above the file but not the last component: "/data/a/b" makes "/data" and
// "/data/a". Results of `mkdir` are ignored because existing folders fail as well; a folder that
// is really missing shows up when `fopen` fails.
void makeParents(const std::string& file) {
  for (size_t at = 1; (at = file.find('/', at)) != std::string::npos; ++at) mkdir(file.substr(0, at).c_str(), 0777);
}

int32_t writeAlt(uint64_t handle, const char* bytes, int64_t length, int32_t) {
  auto* file = reinterpret_cast<OpenFile*>(static_cast<uintptr_t>(handle));
  if (file == nullptr || file->stream == nullptr || length < 0) return kFailed;
  // An injected failure is returned before any byte is written, and also applies to empty writes.
  // It is named by the HDFS path, not the local one.
  if (standin::injecting())
    if (auto failure = standin::injected("fileWrite " + file->path)) return *failure;
  if (length == 0) return 0;
  return std::fwrite(bytes, 1, static_cast<size_t>(length), file->stream) == static_cast<size_t>(length) ? 0 : kFailed;
}
HostFileAltRoutines g_alt{{}, &writeAlt};

// Files of the module are written through the alternative routine table.
int32_t openImpl(void* reference, int32_t mode, HostFile** file) {
  std::lock_guard guard(g_lock);
  Reference* ref = refOf(reference);
  if (ref == nullptr || file == nullptr) return kFailed;
  makeParents(ref->local);
  // Creates the file or empties an existing one, whatever `mode` says.
  FILE* stream = std::fopen(ref->local.c_str(), "wb");
  if (stream == nullptr) return kFailed;
  auto open = std::make_unique<OpenFile>();
  open->stream = stream;
  open->path = ref->path;
  open->base.altHandle = reinterpret_cast<uintptr_t>(open.get());
  open->base.altRoutines = &g_alt;
  open->base.routines = nullptr;
  *file = &open->base;
  // Moving the `unique_ptr` does not move the record, so `*file` and `altHandle` stay valid until
  // close or reset.
  g_files.push_back(std::move(open));
  return 0;
}

int32_t closeImpl(HostFile* file) {
  std::lock_guard guard(g_lock);
  for (auto it = g_files.begin(); it != g_files.end(); ++it)
    if (&(*it)->base == file) {
      // Buffered bytes may only reach the disk here, so a write error can first appear as this
      // result. The record goes either way, and a second close of the same file returns `kFailed`.
      const int rc = std::fclose((*it)->stream);
      g_files.erase(it);
      return rc == 0 ? 0 : kFailed;
    }
  return kFailed;
}

int32_t removeImpl(void* reference) {
  std::lock_guard guard(g_lock);
  Reference* ref = refOf(reference);
  return ref != nullptr && unlink(ref->local.c_str()) == 0 ? 0 : kFailed;
}

// Unknown or null references are ignored. Files opened through the reference stay usable, since
// `OpenFile` keeps its own copy of the path.
void deassignImpl(void* reference) {
  std::lock_guard guard(g_lock);
  for (auto it = g_refs.begin(); it != g_refs.end(); ++it)
    if (it->get() == reference) {
      g_refs.erase(it);
      return;
    }
}

// The text belongs to the reference and lasts until it is deassigned or the module is reset.
const char* addressImpl(void* reference) {
  std::lock_guard guard(g_lock);
  Reference* ref = refOf(reference);
  return ref != nullptr ? ref->address.c_str() : "";
}

// The bytes stay owned by the hostbag, so setting the key again or a reset can invalidate them.
// `*length` is left untouched when null is returned.
const char* hostbagValueImpl(void* hostbag, const char* key, int32_t* length) {
  std::lock_guard guard(g_lock);
  if (!owned(g_bags, hostbag) || key == nullptr) return nullptr;
  auto* bag = static_cast<Hostbag*>(hostbag);
  auto it = bag->values.find(key);
  if (it == bag->values.end()) return nullptr;
  if (length != nullptr) *length = static_cast<int32_t>(it->second.size());
  return it->second.data();
}

// Filled by position, so the order must match the fields of `HdfsModuleTable`. `exists` and
// `remove` share a signature, and swapping them would still compile.
const HdfsModuleTable g_table{&resetImpl,  &hostbagAddImpl, &assignImpl,   &existsImpl, &openImpl,
                              &closeImpl,  &removeImpl,     &deassignImpl, &addressImpl, &hostbagValueImpl};

}  // namespace

extern "C" __attribute__((visibility("default"))) const HdfsModuleTable* zavxbamv_table() { return &g_table; }
