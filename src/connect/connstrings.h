// Helpers the connect files share for the record's counted copies.
#pragma once
#include <string_view>

#include "frame/connrecord.h"
#include "frame/optionrecords.h"

// Copies the DBMS text of an option row that has a value into a record slot.
void copyoption(CountedText& slot, const OptionSet* libopts, int32_t row, MemoryPool* pool);
std::string_view countedview(const CountedText& t);
