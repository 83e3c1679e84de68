// The view preferences file: defaults, the read rules of each key, the write order,
// and sections of other components kept through every write. Python's configparser
// reads what Save wrote, as an independent reader of the ini format.

#include "ProgramRun.h"

#include "Core/Utf8.h"
#include "UI/Shell/IniFile.h"
#include "UI/Shell/ViewPreferences.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace Velmora::UI::ShellTesting {

namespace {

// The fixture gives a test its own temporary folder and removes it afterwards, so no case sees the
// file of another. Text planted with WriteIni reaches the preferences through the disk, as it
// would in the program.
class ViewPreferences : public ::testing::Test {
protected:
    void SetUp() override { FFolder = MakeTempFolder("prefs"); }
    void TearDown() override { fs::remove_all(FFolder); }
    // Must be the name the preferences class builds from its folder, or planted text would go
    // unread and the defaults would pass for results. MissingFileGivesTheDefaults checks that
    // name.
    std::string File() const { return FFolder + "/velmora-ui.ini"; }
    // Binary mode keeps line ends and bytes as the test wrote them. The temporary stream closes at
    // the end of the statement, so the text is on disk before a load opens it.
    void WriteIni(const std::string& AText) { std::ofstream(File(), std::ios::binary) << AText; }
    // Reads the text into a new object, so a value left by an earlier row cannot hide a key that
    // was not read.
    TVelmoraViewPreferences Loaded(const std::string& AText)
    {
        WriteIni(AText);
        TVelmoraViewPreferences preferences(FFolder);
        preferences.Load();
        return preferences;
    }
    std::string FFolder;
};

// What configparser reads from the file: "section.key=value" lines.
std::string ConfigParserDump(const std::string& AFile)
{
    // The script stands in double quotes for the shell and the path in single quotes, so neither
    // may contain its own quote character. Setting optionxform to str keeps the case of the keys,
    // which configparser otherwise lowers, and interpolation=None leaves a percent sign in a value
    // alone.
    std::string command = "/usr/bin/python3 -c \"import configparser,sys\n"
                          "p=configparser.ConfigParser(interpolation=None)\n"
                          "p.optionxform=str\n"
                          "p.read(sys.argv[1],encoding='utf-8')\n"
                          "[print(s+'.'+k+'='+v) for s in p.sections() for k,v in p[s].items()]\" '"
        + AFile + "'";
    std::string output;
    // If the shell cannot be started the dump stays empty, and the caller's searches for expected
    // lines then fail.
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    char buffer[512];
    // fgets hands over at most 511 bytes at a time; appending the pieces joins a longer line
    // again.
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    ::pclose(pipe);
    return output;
}

}

TEST_F(ViewPreferences, MissingFileGivesTheDefaults)
{
    // The constructor creates the folder with its missing parent, while the ini file itself does
    // not exist yet.
    TVelmoraViewPreferences preferences(FFolder + "/new/folder");
    EXPECT_TRUE(fs::is_directory(FFolder + "/new/folder"));
    EXPECT_EQ(preferences.FConfigFileName, FFolder + "/new/folder/velmora-ui.ini");
    // A value other than the default shows that Load assigns 16 itself when the file is missing,
    // instead of leaving the member as it was.
    preferences.FComposeFontSize = 40;
    preferences.Load();
    EXPECT_EQ(preferences.FComposeFontSize, 16);
    EXPECT_EQ(preferences.FColumns, AllMessageColumns);
    EXPECT_EQ(preferences.FComposeFontColor, 0xFF000000u);
    EXPECT_EQ(preferences.FLanguageTag, "auto");
    EXPECT_EQ(preferences.FCalendarViewMode, 3);
    EXPECT_EQ(preferences.FSingleReadingPanePosition, mrpBottom);
    EXPECT_EQ(preferences.FPreviewReadingPanePosition, mrpOff);
    EXPECT_TRUE(preferences.FUnifiedInboxSelected);
    EXPECT_EQ(preferences.FMarkReadDelayMs, 2000);
    EXPECT_EQ(preferences.FNotificationDurationSeconds, 3);
}

TEST_F(ViewPreferences, ReadRules)
{
    // Numbers are brought into range instead of being refused: a font size of 200 becomes 72, and
    // column bits 255 keep the known ones. Sixteen hex digits of a colour keep the low eight,
    // 80336699. A size of 0x20 gives 32, which tells a hexadecimal value that was read from the
    // default 16. The tag "de" counts only with LanguageModeVersion=1, while "fr" is taken without
    // it.
    struct {
        const char* Ini;
        // The lambdas take auto&, so they bind to the const object that std::function passes and
        // can read the preferences but not change them.
        std::function<void(const TVelmoraViewPreferences&)> Check;
    } cases[] = {
        { "[MailCompose]\nFontFamily=\n", [](auto& p) { EXPECT_EQ(p.FComposeFontFamily, "Tervane Sans"); } },
        { "[MailCompose]\nFontFamily=  segoe ui SEMIBOLD \n", [](auto& p) { EXPECT_EQ(p.FComposeFontFamily, "Tervane Sans"); } },
        { "[MailCompose]\nFontFamily=Arial\n", [](auto& p) { EXPECT_EQ(p.FComposeFontFamily, "Arial"); } },
        { "[MailCompose]\nFontColor=FF336699\n", [](auto& p) { EXPECT_EQ(p.FComposeFontColor, 0xFF336699u); } },
        { "[MailCompose]\nFontColor=0xFF336699\n", [](auto& p) { EXPECT_EQ(p.FComposeFontColor, 0xFF000000u); } },
        { "[MailCompose]\nFontColor=$FF336699\n", [](auto& p) { EXPECT_EQ(p.FComposeFontColor, 0xFF000000u); } },
        { "[MailCompose]\nFontColor=1234567880336699\n", [](auto& p) { EXPECT_EQ(p.FComposeFontColor, 0x80336699u); } },
        { "[MailCompose]\nFontSize=200\n", [](auto& p) { EXPECT_EQ(p.FComposeFontSize, 72); } },
        { "[MailCompose]\nFontSize=0x10\n", [](auto& p) { EXPECT_EQ(p.FComposeFontSize, 16); } },
        { "[MailCompose]\nFontSize=0x20\n", [](auto& p) { EXPECT_EQ(p.FComposeFontSize, 32); } },
        { "[MailCompose]\nFontSize=zwölf\n", [](auto& p) { EXPECT_EQ(p.FComposeFontSize, 16); } },
        { "[MailView]\nColumns=0\n", [](auto& p) { EXPECT_EQ(p.FColumns, 1u << mmcSubject); } },
        { "[MailView]\nColumns=255\n", [](auto& p) { EXPECT_EQ(p.FColumns, AllMessageColumns); } },
        { "[General]\nLanguage=de\n", [](auto& p) { EXPECT_EQ(p.FLanguageTag, "auto"); } },
        { "[General]\nLanguage=de\nLanguageModeVersion=1\n", [](auto& p) { EXPECT_EQ(p.FLanguageTag, "de"); } },
        { "[General]\nLanguage=  \n", [](auto& p) { EXPECT_EQ(p.FLanguageTag, "auto"); } },
        { "[general]\nlanguage=fr\n", [](auto& p) { EXPECT_EQ(p.FLanguageTag, "fr"); } },
        { "[MailView]\nLastFolderId=abc\n", [](auto& p) { EXPECT_FALSE(p.FUnifiedInboxSelected); } },
        { "[MailView]\nLastFolderId=abc\nUnifiedInboxSelected=1\n", [](auto& p) { EXPECT_TRUE(p.FUnifiedInboxSelected); } },
        { "[MailView]\nMarkReadDelayMs=99999\n", [](auto& p) { EXPECT_EQ(p.FMarkReadDelayMs, 30000); } },
        { "[MailView]\nReadingPane=7\nSortField=-3\n", [](auto& p) {
             // Numbers outside the enumerations must not reach the window as they stand; both end
             // on a named value.
             EXPECT_EQ(p.FReadingPanePosition, mrpOff);
             EXPECT_EQ(p.FSortField, msfReceived);
         } },
        { "[MailView]\nGroupMessages=banane\nTightSpacing=5\n", [](auto& p) {
             // Text that is no boolean leaves grouping on, and a number other than 0 or 1 still
             // counts as true.
             EXPECT_TRUE(p.FGroupMessages);
             EXPECT_TRUE(p.FTightSpacing);
         } },
        { "[Workspace]\nMainWindowLeft=-1800\nMainWindowWidth=-5\nMainWindowHeight=99999\n", [](auto& p) {
             // A negative left edge is legal, since a second monitor can lie left of the first.
             // The sizes are limited instead: -5 becomes 0 and 99999 becomes 20000.
             EXPECT_EQ(p.FMainWindowLeft, -1800);
             EXPECT_EQ(p.FMainWindowWidth, 0);
             EXPECT_EQ(p.FMainWindowHeight, 20000);
         } },
        { "[Workspace]\nFolderTreeExpandedKeys=  A:1|D:2  \nCalendarVisibleIds=  a;b  \n", [](auto& p) {
             // Blanks around the whole list go, while the separators inside it stay as they are.
             EXPECT_EQ(p.FFolderTreeExpandedKeys, "A:1|D:2");
             EXPECT_EQ(p.FCalendarVisibleIds, "a;b");
         } },
        { "[Display]\nMessageListFontFamily=Arial\nMessageListFontSize=14\n", [](auto& p) {
             // The MessageListFont keys stand alone in this text, so the preview font must have
             // taken its values from them.
             EXPECT_EQ(p.FMessagePreviewFontFamily, "Arial");
             EXPECT_EQ(p.FMessagePreviewFontSize, 14);
         } },
        { "[General]\nNotificationDurationSeconds=11\n", [](auto& p) { EXPECT_EQ(p.FNotificationDurationSeconds, 10); } },
        { "[Workspace]\nCalendarViewMode=7\n", [](auto& p) { EXPECT_EQ(p.FCalendarViewMode, 4); } },
    };
    for (const auto& row : cases) {
        // Puts the ini text of the row into a failure message, since the checks share one loop and
        // their own lines do not show the input.
        SCOPED_TRACE(row.Ini);
        row.Check(Loaded(row.Ini));
    }
}

TEST_F(ViewPreferences, LongTextsComeBackCutAtTwoThousandFortySevenCharacters)
{
    std::string value;
    for (int i = 0; i < 1100; ++i)
        value += "ü";
    value += value; // 2200 characters, two bytes each
    TVelmoraViewPreferences preferences = Loaded("[MailView]\nLastAccountId=" + value + "\n");
    // The limit counts characters, not bytes: 2200 characters of two bytes are cut to 2047, which
    // makes 4094 bytes. A limit in bytes would stop at 2047 and split the last "ü" in half.
    EXPECT_EQ(preferences.FLastAccountId.size(), 2047u * 2);
}

TEST_F(ViewPreferences, SaveKeepsForeignSectionsAndConfigParserReadsTheFile)
{
    // The text mixes sections of other components with an unknown key inside [MailView], a section
    // that Save writes itself. Both kinds must survive, so Save has to update keys in place and
    // not replace whole sections.
    WriteIni("; written by hand\r\n[Window.Compose]\r\nStored=1\r\nLeft=-20\r\n\r\n[Appearance]\r\nStyle=Dark\r\n"
             "[MailView]\r\nColumns=255\r\nCustomKey=bleibt\r\n[RemoteImageConsent]\r\nexample.org=1\r\n");
    TVelmoraViewPreferences preferences(FFolder);
    preferences.Load();
    // Values beyond their ranges are set in memory after the load, so the limits in the file must
    // come from Save: 300 is written as 72, view mode 9 as 4, and columns 0xFF as 63.
    preferences.FComposeFontSize = 300;
    preferences.FLanguageTag = "de";
    preferences.FColumns = 0xFF;
    preferences.FFolderPaneWidth = 321;
    preferences.FComposeFontColor = 0x80FF0000u;
    preferences.FCalendarViewMode = 9;
    preferences.Save();

    std::string dump = ConfigParserDump(File());
    // The line end belongs to the search text, so "Left=-20" does not match a longer number such
    // as -200.
    for (const char* line : { "Window.Compose.Stored=1", "Window.Compose.Left=-20", "Appearance.Style=Dark",
             "MailView.CustomKey=bleibt", "RemoteImageConsent.example.org=1", "MailCompose.FontSize=72",
             "MailCompose.FontColor=80FF0000", "General.Language=de", "General.LanguageModeVersion=1",
             "MailView.Columns=63", "Workspace.FolderPaneWidth=321", "Workspace.CalendarViewMode=4",
             "MailView.UnifiedInboxSelected=1", "Display.ScalePercent=100" })
        EXPECT_NE(dump.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << dump;

    // The language survives the next load now that the version mark is written.
    TVelmoraViewPreferences reloaded(FFolder);
    reloaded.Load();
    EXPECT_EQ(reloaded.FLanguageTag, "de");
    EXPECT_EQ(reloaded.FFolderPaneWidth, 321);
    // Save writes the colour as eight bare hex digits, the form the reader accepts; with a "0x" or
    // "$" in front it would come back as the default black.
    EXPECT_EQ(reloaded.FComposeFontColor, 0x80FF0000u);
    EXPECT_EQ(reloaded.FColumns, AllMessageColumns);
}

TEST_F(ViewPreferences, NewFileHasTheFixedSectionOrder)
{
    TVelmoraViewPreferences preferences(FFolder);
    // Saving without a load writes a file from nothing, so the section order comes from Save alone
    // and not from text already there.
    preferences.Save();
    std::string text = ReadFile(File());
    size_t compose = text.find("[MailCompose]"), display = text.find("[Display]"), general = text.find("[General]"),
           mailView = text.find("[MailView]"), workspace = text.find("[Workspace]");
    // The chain of comparisons below catches a missing section by itself, because npos is the
    // largest size_t and so is less than nothing. The last section stands on the right side only,
    // where npos would pass, so it needs its own check.
    ASSERT_NE(workspace, std::string::npos);
    EXPECT_LT(compose, display);
    EXPECT_LT(display, general);
    EXPECT_LT(general, mailView);
    EXPECT_LT(mailView, workspace);
    // The display fonts written after [General] join the one [Display] section.
    EXPECT_EQ(text.find("[Display]", display + 1), std::string::npos);
    EXPECT_LT(text.find("ReadingFontSize="), general);
}

TEST_F(ViewPreferences, SaveIntoAMissingFolderFailsAndNamesTheFile)
{
    TVelmoraViewPreferences preferences(FFolder + "/gone");
    // The constructor has just created the folder, so it must go after the construction and before
    // the save.
    fs::remove_all(FFolder + "/gone");
    try {
        preferences.Save();
        ADD_FAILURE() << "saved into a missing folder";
    } catch (const std::exception& error) {
        // The message must carry the full path, so that whoever reads it knows which file could
        // not be written.
        EXPECT_NE(std::string(error.what()).find(FFolder + "/gone/velmora-ui.ini"), std::string::npos) << error.what();
    }
    // A failed save leaves no folder behind; creating it is the constructor's part.
    EXPECT_FALSE(fs::exists(FFolder + "/gone"));
}

// What can stand in the file's place: each load returns at once with the defaults; a link
// or FIFO is removed (a link's target neither read nor changed), a folder or a huge file
// set aside under a dated name; the next save writes a new regular file of mode 0600.
TEST_F(ViewPreferences, ALinkFifoFolderOrHugeFileIsSetAsideAndTheDefaultsStand)
{
    const std::string target = FFolder + "/elsewhere.txt";
    // One preview line differs from the default 3, so a load that followed the link, or read the
    // start of the huge file, would show itself.
    const std::string foreign = "[MailView]\nMessagePreviewLines=1\n";
    struct TCase {
        const char* Name;
        std::function<void()> Plant;
        // Number of set-aside entries expected after the load: 0 where the planted thing is
        // removed, 1 where it is kept under another name.
        int SetAside;
    };
    const TCase cases[] = {
        { "link", [&] { fs::create_symlink(target, File()); }, 0 },
        { "fifo", [&] { ASSERT_EQ(::mkfifo(File().c_str(), 0600), 0); }, 0 },
        { "folder", [&] { fs::create_directory(File()); }, 1 },
        { "above 1 MiB", [&] { WriteIni(foreign + std::string(TIniFile::MaxFileBytes, ';')); }, 1 },
    };
    for (const TCase& c : cases) {
        // Empties the folder between cases, so that the count of set-aside names belongs to this
        // case alone. The link's target goes too and is therefore written anew before planting.
        for (const auto& entry : fs::directory_iterator(FFolder))
            fs::remove_all(entry.path());
        std::ofstream(target, std::ios::binary) << foreign;
        c.Plant();
        TVelmoraViewPreferences preferences(FFolder);
        // Opening a FIFO for plain reading blocks until a writer comes, so the load has to look at
        // the kind of file first; otherwise the test would hang here.
        preferences.Load();
        EXPECT_EQ(preferences.FMessagePreviewLines, 3) << c.Name;
        int setAside = 0;
        // rfind with position 0 tests for a prefix, which leaves the date at the end of the name
        // open.
        for (const auto& entry : fs::directory_iterator(FFolder))
            setAside += entry.path().filename().string().rfind("velmora-ui.ini.set-aside-", 0) == 0 ? 1 : 0;
        EXPECT_EQ(setAside, c.SetAside) << c.Name;
        // Two is neither the default 3 nor the target's 1, so the reload below can get it only
        // from the new file.
        preferences.FMessagePreviewLines = 2;
        preferences.Save();
        // symlink_status does not follow a link, whereas status would report the target's type and
        // let a surviving link pass as a regular file.
        EXPECT_EQ(fs::symlink_status(File()).type(), fs::file_type::regular) << c.Name;
        EXPECT_EQ(fs::status(File()).permissions(), fs::perms::owner_read | fs::perms::owner_write) << c.Name;
        TVelmoraViewPreferences again(FFolder);
        again.Load();
        EXPECT_EQ(again.FMessagePreviewLines, 2) << c.Name;
        // The save must not have written through the link either, so the target is compared byte
        // for byte.
        std::ifstream in(target, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), foreign) << c.Name;
    }
}

TEST(IniFile, IntegersAndKeyUpdatesInPlace)
{
    int32_t value = 0;
    EXPECT_TRUE(Velmora::Core::TryParseInt32("0x1F", value));
    EXPECT_EQ(value, 31);
    // Hexadecimal digits fill the 32 bits as they stand, so eight F digits are -1 and not an
    // overflow.
    EXPECT_TRUE(Velmora::Core::TryParseInt32("0XFFFFFFFF", value));
    EXPECT_EQ(value, -1);
    EXPECT_FALSE(Velmora::Core::TryParseInt32("0x", value));
    // Decimal numbers keep the signed range: 2147483648 is one too many, while the same digits
    // with a minus are the smallest int32_t.
    EXPECT_FALSE(Velmora::Core::TryParseInt32("2147483648", value));
    EXPECT_TRUE(Velmora::Core::TryParseInt32("-2147483648", value));
    EXPECT_FALSE(Velmora::Core::TryParseInt32("12abc", value));
    EXPECT_FALSE(Velmora::Core::TryParseInt32("", value));

    std::string folder = MakeTempFolder("ini");
    std::string file = folder + "/x.ini";
    // The file starts with a UTF-8 byte order mark and has bare line feeds; the first section must
    // be found in spite of the mark.
    std::ofstream(file, std::ios::binary) << "\xEF\xBB\xBF[A]\nk=1\n\n[B]\nz = 2\n";
    TIniFile ini(file);
    // Section and key names match without regard to case, and the blanks around "=" are not part
    // of the value.
    EXPECT_EQ(ini.ReadString("b", "Z", "?"), "2");
    ini.WriteString("A", "k", "neu");
    // The carriage return and the line feed become one blank apiece, hence two in the result. A
    // break left in the value would begin a new line that reads as a key or section.
    ini.WriteString("A", "m", "zeile\r\nzwei");
    ini.WriteString("C", "n", "3");
    ini.Commit();
    // The new key joins its section before the blank line, and the new section goes to the end.
    // The mark is gone and line ends are CRLF, while the untouched "z = 2" keeps its own spacing.
    EXPECT_EQ(ReadFile(file), "[A]\r\nk=neu\r\nm=zeile  zwei\r\n\r\n[B]\r\nz = 2\r\n\r\n[C]\r\nn=3\r\n");
    fs::remove_all(folder);
}

}
