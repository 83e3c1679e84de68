/*
 * Checks the glyph catalogue, which is built from one packed text on the first request that needs
 * it and then serves SVG text by identifier, a name list and a search by collection and name. The
 * built state and the pack source are shared by the whole process, so the fixture resets the
 * source around each test. Some tests read the real pack and pin its contents; others feed small
 * packs through the source hook to force a build to fail. An identifier is compared letter for
 * letter, while a search by name ignores case.
 */
#include "velRibbon/Glyphs/GlyphData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

using namespace velRibbon;

namespace {

// The reset before a test lets it start from an unbuilt catalogue whatever ran earlier in the
// process. The reset afterwards matters because some tests install lambdas that capture their own
// locals by reference, and those locals are gone once the test body returns.
class GlyphCatalogTest : public ::testing::Test {
protected:
    void SetUp() override { SetGlyphCatalogSourceForTesting(nullptr); }
    void TearDown() override { SetGlyphCatalogSourceForTesting(nullptr); }
};

// Writes a header with the entry count, then for each entry its identifier, the byte length of its
// SVG and the SVG itself. One entry a1 with "<svg/>" gives "velRibbonGlyphs 1 1", "a1 6" and
// "<svg/>" on three lines; the 6 leaves out the closing line break. Repeated identifiers are
// written as given, which the failed-build test relies on.
std::string Pack(const std::vector<std::pair<std::string, std::string>>& AEntries)
{
    std::string pack = "velRibbonGlyphs 1 " + std::to_string(AEntries.size()) + "\n";
    for (const auto& [id, svg] : AEntries)
        pack += id + " " + std::to_string(svg.size()) + "\n" + svg + "\n";
    return pack;
}

}

TEST_F(GlyphCatalogTest, EmptyIdentifierBuildsNothing)
{
    // Neither an empty identifier nor a null target may trigger the build, so both have to be
    // turned away before the pack is read.
    EXPECT_EQ(GetGlyphSvg(""), "");
    EXPECT_FALSE(IsGlyphCatalogBuilt());
    ListGlyphNames(nullptr);
    EXPECT_FALSE(IsGlyphCatalogBuilt());
}

TEST_F(GlyphCatalogTest, IdentifiersAreComparedExactly)
{
    struct TCase {
        const char* Id;
        bool Filed;
    };
    // The same name can be spelled differently from one collection to the next: the colour set
    // files MAIL_ADD and the white set mail_add, and each spelling misses in the other set. The
    // prefix belongs to the identifier too, so a bare zoom_in finds nothing.
    const TCase cases[] = {
        {"VRSVG_RibbonIconsColor__zoom_in", true},
        {"VRSVG_RibbonIconsWhite__zoom_in", true},
        {"zoom_in", false},
        {"VRSVG_RibbonIconsColor__MAIL_ADD", true},
        {"VRSVG_RibbonIconsWhite__mail_add", true},
        {"VRSVG_RibbonIconsColor__mail_add", false},
        {"VRSVG_RibbonIconsWhite__MAIL_ADD", false},
        {"VRSVG_QuickAccessColor__ARROW_HOOK_UP_LEFT", true},
        {"VRSVG_RibbonIconsColor__arrow_hook_up_left", true},
        {"VRSVG_QuickAccessColor__arrow_hook_up_left", false},
        {"VRSVG_RibbonIconsColor__ARROW_HOOK_UP_LEFT", false},
        {"VRSVG_QuickAccessWhite__Save", true},
        {"VRSVG_RibbonLargeIconsColor__zoom_in", false},
        {"VRSVG_RibbonLargeIconsWhite__mail", false},
        {"VRSVG_RibbonIconsColor__Bold", false},
        {"RibbonIconsColor__zoom_in", false},
        {"VRSVG_RibbonIconsColor__delete", false},
        {"VRSVG_RibbonIconsColor__Delete", true},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(!GetGlyphSvg(c.Id).empty(), c.Filed) << c.Id;
    const std::string colour = GetGlyphSvg("VRSVG_RibbonIconsColor__zoom_in");
    const std::string white = GetGlyphSvg("VRSVG_RibbonIconsWhite__zoom_in");
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(colour.rfind("<svg ", 0), 0u);
    EXPECT_EQ(white.find("#FFFFFF") != std::string::npos, true);
    EXPECT_NE(colour, white);
}

TEST_F(GlyphCatalogTest, NameListHoldsTheFirstRegisteredSpellingOnce)
{
    std::vector<std::string> names;
    ListGlyphNames(&names);
    // This count pins the real pack. It has to change here and in the doubled check below when a
    // glyph with a new name is added, but not when a known name gains another spelling.
    ASSERT_EQ(names.size(), 3074u);
    // Captures the list by reference, so the last call below counts in the doubled list.
    auto count = [&](const char* AName) { return std::count(names.begin(), names.end(), std::string(AName)); };
    EXPECT_EQ(count("MAIL_ADD"), 1);
    EXPECT_EQ(count("mail_add"), 0);
    EXPECT_EQ(count("ARROW_HOOK_UP_LEFT"), 1);
    EXPECT_EQ(count("arrow_hook_up_left"), 0);
    EXPECT_EQ(count("ARROW_HOOK_UP_RIGHT"), 1);
    EXPECT_EQ(count("Save"), 1);
    auto lower = [](std::string s) {
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    // Names are ordered without regard to case; a plain byte comparison would put every capital
    // before the small letters.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [&](const auto& a, const auto& b) { return lower(a) < lower(b); }));
    // A target that accepts duplicates gets every name twice; nothing is cleared first.
    ListGlyphNames(&names);
    EXPECT_EQ(names.size(), 2 * 3074u);
    EXPECT_EQ(count("Save"), 2);
}

TEST_F(GlyphCatalogTest, EveryRequestedNameIsHeldInBothRibbonSets)
{
    std::vector<std::string> requested;
    {
        FILE* file = std::fopen(std::string(VELMORA_SOURCE_DIR "/tools/glyphs/requested-names.txt").c_str(), "r");
        ASSERT_NE(file, nullptr);
        char line[128];
        while (std::fgets(line, sizeof line, file)) {
            std::string name(line);
            // Strips both kinds of line ending. On a blank line nothing is found, and npos + 1
            // wraps to 0, so the whole string is erased and the line is skipped.
            name.erase(name.find_last_not_of("\r\n") + 1);
            if (!name.empty())
                requested.push_back(name);
        }
        std::fclose(file);
    }
    // Without this check an empty or shortened file would let the loop below pass with little or
    // nothing tested.
    ASSERT_EQ(requested.size(), 282u);
    for (const std::string& name : requested) {
        EXPECT_FALSE(FindGlyphId("RibbonIconsColor", name).empty()) << name;
        EXPECT_FALSE(FindGlyphId("RibbonIconsWhite", name).empty()) << name;
    }
}

// The name matches in any case, but the identifier returned carries the spelling of the collection
// asked, so it can go straight to the exact lookup. A collection that lacks the name, or an
// unknown collection, gives an empty string.
TEST_F(GlyphCatalogTest, FindGlyphIdTakesEachCollectionsOwnSpelling)
{
    EXPECT_EQ(FindGlyphId("RibbonIconsWhite", "MAIL_ADD"), "VRSVG_RibbonIconsWhite__mail_add");
    EXPECT_EQ(FindGlyphId("RibbonIconsColor", "mail_add"), "VRSVG_RibbonIconsColor__MAIL_ADD");
    EXPECT_EQ(FindGlyphId("RibbonIconsColor", "ARROW_HOOK_UP_LEFT"), "VRSVG_RibbonIconsColor__arrow_hook_up_left");
    EXPECT_EQ(FindGlyphId("QuickAccessWhite", "arrow_hook_up_right"), "VRSVG_QuickAccessWhite__ARROW_HOOK_UP_RIGHT");
    EXPECT_EQ(FindGlyphId("RibbonIconsColor", "calendar"), "VRSVG_RibbonIconsColor__Calendar");
    EXPECT_EQ(FindGlyphId("QuickAccessColor", "mail"), "");
    EXPECT_EQ(FindGlyphId("RibbonLargeIconsColor", "mail"), "");
}

TEST_F(GlyphCatalogTest, ABuiltCatalogueNeverRegistersAgain)
{
    GetGlyphSvg("VRSVG_RibbonIconsColor__mail");
    ASSERT_TRUE(IsGlyphCatalogBuilt());
    // Taken after the build, so the miss, the listing and the search that follow must all be
    // answered without registering anything more.
    const std::size_t registrations = GlyphRegistrationCount();
    GetGlyphSvg("VRSVG_RibbonIconsColor__nothing_here");
    std::vector<std::string> names;
    ListGlyphNames(&names);
    FindGlyphId("RibbonIconsWhite", "mail");
    EXPECT_EQ(GlyphRegistrationCount(), registrations);
}

TEST_F(GlyphCatalogTest, AFailedBuildLeavesNothingAndIsTriedAgain)
{
    int builds = 0;
    const std::string duplicate = Pack({{"VRSVG_RibbonIconsColor__a1", "<svg/>"}, {"VRSVG_RibbonIconsColor__a1", "<svg/>"}});
    SetGlyphCatalogSourceForTesting([&] {
        ++builds;
        return duplicate;
    });
    EXPECT_THROW(GetGlyphSvg("VRSVG_RibbonIconsColor__a1"), std::runtime_error);
    EXPECT_FALSE(IsGlyphCatalogBuilt());
    std::vector<std::string> names;
    EXPECT_THROW(ListGlyphNames(&names), std::runtime_error);
    EXPECT_TRUE(names.empty());
    // Two calls, two builds: the first failure was not remembered as a finished catalogue.
    EXPECT_EQ(builds, 2);

    const std::string good = Pack({{"VRSVG_QuickAccessColor__Save", "<svg q/>"}, {"VRSVG_RibbonIconsColor__save", "<svg r/>"}});
    SetGlyphCatalogSourceForTesting([&] { return good; });
    EXPECT_EQ(GetGlyphSvg("VRSVG_RibbonIconsColor__save"), "<svg r/>");
    ListGlyphNames(&names);
    // Save and save differ only in case, so they share one entry in the list, under the spelling
    // that comes first in the pack. Both identifiers are still filed separately.
    EXPECT_EQ(names, std::vector<std::string>{"Save"});
}

TEST_F(GlyphCatalogTest, ADamagedPackIsRefused)
{
    // Three kinds of damage: no valid header, a pack that ends early (5 bytes announced, 4
    // present, and the second entry absent), and a length of 999 that runs far past the end.
    for (const std::string& pack : {std::string("not a pack"), std::string("velRibbonGlyphs 1 2\nVRSVG_X__a 5\n<svg"),
                                    std::string("velRibbonGlyphs 1 1\nVRSVG_X__a 999\n<svg/>\n")}) {
        SetGlyphCatalogSourceForTesting([pack] { return pack; });
        EXPECT_THROW(GetGlyphSvg("VRSVG_X__a"), std::runtime_error) << pack;
        EXPECT_FALSE(IsGlyphCatalogBuilt());
    }
}
