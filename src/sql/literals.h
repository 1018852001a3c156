// DATE, TIME, DATETIME and INTERVAL literals in Impala's terms, appended to an
// SQL text. The value hooks run them on the generator's text, the constant
// formatters on a buffer laid over their 1024-byte record. Each answers
// kLiteralWritten, kNoLiteral, kNotWholeNumber, kLiteralNotTranscoded or the
// failure of a text append (frame/sqlgen.h).
#pragma once
#include "frame/controlblock.h"
#include "frame/sqlgen.h"

StatusCode ipdatlit(EngineControlBlock* ecb, double value, SqlTextBuffer* out);
StatusCode iptimlit(EngineControlBlock* ecb, double value, SqlTextBuffer* out);
StatusCode ipdtmlit(EngineControlBlock* ecb, double value, SqlTextBuffer* out);
// seconds: the length of a time span.
StatusCode ipdttmi(EngineControlBlock* ecb, double seconds, SqlTextBuffer* out);
