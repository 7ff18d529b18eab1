// Depth-first walks over a value tree with an explicit stack, a callback that
// releases the tree while it is walked, and release with an explicit stack.
#pragma once

#include <cstdint>

#include "jsonconfig/json.h"
#include "jsonconfig/jsonctx.h"

enum {
  JSON_WALK_NONE = 0,
  JSON_WALK_START = 1,
  JSON_WALK_HAVE_OBJECT = 2,
  JSON_WALK_HAVE_ARRAY = 3,
  JSON_WALK_HAVE_MEMBER = 4,
  JSON_WALK_HAVE_VALUE = 5,
  JSON_WALK_DONE_OBJECT = 6,
  JSON_WALK_DONE_ARRAY = 7,
  JSON_WALK_END = 8,
};

// Display names of the steps, in code order.
extern const char* const jsonwalk_step_strings[9];

// What the callback is told about the delivered item.
struct json_walk_step {
  int32_t step;
  int32_t depth;
  int32_t index;
  _jsonvalue* parent;
  struct json_ctx* ctx;
};

// Returns 0 to continue, -1 to suspend, anything else to stop the walk with
// that value. `item` is a _jsonvalue*, or a json_member* for Have Member.
typedef int32_t (*json_walk_callback)(const json_walk_step* step, void* item, void* user_data);

enum {
  JSON_WALKER_NEW = 0,
  JSON_WALKER_ENTER = 1,
  JSON_WALKER_ITEMS = 2,
  JSON_WALKER_LEAVE = 3,
  JSON_WALKER_FINISHED = 8,
  JSON_WALKER_FAILED = 9,
};

struct json_walk_frame {
  _jsonvalue* container;
  uint64_t next;  // index of the next item
};

struct json_intwalker {
  int32_t state;
  json_walk_frame* base;
  json_walk_frame* end;  // end of the allocated room
  json_walk_frame* top;  // current frame
  _jsonvalue* root;
  struct json_ctx* ctx;
  int32_t depth;      // depth at a suspension
  int32_t max_depth;  // containers at this depth are not entered; <= 0 no limit
};

json_intwalker* json_new_intwalker(struct json_ctx* ctx, _jsonvalue* root, int32_t max_depth);
// 0 finished, -1 suspended, 12 frame stack cannot grow, 22 walker finished or
// failed, or the callback's own stop value.
int32_t json_intwalk(json_intwalker* walker, json_walk_callback callback, void* user_data);
void json_free_intwalker(json_intwalker* walker);
int32_t json_walk(struct json_ctx* ctx, _jsonvalue* root, int32_t max_depth,
                  json_walk_callback callback, void* user_data);

// Callback that releases the tree as it is walked; always returns 0.
int32_t walk_free(const json_walk_step* step, void* item, void* user_data);

// Release record for json_free.
struct json_release {
  struct json_ctx* ctx;
  _jsonvalue* value;
  int32_t depth_hint;  // frames to start with; 0 releases recursively
};

// Releases the record's tree and sets the record's value to null.
void json_free(json_release* release);
