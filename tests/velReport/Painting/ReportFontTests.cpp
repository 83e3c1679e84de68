// Report fonts: embedded data registered once per content, font files by their extension in
// a folder and its subfolders, only the first face of a collection, and the family lists.
// The fixtures are renamed DejaVu fonts written by report_fonts.py with fontTools.

#include "ReportGuiSupport.h"

#include "../Barcodes/BarcodePeerSupport.h"

#include "velReport/Document/Report.h"
#include "velReport/Rendering/Fonts.h"

#include <gtest/gtest.h>

#include <QFontDatabase>

using namespace velReport;
using namespace velReport::PaintTesting;
using namespace velReport::BarcodeTesting;
namespace fs = std::filesystem;

namespace {

class ReportFonts : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        EnsureReportGui();
        Folder = fs::temp_directory_path() / ("vrfonts-" + std::to_string(getpid()));
        fs::remove_all(Folder);
        int code = 0;
        RunBarcodePeer({"/usr/bin/python3", std::string(VELMORA_TEST_DATA_DIR) + "/Painting/report_fonts.py", Folder.string()}, code);
        Ready = code == 0 && fs::exists(Folder / "collection.ttc");
    }
    static void TearDownTestSuite() { fs::remove_all(Folder); }
    void SetUp() override
    {
        if (!Ready)
            GTEST_SKIP() << "python3-fonttools could not write the fixtures";
    }
    static bool Listed(const std::vector<std::string>& AList, const std::string& AName)
    {
        return std::find(AList.begin(), AList.end(), AName) != AList.end();
    }
    static inline fs::path Folder;
    static inline bool Ready = false;
};

} // namespace

TEST_F(ReportFonts, EmbeddedBytesRegisterOnceAndCountEveryTime)
{
    const std::string data = ReadWholeFile(Folder / "embedded.ttf");
    TvrReport first, second;
    first.EmbedFont("embedded.ttf", data);
    second.EmbedFont("kopie.ttf", data);
    const int before = static_cast<int>(VrRegisteredFontFamilies().size());
    EXPECT_EQ(VrRegisterReportFonts(&first), 1);
    EXPECT_EQ(VrRegisterReportFonts(&second), 1);
    EXPECT_EQ(VrRegisterFontData(data), "VrEmbedded");
    EXPECT_EQ(static_cast<int>(VrRegisteredFontFamilies().size()), before + 1);
    // Qt holds the face once.
    EXPECT_EQ(QFontDatabase::styles("VrEmbedded").size(), 1);
    EXPECT_EQ(VrRegisterReportFonts(nullptr), 0);
    EXPECT_EQ(VrRegisterFontData(""), "");
    EXPECT_EQ(VrRegisterFontData("keine Schrift"), "");
}

TEST_F(ReportFonts, FolderFilesByExtensionAndTheFirstFaceOfACollection)
{
    for (const auto& [name, font] : std::vector<std::pair<std::string, bool>>{
             {"a.ttf", true}, {"X.TTF", true}, {"b.Otf", true}, {"c.ttc", true}, {"d.woff", false}, {"e.woff2", false}, {"ttf", false}})
        EXPECT_EQ(VrIsFontFile(name), font) << name;

    EXPECT_EQ(VrRegisterFontFolder((Folder / "Fonts").string()), 2);
    const auto registered = VrRegisteredFontFamilies();
    EXPECT_TRUE(Listed(registered, "VrUpperCase"));
    EXPECT_TRUE(Listed(registered, "VrSubFolder"));
    EXPECT_FALSE(Listed(registered, "VrWebOnly"));
    EXPECT_EQ(VrRegisterFontFolder((Folder / "fehlt").string()), 0);

    EXPECT_EQ(VrRegisterFontFile((Folder / "collection.ttc").string()), "VrFaceNull");
    EXPECT_TRUE(QFontDatabase::hasFamily("VrFaceNull"));
    EXPECT_FALSE(QFontDatabase::hasFamily("VrFaceEins"));
    EXPECT_FALSE(Listed(VrRegisteredFontFamilies(), "VrFaceEins"));
    EXPECT_EQ(VrRegisterFontFile((Folder / "fehlt.ttf").string()), "");
    // A collection's first face is a font of its own.
    const std::string face = VrFirstFaceOfCollection(ReadWholeFile(Folder / "collection.ttc"));
    EXPECT_EQ(face.substr(0, 4), std::string("\0\1\0\0", 4));
    EXPECT_EQ(VrFirstFaceOfCollection("ttcf\0\2\0\0\0\0\0\1\x7F\xFF\xFF\xFF"), "");
}

// Every designer registers the program's font folder as it opens: Qt receives each face
// once per process, however often the folder, a file or a report brings it again.
TEST_F(ReportFonts, AFaceReachesQtOncePerProcess)
{
    const auto qtFaces = [] {
        int count = 0;
        for (int id = 0; id < 4096; ++id)
            count += !QFontDatabase::applicationFontFamilies(id).isEmpty();
        return count;
    };
    EXPECT_EQ(VrRegisterFontFolder((Folder / "Fonts").string()), 2);
    const int once = qtFaces();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(VrRegisterFontFolder((Folder / "Fonts").string()), 2);
        EXPECT_EQ(VrRegisterFontFile((Folder / "collection.ttc").string()), "VrFaceNull");
    }
    const int collection = qtFaces();
    EXPECT_LE(collection, once + 1);
    EXPECT_EQ(VrRegisterFontData(ReadWholeFile(Folder / "collection.ttc")), "VrFaceNull");
    EXPECT_EQ(qtFaces(), collection);
}

TEST_F(ReportFonts, AvailableFamiliesOnceEachAndReadOnce)
{
    VrRegisterFontFile((Folder / "Fonts" / "UPPER.TTF").string());
    const auto available = VrAvailableFontFamilies();
    EXPECT_TRUE(Listed(available, "VrUpperCase"));
    EXPECT_TRUE(Listed(available, "DejaVu Sans"));
    for (size_t i = 0; i < available.size(); ++i) {
        EXPECT_NE(available[i].substr(0, 1), "@");
        if (i > 0) {
            EXPECT_LT(QString::fromStdString(available[i - 1]).compare(QString::fromStdString(available[i]), Qt::CaseInsensitive), 0)
                << available[i - 1] << " / " << available[i];
        }
    }
    // An installed family that is also registered is listed once.
    VrRegisterFontData(ReadWholeFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    const auto again = VrAvailableFontFamilies();
    EXPECT_EQ(std::count(again.begin(), again.end(), "DejaVu Sans"), 1);
    // A font Qt learns of behind the registry's back does not change the installed list.
    QFontDatabase::addApplicationFont(QString::fromStdString((Folder / "late.ttf").string()));
    EXPECT_FALSE(Listed(VrAvailableFontFamilies(), "VrLateComer"));
}

TEST(ReportFontCollections, RepeatedTableRecordsCannotGrowTheFace)
{
    // A collection of one face whose 1000 table records all point at the whole data.
    std::string data = std::string("ttcf\0\1\0\0\0\0\0\1\0\0\0\x10", 16);
    data += std::string("\0\1\0\0\x03\xE8\0\0\0\0\0\0", 12);
    const size_t whole = 16 + 12 + 16 * 1000;
    for (int i = 0; i < 1000; ++i)
        data += std::string("glyf\0\0\0\0\0\0\0\0", 12) + std::string(1, static_cast<char>(whole >> 24)) + std::string(1, static_cast<char>(whole >> 16))
            + std::string(1, static_cast<char>(whole >> 8)) + std::string(1, static_cast<char>(whole));
    EXPECT_EQ(VrFirstFaceOfCollection(data), "");
}
