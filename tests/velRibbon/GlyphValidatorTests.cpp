// The artwork validator (tools/glyphs/validate_glyphs.py) finds the faults it exists to find.

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>
#include "TestDeadline.h"

namespace {

// Builds the pack text: a header with the entry count, then for each entry its id and byte length,
// the text itself and a newline. The length leaves out that closing newline, so an entry "a" with
// the text "<x/>" becomes "a 4", "<x/>".
std::string Pack(const std::vector<std::pair<std::string, std::string>>& AEntries)
{
    std::string pack = "velRibbonGlyphs 1 " + std::to_string(AEntries.size()) + "\n";
    for (const auto& [id, svg] : AEntries)
        pack += id + " " + std::to_string(svg.size()) + "\n" + svg + "\n";
    return pack;
}

// Writes the pack to a temporary folder and returns what the script prints to standard output. The
// folder is deleted when the function returns, so the script has to run within this call.
std::string RunValidator(const std::string& APack, int* AExitCode)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("glyphs.pack"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(APack.data(), static_cast<qint64>(APack.size()));
    // Closing flushes the text to disk before the script opens the file by its path.
    file.close();
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"), {QString::fromStdString(VELMORA_SOURCE_DIR "/tools/glyphs/validate_glyphs.py"), path});
    process.waitForFinished(Velmora::TestWait::WaitDeadlineMilliseconds());
    *AExitCode = process.exitCode();
    return process.readAllStandardOutput().toStdString();
}

// The root tag with its attributes in the order the validator expects; the cases below depart from
// it one point at a time.
const char* const Head = "<svg width=\"24\" height=\"24\" viewBox=\"0 0 24 24\" xmlns=\"http://www.w3.org/2000/svg\">";

}

// The count is part of the check, so adding or removing a glyph in the pack means changing the
// number here too.
TEST(GlyphValidator, TheCommittedCatalogueFollowsTheProfile)
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"), {QString::fromStdString(VELMORA_SOURCE_DIR "/tools/glyphs/validate_glyphs.py"),
                                                      QString::fromStdString(VELMORA_SOURCE_DIR "/src/velRibbon/Glyphs/glyphs.pack")});
    ASSERT_TRUE(process.waitForFinished(120000));
    const std::string output = process.readAllStandardOutput().toStdString();
    EXPECT_EQ(process.exitCode(), 0) << output;
    EXPECT_NE(output.find("glyphs: 6154"), std::string::npos);
}

// Every case must give exit code 1 and name both the glyph id and the fault, so a text rejected
// for another reason does not pass.
TEST(GlyphValidator, ReportsBrokenTexts)
{
    const std::string good = std::string(Head) + "<path d=\"M1 1h2v2z\"/></svg>\n";
    struct TCase {
        std::string Svg;
        const char* Fault;
    };
    // The second case has the same root attributes and values as Head, with xmlns moved to the
    // front: the order alone is the fault.
    const TCase cases[] = {
        {"<?xml version=\"1.0\"?>" + good, "does not start with '<svg '"},
        {"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\"><path d=\"M1 1\"/></svg>", "root attributes"},
        {std::string(Head) + "<path fill=\"#2F3B46\" d=\"M1 1\"/></svg>", "a plain glyph carries paint"},
        {std::string(Head) + "<line x1=\"1\" y1=\"1\" x2=\"2\" y2=\"2\"/></svg>", "line or poly element"},
        {std::string(Head) + "<path style=\"fill:red\" d=\"M1 1\"/></svg>", "holds ' style='"},
        {"<svg width=\"24\" height=\"24\" viewBox=\"0 0 20 20\" xmlns=\"http://www.w3.org/2000/svg\"><path d=\"M1 1\"/></svg>", "viewBox"},
        {std::string(Head) + "<path d=\"M1 1\"></path></svg>", "not closed with '/>'"},
    };
    for (const TCase& c : cases) {
        int exitCode = 0;
        const std::string output = RunValidator(Pack({{"VRSVG_RibbonIconsColor__zoom_in", c.Svg}}), &exitCode);
        EXPECT_EQ(exitCode, 1) << c.Svg;
        EXPECT_NE(output.find(std::string("VRSVG_RibbonIconsColor__zoom_in: ") + ""), std::string::npos) << output;
        EXPECT_NE(output.find(c.Fault), std::string::npos) << c.Fault << "\n" << output;
    }
}

// The fault must be reported under the white id. The first white text equals the coloured one and
// so lacks the white stroke and fill on its root; the second has them, but its path starts at 9,9
// instead of 1,1.
TEST(GlyphValidator, ReportsWhiteTwinsThatBreakTheWhiteRules)
{
    const std::string colour = std::string(Head) + "<path d=\"M1 1h2v2z\"/></svg>\n";
    const std::string noRootPaint = std::string(Head) + "<path d=\"M1 1h2v2z\"/></svg>\n";
    const std::string otherShape =
        "<svg stroke=\"#FFFFFF\" fill=\"#FFFFFF\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\" xmlns=\"http://www.w3.org/2000/svg\">"
        "<path d=\"M9 9h2v2z\"/></svg>\n";
    // std::pair deduces const char* for both fault texts, so the two pairs share one type although
    // the literals differ in length.
    for (const auto& [white, fault] : {std::pair{noRootPaint, "root attributes"}, std::pair{otherShape, "geometry differs"}}) {
        int exitCode = 0;
        const std::string output =
            RunValidator(Pack({{"VRSVG_RibbonIconsColor__zoom_in", colour}, {"VRSVG_RibbonIconsWhite__zoom_in", white}}), &exitCode);
        EXPECT_EQ(exitCode, 1);
        EXPECT_NE(output.find(std::string("VRSVG_RibbonIconsWhite__zoom_in: ") ), std::string::npos) << output;
        EXPECT_NE(output.find(fault), std::string::npos) << fault << "\n" << output;
    }
}
