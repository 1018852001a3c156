// Driver choice, connection strings, connect and disconnect: the routines
// that turn a library's options into a live ODBC connection and back.
#pragma once
#include "frame/connrecord.h"
#include "frame/optionrecords.h"

struct ConnectionContext;
struct FunctionMapRequest;

// Vendor codes of the ODBC driver the engine asks for.
constexpr int32_t kVendorCloudera = 1;
constexpr int32_t kVendorDataDirect = 2;
constexpr int32_t kVendorMapR = 3;

constexpr int32_t kConnStringSize = 1024;  // 1023 characters and a NUL

// ---- driver choice and connection strings (vendor.cpp, connstring.cpp) -----
int32_t getdrivervendor(OptionSet* libopts);
int32_t printdriverprefix(OptionSet* libopts, int32_t vendor, char* out, int32_t room);
int32_t printkerberosattrs(OptionSet* libopts, int32_t vendor, char* out, int32_t room);
StatusCode buildconnstring(ConnectionRecord* record, OptionSet* libopts, int32_t vendor, MemoryPool* pool);

// ---- connect and disconnect (connect.cpp, disconnect.cpp) ------------------
// What a library's options make of the parts of its ConnectionRecord that
// change what every user of the connection does: the byte widths (read
// buffers, CREATE TABLE lengths) and whether it is a dummy connection.
struct ConnectionShape {
  int32_t dbMaxBytes;
  int32_t clientMaxBytes;   // 0: the engine's bytes per character
  uint8_t dummyConnect;
};
ConnectionShape connectionshape(const OptionSet* libopts, int32_t bytesPerChar);

StatusCode ipconnect(ConnectionContext* conn);
StatusCode ipdisconnect(ConnectionContext* conn);
int32_t ipconnmatch(ConnectionContext* conn, ConnectionRecord** other);
StatusCode ipdsname(OptionSet* libopts, const char** text, int32_t* length);
void freeconnstrings(MemoryPool* pool, ConnectionRecord* record);
StatusCode freeconnstmts(ConnectionContext* conn, ErrorRecord* err);

// ---- connection prompt (prompt.cpp) ----------------------------------------
StatusCode ipprompt(ConnectionContext* conn);
