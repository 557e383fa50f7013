// Textures, sprites, materials and shaders: the readers and look-ups the
// scenes and the game lean on.
#include "engine/render/material.h"
#include "engine/render/texture.h"
#include "tests/testing/testing.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include <random>

namespace dravik::testing {
namespace {

// A 2x2 PNG: top row red, green; bottom row blue, white.
std::string SmallPng() {
    const uint8_t px[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    int len = 0;
    // The 8 is the row stride in bytes: two pixels of four channels.
    unsigned char* png = stbi_write_png_to_mem(px, 8, 2, 2, 4, &len);
    // PNG data contains zero bytes, so the string is built from the length and not as a C string.
    std::string out(reinterpret_cast<char*>(png), static_cast<size_t>(len));
    // The encoder allocated this buffer and the caller must free it, after the bytes have been
    // copied.
    STBIW_FREE(png);
    return out;
}

TEST(Texture, PngRowsRunFromTheBottomAndBilinearBlendsCentres) {
    std::string error;
    auto t = Texture2D::DecodePNG(SmallPng(), &error);
    ASSERT_TRUE(t) << error;
    EXPECT_EQ(t->GetPixel(0, 0), glm::vec4(0, 0, 1, 1));  // bottom left is blue
    EXPECT_EQ(t->GetPixel(0, 1), glm::vec4(1, 0, 0, 1));  // top left is red
    struct Case {
        float u, v;
        glm::vec4 expected;
    };
    // With two pixels per axis the centres lie at 0.25 and 0.75, so 0.5 weighs both neighbours
    // equally. At (0.5, 0.5) each of red, green and blue is 1 in two of the four pixels, which
    // averages to 0.5.
    const Case cases[] = {
        {0.25f, 0.25f, {0, 0, 1, 1}},               // a pixel centre reads that pixel alone
        {0.5f, 0.25f, {0.5f, 0.5f, 1, 1}},          // halfway between blue and white
        {0.5f, 0.5f, {0.5f, 0.5f, 0.5f, 1}},        // all four
        {-3.f, 9.f, {1, 0, 0, 1}},                  // clamped to the top left
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.u << "," << c.v);
        const glm::vec4 p = t->GetPixelBilinear(c.u, c.v);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(p[i], c.expected[i], 1e-3f);
    }
}

TEST(Texture, BadOrMutatedPngIsRefusedWithAReason) {
    std::string error;
    EXPECT_FALSE(Texture2D::DecodePNG("", &error));
    EXPECT_FALSE(Texture2D::DecodePNG("not a png at all", &error));
    EXPECT_FALSE(error.empty());
    const std::string good = SmallPng();
    // The fixed seed repeats the same damage on each run, so a failing round can be reproduced.
    std::mt19937 rng(7);
    const int rounds = Sanitized() ? 300 : 3000;
    for (int i = 0; i < rounds; ++i) {
        std::string bad = good;
        const int flips = 1 + static_cast<int>(rng() % 4);
        // A random byte may equal the one it replaces, so some rounds can leave the file intact
        // and decoding may rightly succeed.
        for (int f = 0; f < flips; ++f) bad[rng() % bad.size()] = static_cast<char>(rng());
        // About one round in five also cuts the file short, possibly to nothing.
        if (rng() % 5 == 0) bad.resize(rng() % bad.size());
        auto t = Texture2D::DecodePNG(bad);  // must never crash or read past the bytes
        // Either outcome is accepted, but a decoded texture must hold exactly four bytes per pixel
        // of the size it reports.
        if (t) {
            EXPECT_EQ(t->Pixels().size(), static_cast<size_t>(t->width()) * t->height() * 4);
        }
    }
}

TEST(Sprite, RectangleMustLieInsideItsTexture) {
    auto t = std::make_shared<Texture2D>(64, 32);
    struct Case {
        Rect rect;
        bool ok;
    };
    // The refused ones overrun the right edge (60 + 8 = 68 > 64), start left of the texture, have
    // no width, or overrun the height (30 + 4 = 34 > 32).
    const Case cases[] = {{{0, 0, 64, 32}, true}, {{16, 8, 16, 16}, true}, {{60, 0, 8, 8}, false},
                          {{-1, 0, 4, 4}, false}, {{0, 0, 0, 4}, false}, {{0, 30, 4, 4}, false}};
    for (const Case& c : cases) {
        std::string error;
        auto s = Sprite::Create(t, c.rect, {0.5f, 0.5f}, &error);
        EXPECT_EQ(static_cast<bool>(s), c.ok) << c.rect.x << "," << c.rect.y;
        EXPECT_EQ(error.empty(), c.ok);
    }
    auto s = Sprite::Create(t, {16, 8, 16, 16});
    // The result holds two corners, not a corner and a size: 16/64 and 8/32, then 32/64 and 24/32.
    EXPECT_EQ(s->uv(), glm::vec4(0.25f, 0.25f, 0.5f, 0.75f));
}

// The fallback is returned on both failed look-ups, while the warning comes with just one of them.
TEST(Shader, UnknownNameWarnsOnceAndFallsBackToDiffuse) {
    LogCapture log;
    EXPECT_EQ(Shader::Find("Mobile/Diffuse")->name, "Mobile/Diffuse");
    EXPECT_EQ(Shader::Find("No/Such")->name, "Diffuse");
    EXPECT_EQ(Shader::Find("No/Such")->name, "Diffuse");
    EXPECT_EQ(log.Count(LogLevel::Warning), 1) << log.Dump();
}

TEST(Material, NamedPropertiesAndCopiesAreIndependent) {
    Material m(Shader::Find("Skybox/Gradient"));
    m.SetColor("_Tint", {0.1f, 0.2f, 0.3f, 1});
    m.SetColor("_Color", {1, 0, 0, 1});
    Material copy(m);
    // Changing the copy must leave the original red, which fails if the two share their property
    // storage.
    copy.SetColor("_Color", {0, 1, 0, 1});
    EXPECT_EQ(m.GetColor("_Tint"), glm::vec4(0.1f, 0.2f, 0.3f, 1));
    EXPECT_EQ(m.GetColor("_Color"), glm::vec4(1, 0, 0, 1));
    EXPECT_NE(copy.id(), m.id());  // a copy sorts as its own material
}

}  // namespace
}  // namespace dravik::testing
