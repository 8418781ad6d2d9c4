// The constants of the game-data format that this implementation fixes
// itself (docs/format-constants.md); every reader and writer uses these.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zr {

// The seed text of the unscrambling: prefix, the seed in decimal, suffix.
inline constexpr char kSeedPrefix[] = "ZqL8";
inline constexpr char kSeedSuffix[] = "v3Tn";
// The substitution tables of extension packages.
inline constexpr int32_t kSubstDivisor = 241;  // D
inline constexpr int32_t kSubstOffset = 5;     // E
inline constexpr int32_t kSubstSwaps = 407;    // N
inline constexpr int32_t kSubstModulus = 251;  // P
// The game data's signature is searched from this file offset on.
inline constexpr size_t kSignatureSearchStart = 3560004;
inline constexpr uint32_t kSignature = 0xF7140067;
// The carried engine library.
inline constexpr char kEngineLibraryName[] = "D3DX8.dll";

}  // namespace zr
