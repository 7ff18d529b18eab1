/*
 * Fixes the engine's version and update date as constants and exposes them through Common, which
 * splits the version at dots into major, minor and patch parts when it is built. getSDKInfo
 * serialises the version and date into a compact JSON object with escaped string values.
 * Config::common builds a new Common on each call.
 */
#include "engine/Version.h"

#include <cstdio>
#include <vector>

namespace veltrio::engine {

namespace {

constexpr const char* kUpdatedOn = "22-03-2024";
constexpr const char* kVersion = "1.0.4";

std::vector<std::string> splitAtDots(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t dot = text.find('.', start);
        // When no dot remains, the rest of the text becomes the last part, so empty text gives a
        // single empty part.
        parts.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return parts;
}

void appendJsonString(std::string& out, const std::string& text) {
    out += '"';
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '/': out += "\\/"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

}  // namespace

Common::Common() : updatedOn_(kUpdatedOn), version_(kVersion) {
    std::vector<std::string> parts = splitAtDots(version_);
    parts.resize(3);
    major_ = parts[0];
    minor_ = parts[1];
    patch_ = parts[2];
}

// The result always holds a value.
std::optional<std::string> Common::getSDKInfo() const {
    std::string json = "{";
    appendJsonString(json, "SDK_VERSION");
    json += ':';
    appendJsonString(json, SDK_VERSION());
    json += ',';
    appendJsonString(json, "SDK_UPDATED_ON");
    json += ':';
    appendJsonString(json, SDK_UPDATED_ON());
    json += '}';
    return json;
}

std::unique_ptr<Common> Config::common() const { return std::make_unique<Common>(); }

}  // namespace veltrio::engine
