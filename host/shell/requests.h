// Requests of zavhost that live in their own files. Each answers true when
// the request succeeded; main.cpp's request table names them.
#pragma once
#include "host/shell/session.h"

namespace zavhost {
bool odbcinfo(Session& s, const Args& args);
}  // namespace zavhost
