// Skins as files: a good one changes the look, a bad one names the file and
// the field and leaves nothing half-read.
#include "engine/core/file.h"
#include "engine/ui/gui_skin.h"
#include "tests/testing/testing.h"

#include <random>

namespace dravik::testing {
namespace {

TEST(GuiSkin, ReadsStylesAndCustomStylesFromTheFile) {
    TempDir dir;
    const std::string path = dir.Write("skin.json", R"({
      "button": {"normal": {"backgroundColor": "#102030", "textColor": [1, 0, 0]}, "fontSize": 20, "alignment": "LowerRight"},
      "customStyles": [{"name": "big", "fontSize": 40, "fontStyle": "Bold", "richText": false}]})");
    std::string error;
    auto skin = GUISkin::Load(path, error);
    ASSERT_TRUE(skin) << error;
    EXPECT_EQ(skin->button.fontSize, 20);
    EXPECT_EQ(skin->button.alignment, TextAnchor::LowerRight);
    // The file gives three numbers for this colour; the missing alpha is read as 1.
    EXPECT_EQ(skin->button.normal.textColor, glm::vec4(1, 0, 0, 1));
    EXPECT_EQ(skin->label.fontSize, GUISkin::BuiltIn()->label.fontSize);  // untouched styles keep the built-in look
    ASSERT_TRUE(skin->FindStyle("big"));
    EXPECT_FALSE(skin->FindStyle("big")->richText);
    EXPECT_EQ(skin->FindStyle("nothing"), nullptr);
}

TEST(GuiSkin, BadFilesNameTheFileAndField) {
    TempDir dir;
    struct Case {
        const char* json;
        const char* says;
    };
    // Each case holds a single fault, and its second string is the part of the message that leads
    // to it. The last is broken JSON, where no field can be named, so only the file name is
    // expected.
    const Case cases[] = {
        {R"({"butn": {}})", "unknown style 'butn'"},
        {R"({"button": {"fontSize": "big"}})", "fontSize"},
        {R"({"label": {"normal": {"textColor": "#12"}}})", "textColor"},
        {R"({"box": {"alignment": "Centre"}})", "alignment"},
        {R"({"customStyles": [{"nme": "x"}]})", "nme"},
        {"[1, 2", "skin.json"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.Write("skin.json", c.json);
        // A new string for each case, so a message left by an earlier one cannot satisfy the
        // checks.
        std::string error;
        EXPECT_FALSE(GUISkin::Load(path, error)) << c.json;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_NE(error.find("skin.json"), std::string::npos) << error;
    }
}

TEST(GuiSkin, MutatedShippedSkinNeverCrashes) {
    const auto text = File::ReadAll(ContentDir() + "/skins/default.json");
    ASSERT_TRUE(text);
    TempDir dir;
    std::mt19937 rng(3);
    for (int i = 0, n = Sanitized() ? 100 : 600; i < n; ++i) {
        std::string bad = *text;
        // Overwrites up to three bytes, since two picks may hit the same place. The 11 must match
        // the number of characters in the string of replacements, which are mostly JSON
        // punctuation, so that the structure breaks often.
        for (int f = 0; f < 3; ++f) bad[rng() % bad.size()] = "{}[]\":,0aZ#"[rng() % 11];
        std::string error;
        auto skin = GUISkin::Load(dir.Write("m.json", bad), error);
        // A changed byte may leave a valid skin, so loading is allowed to succeed. What must not
        // happen is a failure without a message.
        EXPECT_TRUE(skin || !error.empty());
    }
}

}  // namespace
}  // namespace dravik::testing
