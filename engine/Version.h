// Version information of the engine library.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace veltrio::engine {

class Common {
public:
    Common();

    const std::string& SDK_UPDATED_ON() const { return updatedOn_; }
    const std::string& SDK_VERSION() const { return version_; }
    const std::string& SDK_VERSION_MAJOR() const { return major_; }
    const std::string& SDK_VERSION_MINOR() const { return minor_; }
    const std::string& SDK_VERSION_PATCH() const { return patch_; }

    // Compact JSON object with "SDK_VERSION" and "SDK_UPDATED_ON".
    std::optional<std::string> getSDKInfo() const;

private:
    std::string updatedOn_;
    std::string version_;
    std::string major_;
    std::string minor_;
    std::string patch_;
};

// Factory of Common objects.
class Config {
public:
    std::unique_ptr<Common> common() const;
};

}  // namespace veltrio::engine
