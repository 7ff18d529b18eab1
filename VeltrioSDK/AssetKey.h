// The default key of the configuration assets: 32 decimal digits whose ASCII
// codes are the AES-256 key. Shared by the library and the asset packer;
// free of Qt. Never print or log it.
#pragma once

namespace veltrio {

inline constexpr char kDefaultAssetKey[] = "55764554927470906610211649585591";
static_assert(sizeof(kDefaultAssetKey) == 33, "an asset key is 32 bytes");

}  // namespace veltrio
