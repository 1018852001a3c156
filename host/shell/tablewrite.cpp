// The write requests of zavhost: `create LIBREF TABLE FILE.csv [DSOPTIONS]`
// makes a table from a CSV file whose first line names the columns as
// name:type (num, num(w), num(w.d), char(n), varchar(n), date, time,
// datetime) and appends its rows; `append LIBREF TABLE FILE.csv [DSOPTIONS]`
// appends the rows of a CSV file to a table as it is, matching the header's
// names (a type after a colon is ignored) to the table's columns. An empty
// field is NULL. Dates are yyyy-mm-dd, times hh:mm:ss[.f], datetimes both.
// With BULKLOAD=YES the rows go through the bulk loader, and the request
// shows the data file it wrote in HDFS (the folder HDFS_STANDIN_DIR names);
// BL_DELETE_DATAFILE=NO keeps the file for the show.
//
// The file is text in the session's encoding. A value longer than its
// column, a text that is not in that encoding, a field that is no value of
// its column or a quote never closed stops the file there, naming the line
// (and the column); the rows before it are written, and the count says how
// many the engine wrote.
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "frame/filerecord.h"
#include "host/runtime/standin.h"
#include "host/runtime/tablehost.h"
#include "host/shell/requests.h"

namespace zavhost {
namespace {

// A CSV file read a record at a time; a quoted field may hold commas,
// doubled quotes and line breaks, so a record may take more than one line.
// The bytes are text in the session's encoding.
class CsvFile {
 public:
  explicit CsvFile(std::istream& in) : in_(in) {}
  // The fields of the next record; false at the end of the file, or with
  // `error` set when the file is not CSV there.
  bool next(std::vector<std::string>* fields, std::string* error);
  int line() const { return first_; }   // where the last record began

 private:
  std::istream& in_;
  int read_ = 0;    // lines read so far
  int first_ = 0;
};

bool CsvFile::next(std::vector<std::string>* fields, std::string* error) {
  fields->clear();
  error->clear();
  std::string line;
  if (!std::getline(in_, line)) return false;
  first_ = ++read_;
  std::string field;
  bool quoted = false;
  for (size_t i = 0;; ++i) {
    if (i == line.size()) {
      if (!quoted) break;
      if (!std::getline(in_, line)) {
        *error = "line " + std::to_string(first_) + ": a quote opened on this line is never closed";
        return false;
      }
      ++read_;
      field += '\n';
      i = static_cast<size_t>(-1);
      continue;
    }
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') field += '"', ++i;
      else if (c == '"') quoted = false;
      else field += c;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields->push_back(field);
      field.clear();
    } else if (c != '\r' || i + 1 != line.size()) {
      field += c;
    }
  }
  fields->push_back(field);
  return true;
}

// The session's encoding by the name its user reads.
const char* encodingName(int32_t id) {
  switch (id) {
    case standin::kUtf8: return "UTF-8";
    case standin::kLatin1: return "Latin-1";
    case standin::kCp932: return "CP932";
    default: return "the host's";
  }
}

std::string joined(const Args& args, size_t from) {
  std::string text;
  for (size_t i = from; i < args.size(); ++i) text += (i > from ? " " : "") + args[i];
  return text;
}

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The HDFS files assigned through the HDFS module, by fileref name.
std::set<std::string> hdfsFilerefs() {
  std::set<std::string> names;
  for (const standin::FilerefEntry& f : standin::filerefs())
    if (f.kind == "zavxbamv") names.insert(f.name);
  return names;
}

// A data file's bytes as the user reads them: a row a line, 0x01 as ^A and
// other control bytes as ^X; the byte behind a backslash is shown as it
// stands (a line feed there as ^J), so an escaped line feed stays in its row.
void showBytes(const std::string& bytes) {
  auto visible = [](unsigned char c) {
    if (c < 0x20) return std::string("^") + static_cast<char>(c + '@');
    if (c == 0x7F) return std::string("^?");
    return std::string(1, static_cast<char>(c));
  };
  std::string line = "    ";
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '\\' && i + 1 < bytes.size()) {
      line += '\\' + visible(static_cast<unsigned char>(bytes[++i]));
    } else if (c == '\n') {
      std::cout << line << "\n";
      line = "    ";
    } else {
      line += visible(c);
    }
  }
  if (line != "    ") std::cout << line << "\n";
}

// Where the data file of a bulk load is now: where it was written, under the
// temporary table when LOAD DATA moved it there, or gone with that table.
void showDataFile(const std::string& hdfsPath) {
  const char* root = std::getenv("HDFS_STANDIN_DIR");
  std::cout << "  data file " << hdfsPath;
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path local = fs::path(root) / fs::path(hdfsPath).relative_path();
  if (!fs::is_regular_file(local, ec)) {
    local.clear();
    const std::string name = fs::path(hdfsPath).filename();
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
      if (it->is_regular_file(ec) && it->path().filename() == name) local = it->path();
    if (local.empty()) {
      std::cout << " was loaded and went with the temporary table (BL_DELETE_DATAFILE=NO keeps it)\n";
      return;
    }
    std::cout << ", moved by LOAD DATA to /" << fs::relative(local, root, ec).string();
  }
  std::ifstream in(local, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::cout << " (" << bytes.str().size() << " bytes, 0x01 shown as ^A):\n";
  showBytes(bytes.str());
}

// Appends the file's records through the writer; `where[i]` is the writer's
// column of field i, or -1.
bool appendRows(const std::string& title, tablehost::Writer& w, CsvFile& csv, const std::vector<int>& where) {
  const FileRecord* file = w.context().file;
  const bool bulk = file != nullptr && (file->flags & FR_BULKLOAD) != 0;
  const std::set<std::string> before = hdfsFilerefs();
  const char* hdfs = std::getenv("HDFS_STANDIN_DIR");
  const bool noHdfs = hdfs == nullptr || *hdfs == '\0';
  if (bulk && noHdfs) std::cout << title << ": BULKLOAD=YES, but HDFS_STANDIN_DIR names no HDFS folder for the data file\n";
  std::vector<std::string> fields;
  std::string error;
  bool ok = true;
  const int32_t encoding = standin::sessionEncoding();
  while (ok && csv.next(&fields, &error)) {
    const int line = csv.line();
    if (fields.size() == 1 && fields[0].empty()) continue;
    if (fields.size() != where.size()) {
      std::cout << title << ": line " << line << " has " << fields.size() << " fields, the header " << where.size()
                << "\n";
      ok = false;
      break;
    }
    for (size_t i = 0; i < w.columns().size(); ++i) w.setMissing(i);
    for (size_t i = 0; ok && i < fields.size(); ++i) {
      if (where[i] < 0) continue;
      const tablehost::Column& column = w.columns()[static_cast<size_t>(where[i])];
      const std::string at = title + ": line " + std::to_string(line) + ", column " + column.name + ": ";
      if (column.kind == tablehost::Kind::Character && !standin::isText(fields[i], encoding)) {
        std::cout << at << "the text is not " << encodingName(encoding) << ", the session's encoding\n";
        ok = false;
      } else if (column.kind == tablehost::Kind::Character && fields[i].size() > static_cast<size_t>(column.length)) {
        std::cout << at << "the value has " << fields[i].size() << " bytes, the column holds " << column.length << "\n";
        ok = false;
      } else if (!w.setValue(static_cast<size_t>(where[i]), fields[i])) {
        std::cout << at << "'" << fields[i] << "' is no value of the column\n";
        ok = false;
      }
    }
    if (!ok) break;
    const StatusCode rc = w.insert();
    if (tablehost::failed(rc)) {
      std::cout << title << ": line " << line << ": " << hexCode(rc) << "\n";
      showStatementFailure(w, rc);
      ok = false;
    }
  }
  if (!error.empty()) {
    std::cout << title << ": " << error << "\n";
    ok = false;
  }
  // The close writes the rows still buffered, also after a failure.
  const StatusCode rc = w.finish();
  std::cout << title << ": " << hexCode(rc) << " (" << w.rows() << (w.rows() == 1 ? " row" : " rows") << " written)\n";
  if (rc != 0) showStatementFailure(w, rc);
  if (bulk && !noHdfs)
    for (const standin::FilerefEntry& f : standin::filerefs())
      if (f.kind == "zavxbamv" && before.count(f.name) == 0) showDataFile(f.path);
  return ok && !tablehost::failed(rc);
}

bool openFile(const std::string& title, const std::string& path, std::ifstream* in, CsvFile* csv,
              std::vector<std::string>* header) {
  in->open(path, std::ios::binary);
  if (!*in) {
    std::cout << title << ": cannot read " << path << "\n";
    return false;
  }
  std::string error;
  if (!csv->next(header, &error) || (header->size() == 1 && (*header)[0].empty())) {
    std::cout << title << ": " << path << (error.empty() ? " has no header line" : ": " + error) << "\n";
    return false;
  }
  return true;
}

}  // namespace

bool createTable(Session& s, const Args& args) {
  if (args.size() < 3) {
    std::cout << "create: give the library, the table and the CSV file\n";
    return false;
  }
  const std::string title = "create " + args[0] + " " + args[1];
  Library* lib = findLibrary(s, args[0]);
  if (lib == nullptr) {
    std::cout << title << ": " << args[0] << " is not assigned\n";
    return false;
  }
  std::ifstream in;
  CsvFile csv(in);
  std::vector<std::string> header;
  if (!openFile(title, args[2], &in, &csv, &header)) return false;
  std::vector<tablehost::NewColumn> columns;
  std::vector<int> where;
  for (const std::string& spec : header) {
    tablehost::NewColumn c;
    std::string why;
    if (!tablehost::parseColumn(spec, &c, &why)) {
      std::cout << title << ": " << why << "\n";
      return false;
    }
    where.push_back(static_cast<int>(columns.size()));
    columns.push_back(std::move(c));
  }
  tablehost::Writer w(lib->context);
  applyDataSetRows(s, w);
  const StatusCode rc = w.create(args[1], columns, joined(args, 3));
  if (rc != 0) {
    std::cout << title << ": " << hexCode(rc) << "\n";
    showStatementFailure(w, rc);
    if (tablehost::failed(rc)) return false;
  }
  return appendRows(title, w, csv, where);
}

bool appendTable(Session& s, const Args& args) {
  if (args.size() < 3) {
    std::cout << "append: give the library, the table and the CSV file\n";
    return false;
  }
  const std::string title = "append " + args[0] + " " + args[1];
  Library* lib = findLibrary(s, args[0]);
  if (lib == nullptr) {
    std::cout << title << ": " << args[0] << " is not assigned\n";
    return false;
  }
  std::ifstream in;
  CsvFile csv(in);
  std::vector<std::string> header;
  if (!openFile(title, args[2], &in, &csv, &header)) return false;
  tablehost::Writer w(lib->context);
  applyDataSetRows(s, w);
  const StatusCode rc = w.append(args[1], joined(args, 3));
  if (rc != 0) {
    std::cout << title << ": " << hexCode(rc) << "\n";
    showStatementFailure(w, rc);
    if (tablehost::failed(rc)) return false;
  }
  std::vector<int> where;
  for (const std::string& field : header) {
    const std::string name = field.substr(0, field.find(':'));
    int found = -1;
    for (size_t i = 0; i < w.columns().size() && found < 0; ++i)
      if (sameName(w.columns()[i].name, name)) found = static_cast<int>(i);
    if (found < 0) {
      std::cout << title << ": the table has no column " << name << "\n";
      return false;
    }
    where.push_back(found);
  }
  return appendRows(title, w, csv, where);
}

}  // namespace zavhost
