// Control functions of the ZAVIMPLA module, used by tests and the shell: which
// backend stands behind the slots of routine group 547, and the script of the
// `script` backend. The default backend is named by the environment variable
// ZAVIMPLA_BACKEND ("odbc" or "script"), odbc when it is unset.
//
// Script form (text, one directive per line; '#' starts a comment line):
//
//   [?]<routine> [key=value | key~=value]... -> <result> [answer=value]...
//       column name="A" type=4 size=10 digits=0 nullable=1 octets=4
//       row [status=N] value value ...
//   default <routine> [key=value]... -> <result> [answer=value]...
//
// Each plain line expects the next call, in order: the routine (cliPrepare,
// ...) and every key given must equal the call's argument (key~=value: the
// argument's text contains the value). '?' marks a call that may be left out.
// A `default` line answers any number of calls of its routine that the next
// expected line does not take. Values: "text" (escapes \" \\ \n \t), integers,
// null, and #N, the N-th handle this backend handed out (from 1, counting
// environments, connections and statements together).
// Arguments recorded per routine (the call log prints them the same way):
//   cliAllocEnv -; cliFreeEnv env; cliAllocConnect env; cliDisconnect conn;
//   cliAllocStmt conn number; cliFreeStmt stmt option number;
//   cliDriverConnect env conn text size prompt (the log masks PWD values);
//   cliPrepare, cliExecDirect stmt text; cliExecute stmt [params];
//   cliNumResultCols stmt; cliDescribeCols stmt columns; cliBindCol stmt column ctype length;
//   cliBindParameter stmt number io ctype sqltype size digits length;
//   cliFetch stmt; cliExtendedFetch stmt orientation offset; cliDataSources env direction;
//   cliGetInfo type size; cliGetTypeInfo stmt type;
//   cliTables stmt catalog schema table types; cliColumns, cliColumnPrivileges stmt catalog schema
//   table column; cliTablePrivileges, cliPrimaryKeys stmt catalog schema table;
//   cliProcedures stmt catalog schema procedure; cliProcedureColumns ... procedure column;
//   cliSpecialColumns stmt identifier catalog schema table scope nullable;
//   cliForeignKeys stmt pkcatalog pkschema pktable fkcatalog fkschema fktable;
//   cliStatistics stmt catalog schema table unique accuracy;
//   cliSetConnectAttr conn attribute value length; cliSetStmtAttr stmt attribute value length
//   (value is the number, the text, or "ptr" for pointer attributes);
//   cliCancel stmt; cliError stmt size; cliRowCount stmt; cliListenerEntry -.
// `params` of cliExecute lists the bound parameter values of each row sent,
// rows separated by ';' and values by ',' ("text", numbers, null, x'hex').
// Answers: native, state, message (the ErrorRecord; filled for every result
// other than 0), count (cliNumResultCols, cliRowCount), info (cliGetInfo),
// name and description (cliDataSources), out (cliDriverConnect), status
// (cliExecute: "0,6,5,..." the parameter status of each row, or "untouched"
// to leave the array as the caller left it; without it every row sent is
// marked success, or error when the result is a failure).
// cliListenerEntry -> 0 hands out the interrupt listener routine, any other
// result none.
// `column` lines describe the result for cliDescribeCols. `row` lines after a
// fetch give the rows that call returns (cliExtendedFetch: the whole block,
// with an optional row status); after any other call they become the
// statement's result set, which `-> drain` fetch lines serve: one row (or one
// block of the row array size) per call, then 100, and the line is done.
// Bound columns are filled by C type: char, wide char, binary, the integer
// types, double, float, date "YYYY-MM-DD", time "HH:MM:SS" and timestamp
// "YYYY-MM-DD HH:MM:SS[.fraction]"; null sets the indicator to -1.
// A call that does not fit the script is answered -1 with SQLSTATE HY000 and
// recorded as an error; zavimpla_script_done reports it.
#pragma once
#include <cstdint>

extern "C" {
// "odbc" or "script": 0, or -1 for an unknown name (the backend stays).
int32_t zavimpla_select_backend(const char* name);
// The backend now behind the slots.
const char* zavimpla_backend();
// Replaces the script, the call log and the recorded errors; 0, or -1 when
// the text does not parse (the reason is in zavimpla_script_errors).
int32_t zavimpla_load_script(const char* text);
// Every call the script backend received, one line each.
const char* zavimpla_call_log();
// 0 when every expected call came and nothing unexpected happened, else 1.
int32_t zavimpla_script_done();
// The recorded errors, one line each (empty when none).
const char* zavimpla_script_errors();
}

#ifdef __cplusplus
#include <dlfcn.h>

#include <cstring>
#include <string>

#include "frame/hostrecords.h"

// An ErrorRecord over a message buffer of the DiagnosticArea's capacity (and
// a guard byte run after it, so a write past the capacity shows).
struct CliErrorCapture {
  char message[kDiagMessageCapacity + 16];
  int32_t length = -1;
  ErrorRecord err{};
  CliErrorCapture() {
    std::memset(message, '#', sizeof message);
    err.message = message;
    err.messageLength = &length;
  }
  std::string state() const { return std::string(err.sqlState, strnlen(err.sqlState, sizeof err.sqlState)); }
  std::string text() const { return length < 0 ? std::string() : std::string(message, size_t(length)); }
};

// The module opened by path, with its slot table and control functions, for
// tests and tools that load it the way the host does.
struct ZavimplaModule {
  void* handle = nullptr;
  void** slots = nullptr;
  int32_t (*selectBackend)(const char*) = nullptr;
  int32_t (*loadScript)(const char*) = nullptr;
  const char* (*callLog)() = nullptr;
  int32_t (*scriptDone)() = nullptr;
  const char* (*scriptErrors)() = nullptr;

  bool open(const std::string& moduleDir) {
    handle = dlopen((moduleDir + "/libZAVIMPLA.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return false;
    auto table = reinterpret_cast<void** (*)(int32_t, int32_t)>(dlsym(handle, "zav_group_table"));
    slots = table ? table(547, 11) : nullptr;
    selectBackend = reinterpret_cast<int32_t (*)(const char*)>(dlsym(handle, "zavimpla_select_backend"));
    loadScript = reinterpret_cast<int32_t (*)(const char*)>(dlsym(handle, "zavimpla_load_script"));
    callLog = reinterpret_cast<const char* (*)()>(dlsym(handle, "zavimpla_call_log"));
    scriptDone = reinterpret_cast<int32_t (*)()>(dlsym(handle, "zavimpla_script_done"));
    scriptErrors = reinterpret_cast<const char* (*)()>(dlsym(handle, "zavimpla_script_errors"));
    return slots && selectBackend && loadScript && callLog && scriptDone && scriptErrors;
  }
  template <typename Fn>
  Fn* slot(int n) const { return reinterpret_cast<Fn*>(slots[n]); }
  ~ZavimplaModule() {
    if (handle) dlclose(handle);
  }
};
#endif
