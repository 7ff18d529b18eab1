// Parse throughput on a generated configuration-like text of about 1 MB:
// the dialect parser against nlohmann::json on the same standard text, and
// the dialect parser on the same content written with dialect features.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "jsonconfig/json.h"
#include "jsonconfig/jsonparser.h"

namespace {

// Generation stops once the text reaches 1 MiB, so it overshoots by at most one record; the 4096
// spare bytes reserved cover that.
constexpr size_t kTargetSize = 1 << 20;

// Deterministic pseudo-random numbers.
struct Lcg {
  // A fixed seed, and both texts make the same draws in the same order, so both carry the same
  // values.
  uint64_t state = 0x9E3779B97F4A7C15ull;
  uint32_t next() {
    // A 64-bit linear congruential step; it returns the upper 31 bits, because the low bits of
    // such a generator repeat with short periods.
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  }
  // n must be nonzero; the modulo leans slightly toward small values.
  uint32_t below(uint32_t n) { return next() % n; }
};

const char* const kWords[] = {"PAN",     "AADHAAR", "PASSPORT", "VOTER",  "LICENCE", "NAME",
                              "ADDRESS", "DOB",     "GENDER",   "FATHER", "NUMBER",  "ISSUED",
                              "VALID",   "REPUBLIC", "INDIA",   "INCOME", "TAX",     "DEPARTMENT"};
constexpr int kWordCount = sizeof(kWords) / sizeof(kWords[0]);

// dialect: bare member names, hexadecimal integers, joined string literals.
std::string make_text(bool dialect) {
  Lcg rng;
  std::string s;
  s.reserve(kTargetSize + 4096);
  // In the dialect, member names are written bare; otherwise they are quoted as JSON requires.
  auto name = [&](const char* n) {
    if (!dialect) s += '"';
    s += n;
    if (!dialect) s += '"';
    s += ": ";
  };
  auto word = [&]() { s += kWords[rng.below(kWordCount)]; };
  auto number = [&](uint32_t below) { s += std::to_string(rng.below(below)); };
  s += "/* Document configurations */\n{\n  ";
  name("DocConfigurations");
  s += "[\n";
  for (int record = 0; s.size() < kTargetSize; ++record) {
    if (record) s += ",\n";
    s += "    // record ";
    s += std::to_string(record);
    s += "\n    {\n      ";
    name("NAME");
    s += '"';
    word();
    s += '_';
    s += std::to_string(record);
    s += "\",\n      ";
    name("DESCRIPTION");
    s += '"';
    word();
    s += ' ';
    word();
    // The dialect splits the description into two adjacent literals across a line break; joined,
    // "A B " "C card" reads as the standard "A B C card".
    s += dialect ? " \"\n        \"" : " ";
    word();
    s += " card\",\n      ";
    name("FORMTYPE");
    s += rng.below(2) ? "\"TABULAR\",\n      " : "\"UNSTRUCTURED\",\n      ";
    name("PRIORITY");
    number(1000);
    s += ",\n      ";
    name("FLAGS");
    if (dialect) {
      char hex[16];
      // The same draw as the standard text's decimal, written in hex, e.g. 255 as 0xFF.
      std::snprintf(hex, sizeof hex, "0x%X", rng.below(65536));
      s += hex;
    } else {
      number(65536);
    }
    s += ",\n      ";
    name("THRESHOLD");
    s += "0.";
    // Gives three digits, 100 to 999, so the threshold runs from 0.100 to 0.999.
    s += std::to_string(100 + rng.below(900));
    // Both texts carry comments, so the JSON parser must run with comments ignored.
    s += ", /* ratio */\n      ";
    name("ENABLED");
    s += rng.below(2) ? "true" : "false";
    s += ",\n      ";
    name("IDENTIFIERS");
    s += "[";
    // Two to five identifiers per record; the key loop below makes two to four keys.
    for (uint32_t i = 0, n = 2 + rng.below(4); i < n; ++i) {
      if (i) s += ", ";
      s += '"';
      word();
      s += ' ';
      word();
      s += '"';
    }
    s += "],\n      ";
    name("BOX");
    s += "[";
    for (int i = 0; i < 4; ++i) {
      if (i) s += ", ";
      number(2000);
    }
    s += "],\n      ";
    name("KEYS");
    s += "{\n";
    for (uint32_t k = 0, n = 2 + rng.below(3); k < n; ++k) {
      s += "        ";
      std::string key = "KEY" + std::to_string(k);
      name(key.c_str());
      s += "{ ";
      name("LABEL");
      s += '"';
      word();
      s += "\", ";
      name("ROW");
      number(20);
      s += ", ";
      name("SCALE");
      number(100);
      s += '.';
      number(100);
      s += ", ";
      name("OPTIONAL");
      // Writes false two times in three, otherwise null.
      s += rng.below(3) ? "false" : "null";
      s += " }";
      s += k + 1 < n ? ",\n" : "\n";
    }
    s += "      }\n    }";
  }
  s += "\n  ]\n}\n";
  return s;
}

// Generated on first use, before the timed loop of the first benchmark that needs it.
const std::string& standard_text() {
  static const std::string text = make_text(false);
  return text;
}

const std::string& dialect_text() {
  static const std::string text = make_text(true);
  return text;
}

// A bump allocator behind the memory context: release is a no-op and the
// whole arena is rewound between parses.
class ArenaCtx {
 public:
  // user_data holds this object's address and every callback finds the arena through it, so the
  // object must stay where it was built while a parse uses it.
  ArenaCtx() {
    ctx_.user_data = reinterpret_cast<uintptr_t>(this);
    ctx_.malloc = [](struct json_ctx* c, size_t n) { return self(c)->allocate(n); };
    // Memory is reclaimed only by rewind.
    ctx_.free = [](struct json_ctx*, void*) {};
    ctx_.realloc = [](struct json_ctx* c, void* p, size_t n) { return self(c)->reallocate(p, n); };
    ctx_.strdup = [](struct json_ctx* c, const char* text) {
      size_t n = std::strlen(text) + 1;
      auto* copy = static_cast<char*>(self(c)->allocate(n));
      if (copy) std::memcpy(copy, text, n);
      return copy;
    };
  }
  struct json_ctx* get() { return &ctx_; }
  // Keeps every block for reuse, so later parses allocate no new memory; every pointer handed out
  // before becomes invalid.
  void rewind() {
    block_ = 0;
    used_ = 0;
  }

 private:
  static constexpr size_t kBlock = 4 << 20;
  static constexpr size_t kHeader = 16;  // holds the size of each allocation

  static ArenaCtx* self(struct json_ctx* c) { return reinterpret_cast<ArenaCtx*>(c->user_data); }

  void* allocate(size_t n) {
    // Adds the 16-byte size header and rounds up to a multiple of 16; e.g. n = 5 gives 5 + 16 + 15
    // = 36, rounded down to 32.
    size_t need = (n + kHeader + 15) & ~size_t{15};
    if (block_ >= blocks_.size() || used_ + need > sizes_[block_]) {
      // Steps past a block that is already in use; an untouched current block stays a candidate
      // for the search below.
      if (block_ < blocks_.size() && used_ > 0) ++block_;
      used_ = 0;
      while (block_ < blocks_.size() && sizes_[block_] < need) ++block_;
      if (block_ >= blocks_.size()) {
        // A request larger than 4 MiB gets a block of its own size.
        size_t size = std::max(kBlock, need);
        blocks_.emplace_back(new char[size]);
        sizes_.push_back(size);
        block_ = blocks_.size() - 1;
      }
    }
    char* p = blocks_[block_].get() + used_;
    used_ += need;
    *reinterpret_cast<size_t*>(p) = n;
    return p + kHeader;
  }

  void* reallocate(void* p, size_t n) {
    if (!p) return allocate(n);
    size_t old = *reinterpret_cast<size_t*>(static_cast<char*>(p) - kHeader);
    // Shrinking returns the same block. Growing copies the old bytes into a new allocation, and
    // the old one stays in the arena until rewind.
    if (n <= old) return p;
    void* q = allocate(n);
    std::memcpy(q, p, old);
    return q;
  }

  struct json_ctx ctx_ {};
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<size_t> sizes_;
  size_t block_ = 0;
  size_t used_ = 0;
};

// Parse time only: releasing the tree is left out of the timing for every
// parser alike.
void parse_with_veltrio(benchmark::State& state, const std::string& text) {
  struct json_ctx ctx {};
  // Fills the context with the functions that json_ctx_functions supplies, so this run uses them
  // instead of the arena.
  json_ctx_functions(&ctx);
  for (auto _ : state) {
    int row = 0, col = 0;
    _jsonvalue* tree = parse_json_string(&ctx, text.c_str(), &row, &col);
    if (!tree) {
      state.SkipWithError("parse failed");
      break;
    }
    benchmark::DoNotOptimize(tree);
    state.PauseTiming();
    json_free_value(&ctx, tree);
    state.ResumeTiming();
  }
  // Throughput is the input size times the number of iterations.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}

void BM_Veltrio_StandardText(benchmark::State& state) { parse_with_veltrio(state, standard_text()); }

void BM_Veltrio_DialectText(benchmark::State& state) { parse_with_veltrio(state, dialect_text()); }

// The same parse through the arena; rewinding takes the place of json_free_value and, like it, is
// paused out of the timing.
void BM_Veltrio_StandardText_ArenaCtx(benchmark::State& state) {
  const std::string& text = standard_text();
  ArenaCtx arena;
  for (auto _ : state) {
    int row = 0, col = 0;
    _jsonvalue* tree = parse_json_string(arena.get(), text.c_str(), &row, &col);
    if (!tree) {
      state.SkipWithError("parse failed");
      break;
    }
    benchmark::DoNotOptimize(tree);
    state.PauseTiming();
    arena.rewind();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}

void BM_Nlohmann_StandardText(benchmark::State& state) {
  const std::string& text = standard_text();
  for (auto _ : state) {
    // The arguments are no callback, exceptions on, and comments ignored, which the generated text
    // needs. The result is moved to the heap so that deleting it can be paused out of the timing,
    // as freeing is for the dialect parser.
    auto* tree = new nlohmann::json(nlohmann::json::parse(text, nullptr, true, /*ignore_comments=*/true));
    benchmark::DoNotOptimize(tree);
    state.PauseTiming();
    delete tree;
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}

BENCHMARK(BM_Veltrio_StandardText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nlohmann_StandardText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Veltrio_DialectText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Veltrio_StandardText_ArenaCtx)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
