// The audio engine a macOS build may be told to use instead of the standard one.
#pragma once

#include <QString>

#include <optional>

namespace vn::runtime {

// `standard` is the engine over libmpv that every build uses; `avFoundation`
// the macOS system engine.
enum class MacAudioBackend { standard, avFoundation };

// Where the settings keep the choice: the key is absent for `standard` and
// holds "avFoundation" otherwise.
inline constexpr char kMacAudioBackendOverrideKey[] = "vn.mac.audioBackendOverride";

// Reads a stored choice: any case, surrounding white space ignored; anything
// not recognised, and none, is `standard`.
MacAudioBackend macAudioBackend(const std::optional<QString>& id);

}  // namespace vn::runtime
