// Output column description: before the host creates a table from its own
// data, ipodesc gives every host column the Impala type, length, scale,
// nullability, user type text and partition position it will get; ipbufsize
// tells the host the value buffer two kinds of columns need.
#pragma once
#include "frame/binding.h"

StatusCode ipodesc(StatementContext* ctx);
StatusCode ipbufsize(StatementContext* ctx, HostColumn* col, int32_t* size);

// True when character values cross as UCS-2: the one test behind the wide
// SQL type, its buffer size and the transcoding.
bool wideCharacterBinding(const EngineControlBlock* ecb);
