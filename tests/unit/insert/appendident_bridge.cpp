// Until the engine's own appendident is linked in, the insert tests quote
// names by its rules for the flags the insert passes: 0x04 always, 0x02 when
// data set generic row 17 says YES; the quote is QUOTE_CHAR or the
// connection's identifier quote; a name holding the quote is refused. A weak
// definition: the engine's strong one replaces it.
#include <cstring>

#include "frame/connrecord.h"
#include "frame/controlblock.h"
#include "frame/optionrecords.h"
#include "frame/routines.h"
#include "options/optionrows.h"

__attribute__((weak)) StatusCode appendident(ConnectionContext* conn, OptionSet* libopts, OptionSet* dsopts,
                                             const char* name, int32_t namelen, uint32_t flags, SqlTextBuffer* out) {
  if (namelen <= 0) return 0;
  bool quote = (flags & 0x04) != 0;
  if (!quote && (flags & 0x02) != 0 && dsopts != nullptr && dsopts->genericTable != nullptr) {
    const OptionValue* v = dsopts->genericTable[17].value;
    quote = v != nullptr && v->slot[0].length == 3 && strncasecmp(v->slot[0].text, "YES", 3) == 0;
  }
  EngineControlBlock* ecb = conn->ecb;
  const char* q = conn->record->identifierQuote;
  int32_t qlen = static_cast<int32_t>(std::strlen(q));
  if (libopts != nullptr && libopts->table != nullptr && libopts->table[libopt::kQuoteChar].present != 0) {
    const CountedText& t = libopts->table[libopt::kQuoteChar].value->slot[0];
    q = t.text, qlen = t.length;
  }
  if (quote && qlen > 0 && memmem(name, static_cast<size_t>(namelen), q, static_cast<size_t>(qlen)) != nullptr)
    return static_cast<StatusCode>(0x80201824);
  if (quote)
    if (StatusCode rc = ecb->fwTextAppend(q, qlen, out)) return rc;
  if (StatusCode rc = ecb->fwTextAppend(name, namelen, out)) return rc;
  return quote ? ecb->fwTextAppend(q, qlen, out) : 0;
}
