// The public JSON conformance corpus run through the dialect parser: no file
// may crash or leak; standard documents parse unless they use a construct
// the dialect treats differently; broken documents fail unless their defect
// is a feature of the dialect.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../support/ci.h"
#include "jsonconfig/jsonparser.h"
#include "parser_test_support.h"

namespace {

namespace fs = std::filesystem;

// VELTRIO_JSON_CORPUS names another copy of the corpus.
const fs::path kCorpus = std::getenv("VELTRIO_JSON_CORPUS")
                             ? fs::path(std::getenv("VELTRIO_JSON_CORPUS"))
                             : fs::path(VELTRIO_TESTDATA_DIR) / "JSONTestSuite";

// Standard documents the dialect reads differently.
const std::set<std::string> kValidButNotInDialect = {
    // An exponent sign needs a '.' in the literal; without one the sign ends it.
    "y_number_0e+1.json", "y_number_real_capital_e_neg_exp.json",
    "y_number_real_capital_e_pos_exp.json", "y_number_real_neg_exp.json",
    "y_number_real_pos_exponent.json",
    // Without a '.', 1E22 is an integer literal, and it does not fit in 64 bits.
    "y_number.json", "y_number_real_capital_e.json", "y_number_real_exponent.json",
    // Escapes that would put a NUL byte into a text.
    "y_object_escaped_null_in_key.json", "y_string_null_escape.json",
    // No \/ escape.
    "y_string_allowed_escapes.json",
};

// Broken standard documents whose defect is a feature of the dialect.
const std::set<std::string> kInvalidButDialect = {
    // Numbers: leading '+', octal, hexadecimal, '.' without digits on one side.
    "n_number_+1.json", "n_number_-01.json", "n_number_-2..json", "n_number_.2e-3.json",
    "n_number_0.e1.json", "n_number_2.e+3.json", "n_number_2.e-3.json", "n_number_2.e3.json",
    "n_number_hex_1_digit.json", "n_number_hex_2_digits.json",
    "n_number_neg_int_starting_with_zero.json", "n_number_neg_real_without_int_part.json",
    "n_number_real_without_fractional_part.json", "n_number_starting_with_dot.json",
    "n_number_with_leading_zero.json",
    // Comments.
    "n_object_trailing_comment.json", "n_object_trailing_comment_slash_open.json",
    "n_structure_object_with_comment.json",
    // Bare member names.
    "n_object_unquoted_key.json",
    // C escapes.
    "n_string_invalid_backslash_esc.json",
    // Control characters inside strings pass unchanged.
    "n_string_unescaped_newline.json", "n_string_unescaped_tab.json",
};

struct CorpusFile {
  std::string name;
  std::string text;
};

std::vector<CorpusFile> load(const fs::path& dir) {
  std::vector<CorpusFile> files;
  if (!fs::is_directory(dir)) return files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    files.push_back({entry.path().filename().string(), text.str()});
  }
  std::sort(files.begin(), files.end(),
            [](const CorpusFile& a, const CorpusFile& b) { return a.name < b.name; });
  return files;
}

const std::vector<CorpusFile>& parsing_corpus() {
  static const std::vector<CorpusFile> files = load(kCorpus / "test_parsing");
  return files;
}

bool container_at_top(const std::string& text) {
  size_t p = text.find_first_not_of(" \t\r\n");
  return p != std::string::npos && (text[p] == '[' || text[p] == '{');
}

// Parses through a counting context; true when a tree came back. Every
// block must be released again.
bool parses_cleanly(const CorpusFile& f) {
  veltrio_test::CountingCtx ctx;
  int row = -1, col = -1;
  _jsonvalue* v = parse_json_string(ctx.get(), f.text.c_str(), &row, &col);
  bool ok = v != nullptr;
  if (ok) {
    EXPECT_EQ(row, 0) << f.name;
    EXPECT_EQ(col, 0) << f.name;
  } else {
    EXPECT_GE(row, 0) << f.name;
    EXPECT_GE(col, 0) << f.name;
  }
  json_free_value(ctx.get(), v);
  EXPECT_EQ(ctx.live, 0) << f.name;
  return ok;
}

// The corpus is not part of the repository: a clone without it skips these
// tests, except under CI.
class Conformance : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!parsing_corpus().empty()) return;
    const std::string missing =
        "JSON conformance corpus not found in " + (kCorpus / "test_parsing").string();
    if (veltrio_test::underCI()) FAIL() << missing;
    GTEST_SKIP() << missing;
  }
};

TEST_F(Conformance, CorpusIsPresent) {
  EXPECT_GE(parsing_corpus().size(), 300u) << kCorpus;
}

TEST_F(Conformance, ValidDocumentsParse) {
  int checked = 0;
  for (const auto& f : parsing_corpus()) {
    if (f.name.rfind("y_", 0) != 0) continue;
    bool ok = parses_cleanly(f);
    if (!container_at_top(f.text)) {
      EXPECT_FALSE(ok) << f.name << ": the top level must be an object or array";
      continue;
    }
    if (kValidButNotInDialect.count(f.name)) {
      EXPECT_FALSE(ok) << f.name << " is listed as outside the dialect";
    } else {
      EXPECT_TRUE(ok) << f.name;
      ++checked;
    }
  }
  EXPECT_GE(checked, 70);
}

TEST_F(Conformance, InvalidDocumentsFail) {
  int checked = 0;
  for (const auto& f : parsing_corpus()) {
    if (f.name.rfind("n_", 0) != 0) continue;
    bool ok = parses_cleanly(f);
    if (kInvalidButDialect.count(f.name)) {
      EXPECT_TRUE(ok) << f.name << " is listed as a dialect feature";
    } else {
      EXPECT_FALSE(ok) << f.name;
      ++checked;
    }
  }
  EXPECT_GT(checked, 150);
}

TEST_F(Conformance, EveryFileIsHandledCleanly) {
  // Implementation-defined documents may go either way, and the transform
  // corpus only has to be handled without harm.
  for (const auto& f : parsing_corpus()) parses_cleanly(f);
  for (const auto& f : load(kCorpus / "test_transform")) parses_cleanly(f);

  // The same texts without their final byte, to end inside every construct,
  // and with a few bytes overwritten by bytes that matter to the dialect.
  const std::string interesting = "[]{},:\"\\/*\n0x.e-+u\x80\xFF";
  uint64_t seed = 7;
  auto next = [&seed](uint64_t n) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return (seed >> 33) % n;
  };
  for (const auto& f : parsing_corpus()) {
    if (f.text.empty()) continue;
    parses_cleanly({f.name + " (truncated)", f.text.substr(0, f.text.size() - 1)});
    for (int round = 0; round < 8; ++round) {
      std::string text = f.text;
      for (int k = 0; k < 3; ++k) text[next(text.size())] = interesting[next(interesting.size())];
      parses_cleanly({f.name + " (mutated)", text});
    }
  }
}

}  // namespace
