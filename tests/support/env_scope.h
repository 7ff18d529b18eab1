// Sets or unsets one environment variable for a scope, restoring it after.
#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <optional>

namespace veltrio_test {

class EnvScope {
 public:
  EnvScope(const char* name, std::optional<QByteArray> value)
      : name_(name), saved_(qgetenv(name)), was_(qEnvironmentVariableIsSet(name)) {
    if (value) {
      qputenv(name, *value);
    } else {
      qunsetenv(name);
    }
  }
  ~EnvScope() {
    if (was_) {
      qputenv(name_, saved_);
    } else {
      qunsetenv(name_);
    }
  }
  EnvScope(const EnvScope&) = delete;
  EnvScope& operator=(const EnvScope&) = delete;

 private:
  const char* name_;
  QByteArray saved_;
  bool was_;
};

}  // namespace veltrio_test
