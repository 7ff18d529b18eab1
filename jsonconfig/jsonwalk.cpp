/*
 * Walks a value tree depth first without recursion, keeping one frame per open container on a heap
 * stack that doubles as needed. json_intwalk is a resumable state machine: Enter reports a
 * container, Items reports each member or value and pushes a frame for a child container within
 * the depth limit, and Leave reports the container's end and pops back to the parent. A callback
 * result of -1 suspends, and the next call resumes in the same state; any other non-zero result
 * fails the walker for good. walk_free is a callback that releases the tree during such a walk,
 * and json_free releases a tree with its own frame stack.
 */
#include "jsonconfig/jsonwalk.h"

#include <climits>
#include <cstring>

const char* const jsonwalk_step_strings[9] = {
    "None",        "Start",       "Have Object", "Have Array", "Have Member",
    "Have Value",  "Done Object", "Done Array",  "End",
};

namespace {

constexpr int32_t kSuspend = -1;
constexpr int kInitialFrames = 8;

inline bool is_container(const _jsonvalue* v) {
  return v && (v->type == JSON_ARRAY || v->type == JSON_OBJECT);
}

inline uint64_t item_count(const _jsonvalue* v) {
  return v->value.set ? v->value.set->count : 0;
}

// Doubles the room of the frame stack; false when the memory is refused.
bool grow_frames(json_intwalker* w) {
  // Offsets, not pointers, survive the realloc: top and end are rebuilt from the new base, so any
  // frame pointer held across this call is stale afterwards.
  size_t used = static_cast<size_t>(w->top - w->base);
  size_t room = static_cast<size_t>(w->end - w->base);
  size_t bigger = room * 2;
  auto* frames = static_cast<json_walk_frame*>(
      w->ctx->realloc(w->ctx, w->base, bigger * sizeof(json_walk_frame)));
  if (!frames) return false;
  w->base = frames;
  w->end = frames + bigger;
  w->top = frames + used;
  return true;
}

}  // namespace

// Needs malloc and free in the context. The stack starts with 8 frames and the walker in state
// New, so the first json_intwalk call delivers Start.
json_intwalker* json_new_intwalker(struct json_ctx* ctx, _jsonvalue* root, int32_t max_depth) {
  if (!ctx || !ctx->malloc || !ctx->free) return nullptr;
  auto* w = static_cast<json_intwalker*>(ctx->malloc(ctx, sizeof(json_intwalker)));
  if (!w) return nullptr;
  std::memset(static_cast<void*>(w), 0, sizeof(json_intwalker));
  w->base = static_cast<json_walk_frame*>(ctx->malloc(ctx, kInitialFrames * sizeof(json_walk_frame)));
  if (!w->base) {
    ctx->free(ctx, w);
    return nullptr;
  }
  w->end = w->base + kInitialFrames;
  w->top = w->base;
  w->state = JSON_WALKER_NEW;
  w->root = root;
  w->ctx = ctx;
  w->max_depth = max_depth;
  return w;
}

void json_free_intwalker(json_intwalker* w) {
  if (!w) return;
  if (w->base) w->ctx->free(w->ctx, w->base);
  w->ctx->free(w->ctx, w);
}

int32_t json_intwalk(json_intwalker* w, json_walk_callback callback, void* user_data) {
  if (!w || !callback) return 22;
  // A finished or failed walker only ever reports 22; walking again needs a new walker.
  if (w->state == JSON_WALKER_FINISHED || w->state == JSON_WALKER_FAILED) return 22;

  json_walk_step s{JSON_WALK_NONE, 0, 0, nullptr, w->ctx};
  int32_t r = 0;

  // A callback result other than continue: suspend keeps the state, any
  // other value fails the walker.
  auto stop = [&](int32_t result) {
    if (result != kSuspend) w->state = JSON_WALKER_FAILED;
    return result;
  };

  if (w->state == JSON_WALKER_NEW) {
    // A non-positive limit becomes INT32_MAX, so every container is entered.
    if (w->max_depth <= 0) w->max_depth = INT32_MAX;
    s = {JSON_WALK_START, 0, 0, nullptr, w->ctx};
    if ((r = callback(&s, w->root, user_data)) != 0) return stop(r);
    // A scalar root gets Start, Have Value and End with no frames. A suspend at Have Value marks
    // the walk finished without delivering End, and a suspend at End counts as success.
    if (!is_container(w->root)) {
      s.step = JSON_WALK_HAVE_VALUE;
      r = callback(&s, w->root, user_data);
      if (r == kSuspend) {
        w->state = JSON_WALKER_FINISHED;
        return 0;
      }
      if (r != 0) return stop(r);
      s.step = JSON_WALK_END;
      r = callback(&s, w->root, user_data);
      if (r != 0 && r != kSuspend) return stop(r);
      w->state = JSON_WALKER_FINISHED;
      return 0;
    }
    // The root takes frame 0 from its first item. depth counts entered containers, so the root's
    // items are reported at depth 1.
    w->top = w->base;
    w->top->container = w->root;
    w->top->next = 0;
    w->depth = 0;
    w->state = JSON_WALKER_ENTER;
  }

  for (;;) {
    json_walk_frame* frame = w->top;
    _jsonvalue* container = frame->container;
    bool is_root = frame == w->base;
    _jsonvalue* parent = is_root ? nullptr : (frame - 1)->container;
    bool is_object = container->type == JSON_OBJECT;

    switch (w->state) {
      case JSON_WALKER_ENTER: {
        // The parent's next was advanced before this frame was pushed, so next - 1 is this
        // container's index in its parent. A suspend leaves the state at Enter, so the next call
        // reports this container again.
        int32_t index = is_root ? 0 : static_cast<int32_t>((frame - 1)->next - 1);
        s = {is_object ? JSON_WALK_HAVE_OBJECT : JSON_WALK_HAVE_ARRAY, w->depth, index, parent,
             w->ctx};
        if ((r = callback(&s, container, user_data)) != 0) return stop(r);
        ++w->depth;
        w->state = JSON_WALKER_ITEMS;
        break;
      }
      case JSON_WALKER_ITEMS: {
        bool entered = false;
        while (frame->next < item_count(container)) {
          uint64_t index = frame->next;
          json_set* set = container->value.set;
          void* item;
          _jsonvalue* child;
          if (is_object) {
            json_member* member = static_cast<json_member*>(set->items) + index;
            item = member;
            child = member->value;
          } else {
            child = static_cast<_jsonvalue**>(set->items)[index];
            item = child;
          }
          // Decided before the callback, which may clear member->value. The root's items are at
          // depth 1, so with a max_depth of 1 nested containers are reported as items but never
          // entered.
          bool descend = is_container(child) && w->depth < w->max_depth;
          s = {is_object ? JSON_WALK_HAVE_MEMBER : JSON_WALK_HAVE_VALUE, w->depth,
               static_cast<int32_t>(index), container, w->ctx};
          // On a suspend next is not advanced, so the same item is delivered again on resume.
          if ((r = callback(&s, item, user_data)) != 0) return stop(r);
          ++frame->next;
          if (descend) {
            // On this failure the item has already been delivered and counted.
            if (w->top + 1 >= w->end && !grow_frames(w)) {
              w->state = JSON_WALKER_FAILED;
              return 12;
            }
            ++w->top;
            w->top->container = child;
            w->top->next = 0;
            w->state = JSON_WALKER_ENTER;
            entered = true;
            break;
          }
        }
        // All items are done, or there were none: the container's end is reported on the next
        // pass.
        if (!entered) w->state = JSON_WALKER_LEAVE;
        break;
      }
      case JSON_WALKER_LEAVE: {
        int32_t depth = w->depth - 1;
        // Done steps carry the container's own depth and its item count as the index, e.g. 3 for
        // an array of three values.
        int32_t count = static_cast<int32_t>(item_count(container));
        s = {is_object ? JSON_WALK_DONE_OBJECT : JSON_WALK_DONE_ARRAY, depth, count, parent,
             w->ctx};
        // The callback may release the container here; it is not read again.
        if ((r = callback(&s, container, user_data)) != 0) return stop(r);
        w->depth = depth;
        // is_root was taken before the callback, which may have freed the container.
        if (is_root) {
          s.step = JSON_WALK_END;
          r = callback(&s, w->root, user_data);
          if (r != 0 && r != kSuspend) return stop(r);
          w->state = JSON_WALKER_FINISHED;
          return 0;
        }
        --w->top;
        // Back in the parent frame: go on with its remaining items, or end it too when the child
        // was its last item.
        w->state = w->top->next < item_count(w->top->container) ? JSON_WALKER_ITEMS
                                                                 : JSON_WALKER_LEAVE;
        break;
      }
      default:
        w->state = JSON_WALKER_FAILED;
        return 22;
    }
  }
}

// One-shot walk: the walker is freed on return, so a suspend (-1) ends the walk with no way to
// resume it.
int32_t json_walk(struct json_ctx* ctx, _jsonvalue* root, int32_t max_depth,
                  json_walk_callback callback, void* user_data) {
  json_intwalker* w = json_new_intwalker(ctx, root, max_depth);
  if (!w) return 12;
  int32_t r = json_intwalk(w, callback, user_data);
  json_free_intwalker(w);
  return r;
}

// Frees each leaf at its Have step, and each member name at Have Member. A container and its item
// set are freed at its Done step, which comes after all of its items.
int32_t walk_free(const json_walk_step* step, void* item, void* user_data) {
  (void)user_data;
  if (!step || !item) return 0;
  struct json_ctx* ctx = step->ctx;
  switch (step->step) {
    case JSON_WALK_HAVE_MEMBER: {
      auto* member = static_cast<json_member*>(item);
      json_string_free(ctx, member->name);
      member->name = nullptr;
      // A container value is kept for its own Done Object or Done Array step, which frees it.
      if (!is_container(member->value)) {
        json_free_value(ctx, member->value);
        member->value = nullptr;
      }
      break;
    }
    case JSON_WALK_HAVE_VALUE: {
      auto* value = static_cast<_jsonvalue*>(item);
      if (!is_container(value)) json_free_value(ctx, value);
      break;
    }
    case JSON_WALK_DONE_OBJECT:
    case JSON_WALK_DONE_ARRAY: {
      auto* value = static_cast<_jsonvalue*>(item);
      json_set_free(ctx, value->value.set);
      ctx->free(ctx, value);
      break;
    }
    default:
      break;
  }
  return 0;
}

void json_free(json_release* release) {
  if (!release || !release->value) return;
  struct json_ctx* ctx = release->ctx;
  _jsonvalue* root = release->value;
  // The record is cleared before the context is checked, so with no context it is emptied and
  // nothing is freed.
  release->value = nullptr;
  if (!ctx) return;
  // A non-positive hint, a leaf or an empty container goes straight to json_free_value; so does
  // the whole tree when the frame array cannot be had.
  if (release->depth_hint <= 0 || !is_container(root) || item_count(root) == 0) {
    json_free_value(ctx, root);
    return;
  }
  size_t room = static_cast<size_t>(release->depth_hint);
  auto* frames = static_cast<json_walk_frame*>(ctx->malloc(ctx, room * sizeof(json_walk_frame)));
  if (!frames) {
    json_free_value(ctx, root);
    return;
  }
  size_t used = 0;
  frames[used++] = {root, 0};
  // Each frame holds a container whose items from next onward are not yet released. The container
  // is freed with its set only once next reaches its item count.
  while (used > 0) {
    json_walk_frame& top = frames[used - 1];
    _jsonvalue* container = top.container;
    json_set* set = container->value.set;
    if (top.next >= item_count(container)) {
      json_set_free(ctx, set);
      ctx->free(ctx, container);
      --used;
      continue;
    }
    // An object member loses its name here; the member slots themselves go with the set.
    uint64_t index = top.next++;
    _jsonvalue* item;
    if (container->type == JSON_OBJECT) {
      json_member* member = static_cast<json_member*>(set->items) + index;
      json_string_free(ctx, member->name);
      member->name = nullptr;
      item = member->value;
    } else {
      item = static_cast<_jsonvalue**>(set->items)[index];
    }
    // Leaves and empty containers need no frame.
    if (!is_container(item) || item_count(item) == 0) {
      json_free_value(ctx, item);
      continue;
    }
    // With depth_hint 2 and a chain root, a, b, pushing b finds 2 of 2 frames used and grows the
    // array to 4. top is not read after this point, so the realloc does not leave it in use.
    if (used == room) {
      // Deeper than the hint: grow, or release this branch recursively.
      auto* bigger = static_cast<json_walk_frame*>(
          ctx->realloc ? ctx->realloc(ctx, frames, room * 2 * sizeof(json_walk_frame)) : nullptr);
      if (!bigger) {
        json_free_value(ctx, item);
        continue;
      }
      frames = bigger;
      room *= 2;
    }
    frames[used++] = {item, 0};
  }
  ctx->free(ctx, frames);
}
