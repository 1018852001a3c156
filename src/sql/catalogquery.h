// Pass-through catalog calls: the argument slots of an "IMPALA::" text.
#pragma once
#include <cstdint>

constexpr int32_t kCatalogArgSlots = 6;
constexpr int32_t kCatalogArgMax = 64;

// Each slot holds one argument and its length; length 0 is a null argument.
struct CatalogArgs {
  char text[kCatalogArgSlots][kCatalogArgMax + 1];
  int32_t length[kCatalogArgSlots];
};

// Fills the six slots from an "IMPALA::" text (prefix included).
void parsecatalogargs(const char* text, int32_t length, CatalogArgs* out);
