/*
 * Turns raw integers into the two masking enums; only 0 and 1 map to a case, and any other value
 * gives nothing.
 */
#include "VeltrioSDK/Config.h"

namespace veltrio {

std::optional<Config::MASKMODE> Config::makeMASKMODE(std::intptr_t raw) {
  if (raw != 0 && raw != 1) return std::nullopt;
  return static_cast<MASKMODE>(raw);
}

std::optional<Config::MASKTYPE> Config::makeMASKTYPE(std::intptr_t raw) {
  if (raw != 0 && raw != 1) return std::nullopt;
  return static_cast<MASKTYPE>(raw);
}

}  // namespace veltrio
