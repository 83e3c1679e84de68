/*
 * Writes small font files into temporary folders and checks how an index over those folders reads,
 * orders and matches their faces. The usual path is to describe faces as JSON, let BuildFaces
 * write them, construct a TpdfSystemFonts on the folder, then ask it for Faces, Find or
 * FindWithFallback. Expected results depend on scan order, which goes by file name within a folder
 * and by the order of the folders given, so renaming a file can change a result. Other tests cover
 * the folder list taken from the environment, simultaneous first use by several threads, and
 * installed fonts compared with fc-scan.
 */
#include "velPdf/Draw/SystemFonts.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "DrawTestSupport.h"

namespace velPdf::Test {
namespace {

using nlohmann::json;

json SysFace(const std::string& AFamily, const std::string& ASub = "Regular") { return FaceNamed(AFamily, ASub); }

// Describes one output file for BuildFaces. The tests pass several faces for a .ttc collection and
// a single face for a .ttf.
json SysFile(const TTempDir& ADir, const std::string& AName, std::vector<json> AFaces)
{
    return {{"out", ADir.File(AName)}, {"faces", AFaces}};
}

TEST(SystemFontsTest, CollectionsAddUpToSixtyFourFaces)
{
    TTempDir dir;
    std::filesystem::create_directory(dir.File("fonts"));
    std::vector<json> three = {SysFace("One"), SysFace("Two"), SysFace("Three")};
    std::vector<json> many;
    // One face more than the limit of 64. The file is then left out as a whole, not cut down to
    // its first 64 faces.
    for (int i = 0; i < 65; ++i)
        many.push_back(SysFace("Many" + std::to_string(i)));
    BuildFaces(dir, json::array({SysFile(dir, "fonts/a3.ttc", three), SysFile(dir, "fonts/b65.ttc", many)}));
    // A collection header that counts no face.
    WriteBytes(dir.File("fonts/c0.ttc"), {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 0});

    TpdfSystemFonts index({dir.File("fonts")});
    const auto& faces = index.Faces();
    // Must stop the test on a mismatch, because the loop below indexes three faces. All three come
    // from a3.ttc; the other two collections add none.
    ASSERT_EQ(faces.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // A name record has five fields and the text is the last, hence [4].
        EXPECT_EQ(faces[i].Family, three[i]["names"][0][4].get<std::string>());
        // Index is the position of the face inside its collection, needed to tell apart faces that
        // share a FileName.
        EXPECT_EQ(faces[i].Index, i);
        EXPECT_EQ(faces[i].FileName, dir.File("fonts/a3.ttc"));
    }
}

TEST(SystemFontsTest, NamesLanguagesStylesAndPlatforms)
{
    TTempDir dir;
    std::filesystem::create_directory(dir.File("f"));
    // Each record is platform, encoding, language, name ID, text. Platform 3 is Windows and 1
    // Macintosh; languages 1033, 1031 and 1036 are English, German and French. Name ID 1 is the
    // legacy family, 2 the style, 6 the PostScript name and 16 the typographic family.
    auto named = [](json ARecords) { return json{{"names", ARecords}}; };
    std::vector<json> files = {
        // German then English, English then German: English wins either way.
        SysFile(dir, "f/01.ttf", {named({{3, 1, 1031, 1, "Schrift"}, {3, 1, 1033, 1, "Typeface"}})}),
        SysFile(dir, "f/02.ttf", {named({{3, 1, 1033, 1, "Typeface"}, {3, 1, 1031, 1, "Schrift"}})}),
        // German and French only: the first met wins.
        SysFile(dir, "f/03.ttf", {named({{3, 1, 1031, 1, "Schrift"}, {3, 1, 1036, 1, "Police"}})}),
        // Macintosh names only: no face.
        SysFile(dir, "f/04.ttf", {named({{1, 0, 0, 1, "MacOnly"}})}),
        // The typographic family beside the legacy one, and the PostScript name.
        SysFile(dir, "f/05.ttf", {named({{3, 1, 1033, 1, "Face Semibold"}, {3, 1, 1033, 16, "Face"}, {3, 1, 1033, 6, "Face-Semibold"}})}),
    };
    // Three faces separate weight from the selection flag. 600 is bold with no flag set, 500 is
    // bold only through flag 0x20, and W500Plain at 500 stays regular, so the weight limit lies
    // above 500 and no higher than 600.
    json w600 = SysFace("W600");
    w600["weight"] = 600;
    w600["fsSelection"] = 0;
    json w500 = SysFace("W500");
    w500["weight"] = 500;
    w500["fsSelection"] = 0x20;
    json w500plain = SysFace("W500Plain");
    w500plain["weight"] = 500;
    // In macStyle, 1 means bold and 2 italic; in fsSelection, 1 means italic. Each of the next
    // three faces sets one such flag, and that flag alone has to be enough.
    json macBold = SysFace("MacBold");
    macBold["macStyle"] = 1;
    json macItalic = SysFace("MacItalic");
    macItalic["macStyle"] = 2;
    json selItalic = SysFace("SelItalic");
    selItalic["fsSelection"] = 1;
    files.push_back(SysFile(dir, "f/06.ttf", {w600}));
    files.push_back(SysFile(dir, "f/07.ttf", {w500}));
    files.push_back(SysFile(dir, "f/08.ttf", {w500plain}));
    // The style name counts for italic but not for bold: "Bold Oblique" is expected as italic and
    // not bold. The match respects case, so "italic" in the next file has no effect.
    files.push_back(SysFile(dir, "f/09.ttf", {SysFace("Oblique", "Bold Oblique")}));
    files.push_back(SysFile(dir, "f/10.ttf", {SysFace("LowerItalic", "italic")}));
    files.push_back(SysFile(dir, "f/11.ttf", {macBold}));
    files.push_back(SysFile(dir, "f/12.ttf", {macItalic}));
    files.push_back(SysFile(dir, "f/13.ttf", {selItalic}));
    BuildFaces(dir, files);

    TpdfSystemFonts index({dir.File("f")});
    struct Expect {
        std::string Family, Legacy, PostScript;
        bool Bold, Italic;
    };
    // Twelve rows for thirteen files, since 04.ttf yields no face. From there on the rows are
    // shifted by one: row 3 belongs to 05.ttf. The comparison is by position, which is why the
    // files are numbered with two digits.
    const std::vector<Expect> expected = {
        {"Typeface", "Typeface", "", false, false},   {"Typeface", "Typeface", "", false, false},
        {"Schrift", "Schrift", "", false, false},     {"Face", "Face Semibold", "Face-Semibold", false, false},
        {"W600", "W600", "", true, false},            {"W500", "W500", "", true, false},
        {"W500Plain", "W500Plain", "", false, false}, {"Oblique", "Oblique", "", false, true},
        {"LowerItalic", "LowerItalic", "", false, false}, {"MacBold", "MacBold", "", true, false},
        {"MacItalic", "MacItalic", "", false, true},  {"SelItalic", "SelItalic", "", false, true},
    };
    const auto& faces = index.Faces();
    ASSERT_EQ(faces.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].Family + " #" + std::to_string(i));
        EXPECT_EQ(faces[i].Family, expected[i].Family);
        EXPECT_EQ(faces[i].LegacyFamily, expected[i].Legacy);
        EXPECT_EQ(faces[i].PostScriptName, expected[i].PostScript);
        EXPECT_EQ(faces[i].Bold, expected[i].Bold);
        EXPECT_EQ(faces[i].Italic, expected[i].Italic);
    }
}

TEST(SystemFontsTest, FindScoresLegacyFamilyStyleAndExtension)
{
    TTempDir dir;
    std::filesystem::create_directory(dir.File("f"));
    // A bold face whose typographic family is Arial but legacy family Arial Black comes
    // first; the bold Arial face after it scores 8 + 2 + 2 + 1 = 13 against 5.
    json black = {{"names", {{3, 1, 1033, 1, "Arial Black"}, {3, 1, 1033, 16, "Arial"}, {3, 1, 1033, 2, "Bold"}}}, {"weight", 700}};
    json arialBold = {{"names", {{3, 1, 1033, 1, "Arial"}, {3, 1, 1033, 2, "Bold"}, {3, 1, 1033, 6, "Arial-BoldMT"}}}, {"weight", 700}};
    json arial = {{"names", {{3, 1, 1033, 1, "Arial"}, {3, 1, 1033, 2, "Regular"}, {3, 1, 1033, 6, "ArialMT"}}}};
    // Two faces with the same names and style get equal scores, so only the scan order can decide
    // between them.
    json twinA = SysFace("Twin");
    json twinB = SysFace("Twin");
    BuildFaces(dir, json::array({SysFile(dir, "f/1.ttf", {black}), SysFile(dir, "f/2.ttf", {arialBold}),
                                 SysFile(dir, "f/3.ttf", {arial}), SysFile(dir, "f/4.ttf", {twinA}),
                                 SysFile(dir, "f/5.ttf", {twinB}), SysFile(dir, "f/6.ttf", {SysFace("ARIAL")})}));
    TpdfSystemFonts index({dir.File("f")});
    TpdfFontFace face;
    // The request is in lower case while the stored family is "Arial": family names are compared
    // without regard to case.
    ASSERT_TRUE(index.Find("arial", true, false, face));
    EXPECT_EQ(face.FileName, dir.File("f/2.ttf"));
    EXPECT_EQ(face.Family, "Arial");
    // A PostScript name finds its face even though the request says not bold and the face is bold.
    ASSERT_TRUE(index.Find("Arial-BoldMT", false, false, face));
    EXPECT_EQ(face.FileName, dir.File("f/2.ttf"));
    ASSERT_TRUE(index.Find("Twin", false, false, face));
    // On a tie the face scanned first is kept, here 4.ttf and not 5.ttf.
    EXPECT_EQ(face.FileName, dir.File("f/4.ttf"));
    EXPECT_FALSE(index.Find("Nothing", false, false, face));
    // A failed lookup also clears the result; face still held the Twin entry from the call before.
    EXPECT_TRUE(face.FileName.empty());
    // Arial and ARIAL once, in the form first met; sorted without regard to case.
    EXPECT_EQ(index.Families(), (std::vector<std::string>{"Arial", "Twin"}));
}

TEST(SystemFontsTest, FallbackClassesAndLatinLastResort)
{
    TTempDir dir;
    for (const char* f : {"icons", "serif", "dingbats", "latin"})
        std::filesystem::create_directory(dir.File(f));
    json icon = SysFace("Icons");
    // Maps three private use characters and no letters, so this face cannot serve as a Latin last
    // resort.
    icon["chars"] = {0xF000, 0xF001, 0xF002};
    BuildFaces(dir, json::array({SysFile(dir, "icons/a.ttf", {icon}), SysFile(dir, "serif/a.ttf", {SysFace("Liberation Serif")}),
                                 SysFile(dir, "serif/b.ttf", {SysFace("Liberation Sans")}),
                                 SysFile(dir, "dingbats/a.ttf", {SysFace("Arial")}),
                                 SysFile(dir, "dingbats/b.ttf", {SysFace("DejaVu Sans")}), SysFile(dir, "latin/a.ttf", {SysFace("Plain")})}));
    TpdfFontFace face;
    TpdfSystemFonts serif({dir.File("serif")});
    // The name contains "Serif", and Liberation Serif is scanned first, yet the sans face must
    // win. Testing for "serif" before "sans" would break this.
    ASSERT_TRUE(serif.FindWithFallback("Sans Serif", false, false, face));
    EXPECT_EQ(face.Family, "Liberation Sans");
    ASSERT_TRUE(serif.FindWithFallback("Times-Roman", false, false, face));
    EXPECT_EQ(face.Family, "Liberation Serif");
    TpdfSystemFonts dingbats({dir.File("dingbats")});
    // Arial is scanned first here, but a dingbats request prefers DejaVu Sans. The Helvetica
    // request below gets Arial from the same index, so the class of the name decides and not the
    // scan order.
    ASSERT_TRUE(dingbats.FindWithFallback("ZapfDingbats", false, false, face));
    EXPECT_EQ(face.Family, "DejaVu Sans");
    ASSERT_TRUE(dingbats.FindWithFallback("Helvetica", false, false, face));
    EXPECT_EQ(face.Family, "Arial");

    // None of the substitutes: the first scanned face that maps A-Z and a-z, never the
    // icon face scanned before it; with only the icon face, nothing.
    TpdfSystemFonts last({dir.File("icons"), dir.File("latin")});
    // Bold and italic are asked for, but Plain is a regular face: the last resort does not insist
    // on the style.
    ASSERT_TRUE(last.FindWithFallback("Unknown Family", true, true, face));
    EXPECT_EQ(face.Family, "Plain");
    TpdfSystemFonts iconsOnly({dir.File("icons")});
    // With no usable face the call fails and, like Find, empties the result, which still held
    // Plain.
    EXPECT_FALSE(iconsOnly.FindWithFallback("Unknown Family", false, false, face));
    EXPECT_TRUE(face.Family.empty());
}

TEST(SystemFontsTest, MissingFolderUnreadableFileAndLoopingLinks)
{
    TTempDir dir;
    std::filesystem::create_directories(dir.File("one/sub"));
    std::filesystem::create_directory(dir.File("two"));
    BuildFaces(dir, json::array({SysFile(dir, "one/a.ttf", {SysFace("First")}), SysFile(dir, "one/c.ttf", {SysFace("AfterBroken")}),
                                 SysFile(dir, "one/sub/x.ttf", {SysFace("InSub")}), SysFile(dir, "two/a.ttf", {SysFace("Other")})}));
    // A link back to its own folder is walked once; a dangling font name cannot be opened
    // and ends the scan of its folder.
    std::filesystem::create_directory_symlink(dir.File("one"), dir.File("one/sub/loop"));
    // By name, b.ttf falls between a.ttf and c.ttf. First is therefore already recorded when the
    // scan of the folder ends, while c.ttf and the subfolder are not reached.
    std::filesystem::create_symlink(dir.File("nowhere.ttf"), dir.File("one/b.ttf"));
    // A missing folder, an empty string and a relative path add nothing and stop nothing. The
    // folder "two" stands last to show that the scan goes on after the one that ended early.
    TpdfSystemFonts index({dir.File("missing"), dir.File("one"), "", "relative/fonts", dir.File("two")});
    std::vector<std::string> families;
    for (const auto& f : index.Faces())
        families.push_back(f.Family);
    EXPECT_EQ(families, (std::vector<std::string>{"First", "Other"}));

    std::filesystem::remove(dir.File("one/b.ttf"));
    TpdfSystemFonts again({dir.File("one")});
    families.clear();
    for (const auto& f : again.Faces())
        families.push_back(f.Family);
    // With the dangling link gone, the rest of the folder appears, its files before the subfolder.
    // InSub is listed once although the loop link leads back to it.
    EXPECT_EQ(families, (std::vector<std::string>{"First", "AfterBroken", "InSub"}));
}

TEST(SystemFontsTest, ShortNameTableAddsNoFace)
{
    TTempDir dir;
    // One table, "name", four bytes long: shorter than its own header.
    TBytes font = {0, 1, 0, 0, 0, 1, 0, 16, 0, 0, 0, 0};
    // The table record gives offset 28 and length 4. The offset is the 12 byte file header plus
    // this 16 byte record, so the table starts right behind it and the directory itself is valid;
    // only the table is too short.
    const uint8_t record[16] = {'n', 'a', 'm', 'e', 0, 0, 0, 0, 0, 0, 0, 28, 0, 0, 0, 4};
    font.insert(font.end(), record, record + 16);
    font.insert(font.end(), {0, 0, 0, 9});
    std::filesystem::create_directory(dir.File("f"));
    WriteBytes(dir.File("f/short.ttf"), font);
    TpdfSystemFonts index({dir.File("f")});
    EXPECT_TRUE(index.Faces().empty());
}

TEST(SystemFontsTest, FoldersAreAbsoluteWithTheXdgDefault)
{
    TTempDir dir;
    const std::string conf = dir.File("fonts.conf");
    std::filesystem::create_directory(dir.File("conf-fonts"));
    // This configuration names a single folder of the test, so the first entry of the list can be
    // predicted on any machine.
    WriteText(conf, "<?xml version=\"1.0\"?><fontconfig><dir>" + dir.File("conf-fonts") + "</dir></fontconfig>");
    // Had tells an unset variable from one set to an empty string; Old is empty in both cases.
    struct Env {
        const char* Name;
        std::string Old;
        bool Had;
    };
    std::vector<Env> saved;
    for (const char* n : {"FONTCONFIG_FILE", "XDG_DATA_HOME", "HOME"}) {
        const char* v = std::getenv(n);
        // The text is copied into a std::string because a later setenv may invalidate the pointer
        // that getenv returned.
        saved.push_back({n, v ? v : "", v != nullptr});
    }
    setenv("FONTCONFIG_FILE", conf.c_str(), 1);
    setenv("HOME", dir.Path().c_str(), 1);
    // Maps a value of XDG_DATA_HOME to the last folder expected. Unset and relative values both
    // fall back to .local/share/fonts under HOME, which points to the temporary folder; an
    // absolute value gets "/fonts" appended.
    std::map<std::string, std::string> cases = {{"", dir.File(".local/share/fonts")}, {"relative", dir.File(".local/share/fonts")},
                                                {dir.File("data"), dir.File("data/fonts")}};
    for (const auto& [xdg, expected] : cases) {
        SCOPED_TRACE(xdg);
        if (xdg.empty())
            unsetenv("XDG_DATA_HOME");
        else
            setenv("XDG_DATA_HOME", xdg.c_str(), 1);
        const auto folders = TpdfSystemFonts::FontFolders();
        ASSERT_FALSE(folders.empty());
        EXPECT_EQ(folders.front(), dir.File("conf-fonts"));
        EXPECT_EQ(folders.back(), expected);
        for (const auto& f : folders)
            EXPECT_EQ(f.front(), '/') << f;
    }
    // With neither variable there is no base for the user's folder. The list may then hold
    // whatever else is found, but no entry may turn into a relative path.
    unsetenv("HOME");
    unsetenv("XDG_DATA_HOME");
    for (const auto& f : TpdfSystemFonts::FontFolders())
        EXPECT_EQ(f.front(), '/') << f;
    // The environment belongs to the whole process, so later tests would otherwise see these
    // values. A variable that was not set before is removed, not set to an empty string.
    for (const auto& e : saved)
        e.Had ? setenv(e.Name, e.Old.c_str(), 1) : unsetenv(e.Name);
}

TEST(SystemFontsTest, EightThreadsMakeTheFirstLookupAtOnce)
{
    TTempDir dir;
    std::filesystem::create_directory(dir.File("f"));
    std::vector<json> files;
    for (int i = 0; i < 20; ++i)
        files.push_back(SysFile(dir, "f/" + std::to_string(100 + i) + ".ttf", {SysFace("Face" + std::to_string(i))}));
    BuildFaces(dir, files);
    // Only the first lookup on an index can meet unfinished scanning, so each round starts with a
    // new one.
    for (int round = 0; round < 5; ++round) {
        TpdfSystemFonts index({dir.File("f")});
        std::vector<std::thread> threads;
        // One int per thread, so each writes to its own memory. A std::vector<bool> packs its
        // elements into shared words, and these writes would then race.
        std::vector<int> found(8, 0);
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&index, &found, t] {
                TpdfFontFace face;
                // The family is compared as well, because a fallback to some other face would also
                // return true.
                found[t] = index.FindWithFallback("Face" + std::to_string(t), false, false, face) && face.Family == "Face" + std::to_string(t);
            });
        for (auto& t : threads)
            t.join();
        EXPECT_EQ(found, std::vector<int>(8, 1));
        // A scan that ran twice and appended its faces again would show up here as more than 20.
        EXPECT_EQ(index.Faces().size(), 20u);
    }
    // The process-wide instance is created once whichever thread comes first.
    std::vector<TpdfSystemFonts*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&seen, t] { seen[t] = &PdfSystemFonts(); });
    for (auto& t : threads)
        t.join();
    // Comparing addresses is enough: a second instance would have another one.
    for (auto* p : seen)
        EXPECT_EQ(p, seen[0]);
}

TEST(SystemFontsTest, InstalledLiberationFacesAgreeWithFcScan)
{
    const std::string folder = "/usr/share/fonts/truetype/liberation2";
    // The test depends on an installed package, so without the folder it is skipped and not
    // failed.
    if (!std::filesystem::is_directory(folder))
        GTEST_SKIP() << "fonts-liberation2 is not installed";
    TpdfSystemFonts index({folder});
    struct Want {
        const char* Asked;
        const char* Family;
    };
    const Want wants[] = {{"Helvetica", "Liberation Sans"}, {"Arial", "Liberation Sans"},      {"Times-Roman", "Liberation Serif"},
                          {"Times New Roman", "Liberation Serif"}, {"Courier", "Liberation Mono"}, {"Courier New", "Liberation Mono"}};
    for (const auto& w : wants)
        for (int style = 0; style < 4; ++style) {
            // Bit 0 is bold and bit 1 italic, so styles 0 to 3 are regular, bold, italic and bold
            // italic.
            const bool bold = style & 1, italic = style & 2;
            SCOPED_TRACE(std::string(w.Asked) + " style " + std::to_string(style));
            TpdfFontFace face;
            ASSERT_TRUE(index.FindWithFallback(w.Asked, bold, italic, face));
            EXPECT_EQ(face.Family, w.Family);
            // The folder holds real faces for the styles, so here the substitute has to match the
            // requested style exactly, not just the family.
            EXPECT_EQ(face.Bold, bold);
            EXPECT_EQ(face.Italic, italic);
            // fontconfig reads the same family and style from the file.
            const TCommandResult r = RunCommand("fc-scan --format '%{family[0]}|%{weight}|%{slant}' " + Quote(face.FileName));
            // Must stop the test on failure, since std::stoi below throws when the text has no
            // number.
            ASSERT_EQ(r.ExitCode, 0) << r.Output;
            std::istringstream parts(r.Output);
            std::string family, weight, slant;
            std::getline(parts, family, '|');
            std::getline(parts, weight, '|');
            // No bar follows the slant, so this call reads to the end of the output.
            std::getline(parts, slant, '|');
            EXPECT_EQ(family, w.Family);
            EXPECT_EQ(std::stoi(weight) >= 200, bold) << weight; // fontconfig: 80 regular, 200 bold
            EXPECT_EQ(std::stoi(slant) > 0, italic) << slant;    // 0 roman, 100 italic
        }
}

}
}
