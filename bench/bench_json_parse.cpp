// Parse throughput on a generated configuration-like text of about 1 MB:
// the dialect parser against nlohmann::json on the same standard text, and
// the dialect parser on the same content written with dialect features.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "jsonconfig/json.h"
#include "jsonconfig/jsonparser.h"

namespace {

constexpr size_t kTargetSize = 1 << 20;

// Deterministic pseudo-random numbers.
struct Lcg {
  uint64_t state = 0x9E3779B97F4A7C15ull;
  uint32_t next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  }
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
  auto name = [&](const char* n) {
    if (dialect) {
      s += n;
    } else {
      s += '"';
      s += n;
      s += '"';
    }
    s += ": ";
  };
  auto word = [&]() { return kWords[rng.below(kWordCount)]; };
  s += "/* Document configurations */\n{\n  ";
  name("DocConfigurations");
  s += "[\n";
  for (int record = 0; s.size() < kTargetSize; ++record) {
    if (record) s += ",\n";
    s += "    // record " + std::to_string(record) + "\n    {\n      ";
    name("NAME");
    s += "\"" + std::string(word()) + "_" + std::to_string(record) + "\",\n      ";
    name("DESCRIPTION");
    if (dialect) {
      s += "\"" + std::string(word()) + " " + word() + " \"\n        \"" + word() + " card\",\n      ";
    } else {
      s += "\"" + std::string(word()) + " " + word() + " " + word() + " card\",\n      ";
    }
    name("FORMTYPE");
    s += rng.below(2) ? "\"TABULAR\",\n      " : "\"UNSTRUCTURED\",\n      ";
    name("PRIORITY");
    s += std::to_string(rng.below(1000)) + ",\n      ";
    name("FLAGS");
    if (dialect) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%X", rng.below(65536));
      s += hex;
    } else {
      s += std::to_string(rng.below(65536));
    }
    s += ",\n      ";
    name("THRESHOLD");
    s += "0." + std::to_string(100 + rng.below(900)) + ", /* ratio */\n      ";
    name("ENABLED");
    s += rng.below(2) ? "true" : "false";
    s += ",\n      ";
    name("IDENTIFIERS");
    s += "[";
    for (uint32_t i = 0, n = 2 + rng.below(4); i < n; ++i) {
      if (i) s += ", ";
      s += "\"" + std::string(word()) + " " + word() + "\"";
    }
    s += "],\n      ";
    name("BOX");
    s += "[" + std::to_string(rng.below(2000)) + ", " + std::to_string(rng.below(2000)) + ", " +
         std::to_string(rng.below(2000)) + ", " + std::to_string(rng.below(2000)) + "],\n      ";
    name("KEYS");
    s += "{\n";
    for (uint32_t k = 0, n = 2 + rng.below(3); k < n; ++k) {
      s += "        ";
      std::string key = "KEY" + std::to_string(k);
      name(key.c_str());
      s += "{ ";
      name("LABEL");
      s += "\"" + std::string(word()) + "\", ";
      name("ROW");
      s += std::to_string(rng.below(20)) + ", ";
      name("SCALE");
      s += std::to_string(rng.below(100)) + "." + std::to_string(rng.below(100)) + ", ";
      name("OPTIONAL");
      s += rng.below(3) ? "false" : "null";
      s += " }";
      s += k + 1 < n ? ",\n" : "\n";
    }
    s += "      }\n    }";
  }
  s += "\n  ]\n}\n";
  return s;
}

const std::string& standard_text() {
  static const std::string text = make_text(false);
  return text;
}

const std::string& dialect_text() {
  static const std::string text = make_text(true);
  return text;
}

void parse_with_veltrio(benchmark::State& state, const std::string& text) {
  struct json_ctx ctx {};
  json_ctx_functions(&ctx);
  for (auto _ : state) {
    int row = 0, col = 0;
    _jsonvalue* tree = parse_json_string(&ctx, text.c_str(), &row, &col);
    if (!tree) {
      state.SkipWithError("parse failed");
      break;
    }
    benchmark::DoNotOptimize(tree);
    json_free_value(&ctx, tree);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}

void BM_Veltrio_StandardText(benchmark::State& state) { parse_with_veltrio(state, standard_text()); }

void BM_Veltrio_DialectText(benchmark::State& state) { parse_with_veltrio(state, dialect_text()); }

void BM_Nlohmann_StandardText(benchmark::State& state) {
  const std::string& text = standard_text();
  for (auto _ : state) {
    nlohmann::json tree = nlohmann::json::parse(text, nullptr, true, /*ignore_comments=*/true);
    benchmark::DoNotOptimize(tree);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}

BENCHMARK(BM_Veltrio_StandardText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nlohmann_StandardText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Veltrio_DialectText)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
