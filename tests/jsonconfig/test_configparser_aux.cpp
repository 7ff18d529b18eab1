/*
 * Tests the configuration reader's helper routines one at a time, then through a full read. Each
 * check compares the result and the exact lines written to a capturing logger. The path tests
 * share a fixture that builds a fresh scratch directory for each test, plus an arena that receives
 * the resolved path strings. resolve_config_path is called in file mode (0) and directory mode
 * (1), with that directory as the base. The last test puts the path converters into a descriptor
 * table, so parse_json_config hands them the base path held in the read context.
 */
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include "configparser_fixture.h"
#include "jsonconfig/configparser.h"

using namespace cfgtest;

namespace {

// Only spaces are stripped, at both ends. A tab survives on either side, as "\tx " becoming "\tx"
// shows. An all-space text becomes empty, and a null pointer comes back as null.
TEST(ConfigAux, LrTrim) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {{"  ab c  ", "ab c"}, {"abc", "abc"}, {"    ", ""},
                        {"", ""},             {"\tx ", "\tx"}, {" a\t", "a\t"}};
  for (const Case& c : cases) {
    // The case text is copied so that lr_trim gets a writable buffer instead of a string literal.
    std::string buf = c.in;
    EXPECT_STREQ(lr_trim(buf.data()), c.out) << '"' << c.in << '"';
  }
  EXPECT_EQ(lr_trim(nullptr), nullptr);
}

// Accepted inputs are texts of letters, digits and '_', the empty text, and JSON null. The first
// bad byte is reported by its unsigned value: 32 for a space, 195 for the lead byte of a two-byte
// UTF-8 sequence. Any non-string, arrays included, returns 22 with its own message.
TEST(ConfigAux, SimpleStringChecker) {
  CaptureLog log;
  struct Case {
    JV value;
    int rc;
    const char* message;
  };
  const Case cases[] = {
      {jstr("Abc_09z"), 0, nullptr},
      {jstr(""), 0, nullptr},
      {jnull(), 0, nullptr},
      {jstr("a b"), 22, "simple_string_checker request K member M invalid character 32"},
      {jstr("\xC3\xA9"), 22, "simple_string_checker request K member M invalid character 195"},
      {jint(3), 22, "simple_string_checker request K member M. only json_string expected"},
      {jarr({jstr("a")}), 22, "simple_string_checker request K member M. only json_string expected"},
  };
  for (const Case& c : cases) {
    // Cleared per case so each comparison sees only the lines from that case's call.
    log.lines.clear();
    EXPECT_EQ(simple_string_checker("K", "M", c.value, nullptr, nullptr, &log.logger), c.rc);
    if (c.message != nullptr) {
      EXPECT_EQ(log.lines, std::vector<std::string>{c.message});
    } else {
      EXPECT_TRUE(log.lines.empty()) << log.all();
    }
    // Each case's value is released after its check.
    json_free_value(C(), c.value);
  }
}

// Lookup is case-sensitive and returns the first element with the name, so the duplicate "B"
// resolves to elements[1], not elements[2]. The index pointer may be null, and a null parser
// yields null.
TEST(ConfigAux, ElementLookup) {
  static const config_parser_element elements[] = {
      {"A", 0, 0, 1, 0, 0x10, 0, 0, nullptr, nullptr, nullptr},
      {"B", 8, 0, 1, 0, 0x10, 0, 0, nullptr, nullptr, nullptr},
      {"B", 16, 0, 1, 0, 0x10, 0, 0, nullptr, nullptr, nullptr},
  };
  const config_parser p = {"P", 24, 3, elements, nullptr, nullptr};
  // Starts at 9 so that both the hit (1) and the miss (-1) show that the index is written.
  int32_t index = 9;
  EXPECT_EQ(get_element_validator(&p, "B", &index), &elements[1]);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(get_element_validator(&p, "b", &index), nullptr);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(get_element_validator(&p, "A", nullptr), &elements[0]);
  EXPECT_EQ(get_element_validator(nullptr, "A", &index), nullptr);
}

// A scratch directory with one file and one subdirectory.
struct PathTest : ::testing::Test {
  std::string dir;
  CaptureLog log;
  mem_cache* arena = mem_cache_create(1024, 512, 0);

  PathTest() {
    std::string tmpl = ::testing::TempDir() + "/cfgpathXXXXXX";
    // An empty dir marks a failed mkdtemp, and every test asserts against it before touching the
    // file system.
    dir = ::mkdtemp(tmpl.data()) != nullptr ? tmpl : "";
    ::mkdir((dir + "/sub").c_str(), 0755);
    std::ofstream(dir + "/sub/file.txt") << "x";
  }
  // Write permission on sub is restored first: ResolvesDirectories sets it to 0555, and without
  // write access the file inside could not be removed.
  ~PathTest() override {
    ::chmod((dir + "/sub").c_str(), 0755);
    std::remove((dir + "/sub/file.txt").c_str());
    ::rmdir((dir + "/sub").c_str());
    ::rmdir(dir.c_str());
    mem_cache_free(arena);
  }

  // Collects every name readdir returns, "." and ".." included, so a before/after comparison
  // exposes any file left behind. An unreadable directory yields an empty set.
  std::set<std::string> entries(const std::string& d) {
    std::set<std::string> names;
    if (DIR* h = ::opendir(d.c_str())) {
      while (dirent* e = ::readdir(h)) names.insert(e->d_name);
      ::closedir(h);
    }
    return names;
  }
};

// Relative names are appended to the base with one '/' and returned as written, with "." and ".."
// left in. A missing file is refused, and the message shows the joined path. Absolute names and
// names that climb above the base are refused, and the message shows the name as given.
TEST_F(PathTest, ResolvesFiles) {
  ASSERT_FALSE(dir.empty());
  struct Case {
    const char* name;
    std::string result;  // empty: refused with the message below
    std::string shown;
  };
  const Case cases[] = {
      {"sub/file.txt", dir + "/sub/file.txt", ""},
      {"sub/../sub/./file.txt", dir + "/sub/../sub/./file.txt", ""},
      {"sub/missing.txt", "", dir + "/sub/missing.txt"},
      {"/etc/passwd", "", "/etc/passwd"},
      {"../x", "", "../x"},
      {"sub/../../x", "", "sub/../../x"},
  };
  for (const Case& c : cases) {
    log.lines.clear();
    // Mode 0 asks for an existing regular file.
    char* path = resolve_config_path(arena, c.name, dir.c_str(), 0, &log.logger);
    if (!c.result.empty()) {
      EXPECT_STREQ(path, c.result.c_str());
      EXPECT_TRUE(log.lines.empty()) << log.all();
    } else {
      EXPECT_EQ(path, nullptr) << c.name;
      EXPECT_EQ(log.lines, std::vector<std::string>{"resolve_config_path : " + c.shown +
                                                    " : file does not exist\n"});
    }
  }
  // A base with a trailing "/" is joined without doubling it.
  EXPECT_STREQ(resolve_config_path(arena, "file.txt", (dir + "/sub/").c_str(), 0, &log.logger),
               (dir + "/sub/file.txt").c_str());
}

// In mode 1 the result gains a trailing '/'. A regular file, a name above the base and an absolute
// path are reported as "not a valid directory". A missing entry, a directory such as /proc/self,
// and a read-only sub all fail the permission check.
TEST_F(PathTest, ResolvesDirectories) {
  ASSERT_FALSE(dir.empty());
  // Snapshot of sub taken before the call, to confirm the directory check leaves no entry behind.
  const auto before = entries(dir + "/sub");
  char* path = resolve_config_path(arena, "sub", dir.c_str(), 1, &log.logger);
  EXPECT_STREQ(path, (dir + "/sub/").c_str()) << log.all();
  EXPECT_EQ(entries(dir + "/sub"), before);  // the probe file is gone again

  struct Case {
    const char* name;
    std::string message;
  };
  const Case cases[] = {
      {"sub/file.txt", "resolve_config_path : " + dir + "/sub/file.txt : not a valid directory\n"},
      {"../", "resolve_config_path : ../ : not a valid directory\n"},
      {"/tmp", "resolve_config_path : /tmp : not a valid directory\n"},
      {"nothing", "resolve_config_path : " + dir + "/nothing : r-w-d permissions not available\n"},
  };
  for (const Case& c : cases) {
    log.lines.clear();
    EXPECT_EQ(resolve_config_path(arena, c.name, dir.c_str(), 1, &log.logger), nullptr);
    EXPECT_EQ(log.lines, std::vector<std::string>{c.message});
  }
  log.lines.clear();
  EXPECT_EQ(resolve_config_path(arena, "self", "/proc", 1, &log.logger), nullptr);
  EXPECT_EQ(log.lines, std::vector<std::string>{
                           "resolve_config_path : /proc/self : r-w-d permissions not available\n"});
  if (::geteuid() != 0) {  // permissions do not bind the superuser
    ::chmod((dir + "/sub").c_str(), 0555);
    log.lines.clear();
    EXPECT_EQ(resolve_config_path(arena, "sub/", dir.c_str(), 1, &log.logger), nullptr);
    EXPECT_EQ(log.lines, std::vector<std::string>{"resolve_config_path : " + dir +
                                                  "/sub/ : r-w-d permissions not available\n"});
  }
}

// The converters resolve against the base path of the read in progress.
struct Paths {
  char* dir;
  char* file;
};
const config_parser_element kPathElements[] = {
    {"Dir", offsetof(Paths, dir), 0, CONFIG_CTYPE_TEXT, 0, 0x0010, 0, 0, nullptr, nullptr,
     resolve_directory},
    {"File", offsetof(Paths, file), 0, CONFIG_CTYPE_TEXT, 0, 0x0010, 0, 0, nullptr, nullptr,
     resolve_filename},
};
// The element count 2 must match the length of kPathElements.
const config_parser kPaths = {"Paths", sizeof(Paths), 2, kPathElements, nullptr, nullptr};

// When both members are valid, the read stores the resolved paths. When both fail, the read
// returns 22, still runs the second converter after the first has failed, and follows each
// converter's report with a line naming the member.
TEST_F(PathTest, ConvertersUseTheReadsBasePath) {
  ASSERT_FALSE(dir.empty());
  mem_cache* records = mem_cache_create(1024, 512, 16);
  const config_parser* kinds[] = {&kPaths};
  // The fifth field carries dir as the base path the converters resolve against; kinds lists the
  // single parser, and 1 is its count.
  _config_parser_context ctx{0, arena, records, &log.logger, dir.c_str(), kinds, 1, 0};
  Paths paths{};
  Tree good(jobj({{"Dir", jstr("sub")}, {"File", jstr("sub/file.txt")}}));
  ASSERT_EQ(parse_json_config(&ctx, "Paths", good, &paths), 0) << log.all();
  EXPECT_STREQ(paths.dir, (dir + "/sub/").c_str());
  EXPECT_STREQ(paths.file, (dir + "/sub/file.txt").c_str());

  Tree bad(jobj({{"Dir", jstr("sub/file.txt")}, {"File", jstr("none.txt")}}));
  EXPECT_EQ(parse_json_config(&ctx, "Paths", bad, &paths), 22);
  // The pointer stored by the earlier successful read does not survive the failed one.
  EXPECT_EQ(paths.file, nullptr);
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "resolve_config_path : " + dir + "/sub/file.txt : not a valid directory\n",
                           "above errors are for config Paths member Dir",
                           "resolve_config_path : " + dir + "/none.txt : file does not exist\n",
                           "above errors are for config Paths member File"}));
  mem_cache_free(records);
}

}  // namespace
