// Rich-text markup: what shows, in which look, and what a peer's text can
// never do once escaped.
#include "engine/ui/rich_text.h"
#include "tests/testing/testing.h"

#include <random>

namespace dravik::testing {
namespace {

TEST(RichText, PlainTextOfWellFormedMalformedAndUnclosedTags) {
    struct Case {
        const char* text;
        const char* plain;
    };
    // A tag with a bad value shows as written, and its closing tag, left with nothing to close,
    // shows too. The same goes for a close that does not match the innermost open tag: in
    // "<b>x</i></b>" only the bold pair disappears.
    const Case cases[] = {
        {"<color=yellow>Ann : </color>hi", "Ann : hi"},
        {"<b>bold</b> <i>it</i> <size=20>big</size>", "bold it big"},
        {"<color=#ff000080>half</color>", "half"},
        {"<color=nocolour>x</color>", "<color=nocolour>x</color>"},  // unknown colour: literal
        {"<size=big>x</size>", "<size=big>x</size>"},
        {"<b>x</i></b>", "x</i>"},                                   // a close that does not match
        {"</b>stray", "</b>stray"},
        {"<b>never closed", "never closed"},                          // ends with the label
        {"a < b and c > d", "a < b and c > d"},
        {"<color=red", "<color=red"},
        {"<b=1>x", "<b=1>x"},
        {"<unknown>x</unknown>", "<unknown>x</unknown>"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(RichText::Plain(c.text), c.plain) << c.text;
}

TEST(RichText, RunsCarryColourBoldItalicAndClampedSize) {
    // Gives five runs, one for each letter. The bold run sits inside the colour and keeps it, and
    // the sizes come after both tags have closed, so they carry neither.
    const auto runs = RichText::Parse("a<color=lime>b<b>c</b></color><size=900>d</size><size=-3>e</size>");
    ASSERT_EQ(runs.size(), 5u);
    EXPECT_FALSE(runs[0].color.has_value());
    EXPECT_EQ(runs[1].color, glm::vec4(0, 1, 0, 1));
    EXPECT_TRUE(runs[2].bold);
    EXPECT_EQ(runs[2].color, glm::vec4(0, 1, 0, 1));
    EXPECT_EQ(runs[3].size, RichText::kMaxSize);
    EXPECT_EQ(runs[4].size, RichText::kMinSize);
    EXPECT_FALSE(runs[3].bold);
}

TEST(RichText, EscapedPeerTextShowsLiterallyInsideOurOwnMarkup) {
    struct Case {
        const char* name;
        const char* text;
    };
    // The last name already looks escaped. It shows unchanged only if Escape also treats the
    // ampersand; otherwise the reader would see "<tricky&".
    const Case cases[] = {
        {"<color=gray>Server</color>", "joined"},      // a fake grey notice
        {"Bob", "</color><size=120>HUGE"},
        {"&lt;tricky&amp;", "<b>"},
    };
    for (const Case& c : cases) {
        const std::string line = "<color=yellow>" + RichText::Escape(c.name) + " : </color>" + RichText::Escape(c.text);
        EXPECT_EQ(RichText::Plain(line), std::string(c.name) + " : " + c.text);
        const auto runs = RichText::Parse(line);
        for (const TextRun& r : runs) {
            // Size 0 means that no size tag applies, so the peer's 120 must not have taken effect.
            EXPECT_EQ(r.size, 0);
            EXPECT_FALSE(r.bold);
        }
        EXPECT_EQ(runs.front().color, RichText::ParseColor("yellow"));
        // Our own closing tag ends the yellow after the name, so the peer's text must come out
        // with no colour of its own.
        EXPECT_FALSE(runs.back().color.has_value());
    }
}

TEST(RichText, RandomMarkupNeverCrashesAndKeepsEveryLiteralCharacter) {
    const char* pieces[] = {"<b>", "</b>", "<i>", "</i>", "<color=red>", "</color>", "<size=", "12>", "</size>",
                            "<", ">", "&lt;", "&amp;", "x", " ", "é", "=", "/"};
    // The fixed seed makes a failing round come back on the next run.
    std::mt19937 rng(11);
    const int rounds = Sanitized() ? 500 : 5000;
    for (int i = 0; i < rounds; ++i) {
        std::string text;
        // Joins 1 to 12 pieces. The size tag is split in two pieces, so whole, broken and
        // unfinished tags all turn up.
        for (int k = rng() % 12; k >= 0; --k) text += pieces[rng() % std::size(pieces)];
        const std::string plain = RichText::Plain(text);
        // Reading only drops tags or shortens entities, such as the four bytes of "&lt;" to one,
        // so the result can never be longer than its source.
        EXPECT_LE(plain.size(), text.size());
        EXPECT_EQ(RichText::Plain(RichText::Escape(text)), text);
    }
}

}  // namespace
}  // namespace dravik::testing
