// content/atlas/atlas.h
//
// Draws the block atlas: 16 x 16 tiles of 32 px from seeded noise and simple
// patterns, no outside art. Tile (tx, ty) is counted from the lower-left, as
// the chunk mesh's texture coordinates address it; the image rows run top
// to bottom as PNG stores them. The same code always gives the same bytes,
// so the committed atlas.png can be checked against a fresh drawing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dravik::atlas {

constexpr int kTile = 32;    // px
constexpr int kTiles = 16;   // per side
constexpr int kSize = kTile * kTiles;
constexpr float kTextureUnit = static_cast<float>(kTile) / kSize;

// Tiles the block files and the game name.
struct TilePos {
    int x, y;
};
constexpr TilePos kGrassTop{0, 15}, kGrassSide{1, 15}, kGround{2, 15}, kStone{3, 15}, kSand{4, 15},
    kCobble{5, 15}, kLogSide{6, 15}, kLogTop{7, 15}, kHatchClosed{8, 15}, kFlower{9, 15}, kLeaves{10, 15},
    kGlass{11, 15}, kReed{12, 15}, kTallGrass{13, 15}, kPlanks{14, 15}, kBrick{15, 15}, kHatchOpen{0, 14},
    kFloor{1, 14}, kCloseButton{2, 14}, kSapling{3, 14};

// RGBA, kSize x kSize, first row at the top.
std::vector<uint8_t> Draw();
// The drawing as PNG bytes.
std::vector<uint8_t> EncodePng(const std::vector<uint8_t>& rgba);

}  // namespace dravik::atlas
