// world/index.h
//
// The small value types every part of the voxel world speaks: block ids,
// the six sides, and Index, which names a chunk in the chunk grid or a voxel
// inside a chunk. The text form "x,y,z" is the key of the save files.
#pragma once

#include <glm/vec3.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dravik {

// 0 is air; every other id is an entry of Engine::Blocks.
using BlockId = uint16_t;
constexpr BlockId kEmptyBlock = 0;
// What a read returns for a place whose chunk is not loaded; never stored.
constexpr BlockId kNotLoaded = 65535;

// One numbering for neighbours and faces; code converts by number.
enum class Direction : uint8_t { up = 0, down = 1, right = 2, left = 3, forward = 4, back = 5 };
enum class Facing : uint8_t { up = 0, down = 1, right = 2, left = 3, forward = 4, back = 5 };
constexpr int kDirectionCount = 6;

constexpr Direction Opposite(Direction d) { return static_cast<Direction>(static_cast<int>(d) ^ 1); }

// Float to int the way positions need it, defined for every input: NaN is
// 0 and values past the int range stop at its ends.
int32_t TruncateToInt(float v);
int32_t RoundHalfEvenToInt(float v);

struct Index {
    int32_t x = 0, y = 0, z = 0;

    constexpr Index() = default;
    constexpr Index(int32_t ix, int32_t iy, int32_t iz) : x(ix), y(iy), z(iz) {}
    // Each component truncated toward zero.
    explicit Index(const glm::vec3& v) : x(TruncateToInt(v.x)), y(TruncateToInt(v.y)), z(TruncateToInt(v.z)) {}

    glm::vec3 ToVector3() const { return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)}; }
    std::string ToString() const;
    // Appends the text form without a temporary string.
    void AppendTo(std::string& out) const;

    bool IsEqual(const std::optional<Index>& other) const { return other && *other == *this; }
    // One step away; none for a number outside 0 to 5.
    std::optional<Index> GetAdjacentIndex(int direction) const;
    Index GetAdjacentIndex(Direction direction) const { return *GetAdjacentIndex(static_cast<int>(direction)); }

    static bool Compare(const Index& a, const std::optional<Index>& b) { return a.IsEqual(b); }
    // "x,y,z" with optional signs; pieces after the third are ignored.
    // Anything else logs the format error and gives none.
    static std::optional<Index> FromString(std::string_view text);
    // The same without the log line, for callers that report on their own.
    static std::optional<Index> Parse(std::string_view text);

    constexpr bool operator==(const Index&) const = default;
};

// Steps of the six directions, by number.
constexpr Index kDirectionStep[kDirectionCount] = {{0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};

struct IndexHash {
    size_t operator()(const Index& i) const noexcept {
        uint64_t h = static_cast<uint32_t>(i.x) * 0x9E3779B97F4A7C15ull;
        h ^= static_cast<uint32_t>(i.y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
        h ^= static_cast<uint32_t>(i.z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

}  // namespace dravik
