// Helpers the connect files share: the record's counted copies and the
// handling of a driver's diagnostic.
#pragma once
#include <string_view>

#include "frame/connrecord.h"
#include "frame/optionrecords.h"

struct ConnectionContext;

// Copies the DBMS text of an option row that has a value into a record slot.
void copyoption(CountedText& slot, const OptionSet* libopts, int32_t row, MemoryPool* pool);
std::string_view countedview(const CountedText& t);

// Option combinations the connection string refuses: DATASRC with SERVER
// (IMP_DSN_WITH_SERVER), USER or PWD with a Kerberos principal
// (IMP_PRINCIPAL_WITH_USER).
bool dsnwithserver(const OptionSet* libopts);
bool principalwithuser(const OptionSet* libopts);

// The driver's diagnostic into the context's area (kind 5); the support
// module's code when it gives one, else the message argument and `own`.
StatusCode recorddrivererror(ConnectionContext* conn, const ErrorRecord& err, StatusCode own);
