/*
 * Builds a one-element JSON array through the jsonconfig library, checks its depth is 1, frees it,
 * and exits 0 only then.
 */
#include "jsonconfig/jsonconfig.h"

int main() {
  _jsonvalue* a = json_new_array(&json_ctx, 0);
  json_array_add(&json_ctx, a, json_new_number(&json_ctx, JSON_INTEGER, 1));
  const int ok = json_depth(&json_ctx, a) == 1 ? 0 : 1;
  json_free_value(&json_ctx, a);
  return ok;
}
