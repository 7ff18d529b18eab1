// Auxiliary functions of the configuration reader: trimming, a simple name
// validator, descriptor lookup and the path resolvers.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <string>

#include "jsonconfig/configparser.h"

// Calls the logger's print hook with printf-style arguments. A null logger or null hook drops the
// message, so any caller may pass a null logger.
#define CP_REPORT(logger, ...)                                         \
  do {                                                                 \
    config_parser_logger* cp_lg_ = (logger);                           \
    if (cp_lg_ != nullptr && cp_lg_->print != nullptr) cp_lg_->print(cp_lg_, __VA_ARGS__); \
  } while (0)

namespace {

const char* txt(const char* s) { return s != nullptr ? s : ""; }

bool is_name_char(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// A name may not be absolute, and its ".." components may not climb above
// the directory it is joined to.
bool stays_below_base(const std::string& name) {
  if (name.empty()) return true;
  if (name[0] == '/') return false;
  long depth = 0;
  size_t pos = 0;
  // Walks each slash-separated part, including an empty last part after a trailing slash; "." and
  // empty parts leave the depth alone. Example: "a/b/../../c" goes 1, 2, 1, 0, 1 and passes, while
  // "a/../../x" reaches -1 at its second ".." and fails.
  while (pos <= name.size()) {
    size_t end = name.find('/', pos);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(pos, end - pos);
    if (part == "..") {
      if (--depth < 0) return false;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    pos = end + 1;
  }
  return true;
}

// Example: base "/etc/app" and name "x.json" give "/etc/app/x.json". A base already ending in '/'
// gets no second slash, and an empty base or name yields the other one unchanged.
std::string join_path(const char* base, const std::string& name) {
  std::string path = txt(base);
  if (path.empty()) return name;
  if (name.empty()) return path;
  if (path.back() != '/') path += '/';
  return path + name;
}

// Creates a uniquely named file in the directory, writes its own path into
// it, reads that back and deletes it again.
bool probe_directory(const std::string& dir) {
  // dir is never empty here, because resolve_path rejects an empty path first, so back() is valid.
  std::string tmpl = dir;
  if (tmpl.back() != '/') tmpl += '/';
  tmpl += ".rwd_probe_XXXXXX";
  // mkstemp rewrites the X characters in place, so tmpl then names the real file used by the
  // write, the reopen and the unlink.
  const int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return false;
  bool ok = ::write(fd, tmpl.data(), tmpl.size()) == static_cast<ssize_t>(tmpl.size());
  if (ok) {
    // A separate read-only descriptor shows that reading works as well as writing; O_NOFOLLOW
    // refuses a symbolic link at that name.
    const int rfd = ::open(tmpl.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    ok = rfd >= 0;
    if (ok) {
      std::string back(tmpl.size(), '\0');
      ok = ::read(rfd, back.data(), back.size()) == static_cast<ssize_t>(back.size()) &&
           back == tmpl;
      ::close(rfd);
    }
  }
  ::close(fd);
  // The file is removed even after a failed write or read. A failed unlink fails the probe, since
  // delete permission is part of the test.
  if (::unlink(tmpl.c_str()) != 0) ok = false;
  return ok;
}

// Directories must exist, pass the probe and get a trailing '/' so a file name can be appended
// directly; files need only stat to succeed. Each failure logs one line and returns null, and a
// success returns a copy held in the arena.
char* resolve_path(mem_cache* arena, const char* name, const char* base, int is_directory,
                   config_parser_logger* logger) {
  const std::string given = txt(name);
  if (!stays_below_base(given)) {
    if (is_directory) {
      CP_REPORT(logger, "resolve_config_path : %s : not a valid directory\n", given.c_str());
    } else {
      CP_REPORT(logger, "resolve_config_path : %s : file does not exist\n", given.c_str());
    }
    return nullptr;
  }
  std::string path = join_path(base, given);
  struct stat st;
  const bool exists = !path.empty() && ::stat(path.c_str(), &st) == 0;
  if (is_directory) {
    if (exists && !S_ISDIR(st.st_mode)) {
      CP_REPORT(logger, "resolve_config_path : %s : not a valid directory\n", path.c_str());
      return nullptr;
    }
    // A missing directory also fails here, because mkstemp cannot create a file inside it.
    if (path.empty() || !probe_directory(path)) {
      CP_REPORT(logger, "resolve_config_path : %s : r-w-d permissions not available\n",
                path.c_str());
      return nullptr;
    }
    if (path.back() != '/') path += '/';
  } else if (!exists) {
    CP_REPORT(logger, "resolve_config_path : %s : file does not exist\n", path.c_str());
    return nullptr;
  }
  char* copy = mem_cache_strdup(arena, path.c_str());
  if (copy == nullptr) CP_REPORT(logger, "resolve_config_path : Memory allocation failure\n");
  return copy;
}

// Resolves a JSON string member against base_path_for_config and stores the resulting char*
// through field, which must point to storage for one pointer.
int resolve_member(const char* kind, const char* member, const _jsonvalue* value, void* field,
                   mem_cache* string_mem, config_parser_logger* logger, int is_directory) {
  char* path = nullptr;
  if (value != nullptr && value->type == JSON_STRING && value->value.string != nullptr) {
    path = resolve_config_path(string_mem, value->value.string->text, base_path_for_config,
                               is_directory, logger);
  }
  if (path == nullptr) {
    // On failure a file slot is cleared to a null pointer, while a directory slot keeps its
    // earlier contents.
    if (!is_directory && field != nullptr) std::memset(field, 0, sizeof(char*));
    CP_REPORT(logger, "above errors are for config %s member %s", txt(kind), txt(member));
    return 22;
  }
  if (field != nullptr) std::memcpy(field, &path, sizeof path);
  return 0;
}

}  // namespace

// Trims in place, so the buffer must be writable: leading spaces are skipped by advancing the
// returned pointer, and trailing ones are overwritten with NULs. Only ' ' counts, not tabs or
// newlines. Example: "  ab " yields a pointer to "ab".
char* lr_trim(char* text) {
  if (text == nullptr) return nullptr;
  while (*text == ' ') ++text;
  size_t len = std::strlen(text);
  while (len > 0 && text[len - 1] == ' ') text[--len] = '\0';
  return text;
}

int simple_string_checker(const char* kind, const char* member, const _jsonvalue* value,
                          mem_cache* /*string_mem*/, mem_cache* /*other_mem*/,
                          config_parser_logger* logger) {
  // A missing or JSON null member is accepted. Only a present string is checked, and an empty one
  // passes.
  if (value == nullptr || value->type == JSON_NULL) return 0;
  if (value->type != JSON_STRING) {
    CP_REPORT(logger, "simple_string_checker request %s member %s. only json_string expected",
              txt(kind), txt(member));
    return 22;
  }
  const char* s = value->value.string != nullptr ? value->value.string->text : nullptr;
  for (; s != nullptr && *s != '\0'; ++s) {
    const auto c = static_cast<unsigned char>(*s);
    if (!is_name_char(c)) {
      CP_REPORT(logger, "simple_string_checker request %s member %s invalid character %d",
                txt(kind), txt(member), static_cast<int>(c));
      return 22;
    }
  }
  return 0;
}

const config_parser_element* get_element_validator(const config_parser* parser,
                                                   const char* name, int32_t* index) {
  // Set to -1 first, so it is defined even when parser or name is null. With duplicate names the
  // first entry wins.
  if (index != nullptr) *index = -1;
  if (parser == nullptr || name == nullptr || parser->elements == nullptr) return nullptr;
  for (int32_t i = 0; i < parser->num_elements; ++i) {
    const char* en = parser->elements[i].name;
    if (en != nullptr && std::strcmp(en, name) == 0) {
      if (index != nullptr) *index = i;
      return &parser->elements[i];
    }
  }
  return nullptr;
}

char* resolve_config_path(mem_cache* arena, const char* name, const char* base, int is_directory,
                          config_parser_logger* logger) {
  // std::string work in resolve_path may throw bad_alloc; it ends in the same null result and
  // message as an arena failure.
  try {
    return resolve_path(arena, name, base, is_directory, logger);
  } catch (const std::bad_alloc&) {
    CP_REPORT(logger, "resolve_config_path : Memory allocation failure\n");
    return nullptr;
  }
}

int resolve_directory(const char* kind, const char* member, const _jsonvalue* value, void* field,
                      mem_cache* string_mem, mem_cache* /*other_mem*/,
                      config_parser_logger* logger) {
  return resolve_member(kind, member, value, field, string_mem, logger, 1);
}

int resolve_filename(const char* kind, const char* member, const _jsonvalue* value, void* field,
                     mem_cache* string_mem, mem_cache* /*other_mem*/,
                     config_parser_logger* logger) {
  return resolve_member(kind, member, value, field, string_mem, logger, 0);
}
