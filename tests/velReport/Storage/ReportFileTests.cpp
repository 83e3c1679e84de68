/*
 * Reports go through TvrReportStorage to text or disk and back, and the tests compare what arrives
 * with what was sent. Helpers flatten a report into rows of strings for that comparison, wrap a
 * pages fragment into a small JSON document, and ask jq, as a second reader, about saved files. A
 * bad document shows itself in two ways: an EvrError ends the load and its text is checked, while
 * a skipped or repaired item adds a line to the message list and loading goes on. Expected texts
 * are German literals.
 */
#include "velReport/Storage/ReportStorage.h"

#include "velReport/Objects/Registry.h"

#include "Core/Base64.h"

#include "../Objects/ReportTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace velReport;
using namespace velReportTest;
using json = nlohmann::ordered_json;

namespace {

// The number settings are set again before each test, so no test depends on what an earlier one
// left.
class ReportFile : public ::testing::Test {
protected:
    void SetUp() override { VrSetNumberSettings(VrGermanNumberSettings()); }
};

// Turns a refusal into a text that one EXPECT can compare. Only EvrError is caught: another
// exception type leaves the helper and fails the test. The fixed text for the quiet case can't be
// mistaken for a real message, so EXPECT_NE against it means "something was refused".
std::string FileRefusal(const std::function<void()>& AAction)
{
    try {
        AAction();
    } catch (const EvrError& e) {
        return e.what();
    }
    return "(nothing raised)";
}

// Every settable row of the element moved away from its value, where the setter takes the
// new value.
void FileChangeEveryRow(TvrElement& AElement)
{
    // The rows are read once, before the first setter runs. Each new value is therefore derived
    // from the state at the start, even where one setter also alters another row.
    TvrPropertyList rows;
    AElement.GetProperties(rows);
    for (const TvrProperty& row : rows) {
        std::string value;
        switch (row.Kind) {
        case pkBool: value = row.Value == "true" ? "false" : "true"; break;
        case pkColor: value = "#80123456"; break;
        // Adds 1000 but stops at the row's maximum: 20000 with a maximum of 20500 becomes 20500,
        // and a row already at its maximum stays there. The value has to be integer text, since
        // std::stoll throws outside the try block below.
        case pkLength: value = std::to_string(std::min<int64_t>(std::stoll(row.Value) + 1000, int64_t(row.MaxValue))); break;
        // A maximum of 400 gives 3, a maximum of 1 gives 1, so the value doesn't exceed the row's
        // upper limit.
        case pkNumber: value = VrFloatToText(row.MaxValue > 3 ? 3 : row.MaxValue); break;
        // Takes the last option, or the first if the last is already set: with a, b, c the value c
        // becomes a and both others become c. A single option stays as it is, and an empty list
        // gives an empty text.
        case pkEnum: value = row.Options.empty() ? "" : row.Options.back() == row.Value ? row.Options.front() : row.Options.back(); break;
        // Quotes and a tab need escaping in JSON, and the umlauts take several bytes in UTF-8, so
        // one value covers both.
        case pkText: value = "Wert \"äöü\"\t[a]"; break;
        case pkFont: value = "DejaVu Sans"; break;
        case pkExpression: value = "1 + 2"; break;
        // The key makes the name differ from row to row, so two event rows swapped on the way
        // would show up in the comparison.
        case pkEvent: value = "Ereignis" + row.Key; break;
        // Inside the switch this continues the loop over the rows: a kind without a case is left
        // untouched.
        default: continue;
        }
        // These four keep their values. The image object gets its picture as bytes in
        // FileEveryClassReport instead.
        if (row.Key == "kind" || row.Key == "paper" || row.Key == "orientation" || row.Key == "imageFile")
            continue;
        // A setter may refuse the value with an EvrError. The loop then moves on to the next row,
        // so one refusal doesn't leave the remaining rows unchanged.
        try {
            AElement.SetProperty(row.Key, value);
        } catch (const EvrError&) {
        }
    }
}

// The type key comes first, so two elements of different types at the same position already differ
// at row 0.
std::vector<std::string> FileRowTexts(const TvrElement& AElement)
{
    TvrPropertyList rows;
    AElement.GetProperties(rows);
    std::vector<std::string> texts {AElement.TypeKey()};
    for (const TvrProperty& row : rows)
        texts.push_back(row.Key + "=" + row.Value);
    return texts;
}

// Every page, band and object with its type and property rows, in model order.
std::vector<std::vector<std::string>> FileOutline(const TvrReport& AReport)
{
    std::vector<std::vector<std::string>> outline;
    // Entry 0 holds the report's own values. The modification time is not among them; the byte
    // comparison of two saves covers it.
    outline.push_back({AReport.Title(), AReport.Author, AReport.Description, AReport.Script, AReport.Id(),
                       AReport.CreatedUtc(), AReport.GetPropertyValue("parameters")});
    // Depth first: a page, then each band followed directly by its objects. One page with two
    // bands, the first holding one object, gives 0 report, 1 page, 2 band, 3 object, 4 band. The
    // "element" number in a failure message is this index.
    for (int p = 0; p < AReport.PageCount(); ++p) {
        const TvrPage* page = AReport.GetPage(p);
        outline.push_back(FileRowTexts(*page));
        for (int b = 0; b < page->Count(); ++b) {
            const TvrBand* band = page->GetBand(b);
            outline.push_back(FileRowTexts(*band));
            for (int o = 0; o < band->Count(); ++o)
                outline.push_back(FileRowTexts(*band->GetObject(o)));
        }
    }
    return outline;
}

// The picture is kept as Base64 text and handed out as raw bytes, for an image object as well as
// for a file on disk.
std::string FilePng()
{
    return Velmora::Core::Base64Decode(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
}

// The ASSERT macros return from this function only, so a caller carries on after a mismatch.
void FileExpectSameOutline(const TvrReport& AActual, const TvrReport& AExpected)
{
    auto actual = FileOutline(AActual), expected = FileOutline(AExpected);
    ASSERT_EQ(actual.size(), expected.size());
    // The inner loop runs to the longer of the two row lists and reads a missing row as empty
    // text. With 5 rows against 6, row 5 compares "" with the sixth text and is reported by its
    // number, with no access past the end.
    for (size_t i = 0; i < actual.size(); ++i)
        for (size_t j = 0; j < std::max(actual[i].size(), expected[i].size()); ++j)
            ASSERT_EQ(j < actual[i].size() ? actual[i][j] : "", j < expected[i].size() ? expected[i][j] : "")
                << "element " << i << ", row " << j;
}

// Builds the report for the widest round trip: changed rows on the page, on one band and on the
// objects of that band, which include one of each registered class besides the four added by type.
std::unique_ptr<TvrReport> FileEveryClassReport()
{
    std::unique_ptr<TvrReport> report = TvrReport::CreateDefault();
    report->Author = "Anna Ärger";
    report->Description = "Zeile 1\nZeile 2";
    report->Script = "begin end.";
    TvrPage* page = report->GetPage(0);
    FileChangeEveryRow(*page);
    TvrBand* band = page->GetBand(2);
    FileChangeEveryRow(*band);
    band->AddObject<TvrTextObject>();
    band->AddObject<TvrLineObject>();
    band->AddObject<TvrRectObject>();
    TvrImageObject* image = band->AddObject<TvrImageObject>();
    // Going through the registry means that a newly registered class joins the round trip without
    // a change here.
    for (TvrObjectClass cls : TvrObjectRegistry::Classes())
        band->AddObject(cls->Create());
    for (int i = 0; i < band->Count(); ++i)
        FileChangeEveryRow(*band->GetObject(i));
    // The bytes go in after the row changes, so no changed row touches the object once its picture
    // is loaded.
    image->LoadFromBytes(FilePng(), "punkt.png");
    return report;
}

// AExtra is inserted as it stands between the id and "pages", so a caller that passes members must
// end them with a comma. APages must be a complete JSON array; "[]" gives a report without pages.
std::string FileMinimalDoc(const std::string& APages, const std::string& AExtra = "")
{
    return R"({"format":"velReport.Report","version":7,"id":"{12345678-1234-1234-1234-123456789ABC}",)" + AExtra +
           R"("pages":)" + APages + "}";
}

std::string FileWriteText(const TempFolder& AFolder, const std::string& AName, const std::string& AText)
{
    std::string path = AFolder.File(AName);
    // Binary mode writes the bytes unchanged. The temporary stream closes at the end of the
    // statement, so the file is complete before its path is returned.
    std::ofstream(path, std::ios::binary) << AText;
    return path;
}

// The filter stands in single quotes on a command line and the path has none, so the filter can't
// contain a single quote and the path no blanks. jq ends its output with a line break, which is
// why the expected texts end in "\n". If jq fails, its error text is returned and appears in the
// failed comparison.
std::string FileJq(const std::string& AFilter, const std::string& APath)
{
    int status = 0;
    std::string out = RunPeer("jq -c '" + AFilter + "' " + APath + " 2>&1", status);
    return status == 0 ? out : "jq failed: " + out;
}

}

// Runs once with the default report and once with the changed one: save, load, compare the
// outlines, then save again.
TEST_F(ReportFile, EveryClassWithEveryPropertyChangedTravelsAndSavesToTheSameBytes)
{
    for (bool everyClass : {false, true}) {
        std::unique_ptr<TvrReport> report = everyClass ? FileEveryClassReport() : TvrReport::CreateDefault();
        std::string text = TvrReportStorage::SaveToString(*report);
        TvrMessageList messages;
        std::unique_ptr<TvrReport> loaded = TvrReportStorage::LoadFromString(text, &messages);
        // The streamed text is evaluated only when the check fails, that is when the list has an
        // entry, so front() is not called on an empty list.
        EXPECT_TRUE(messages.empty()) << messages.front();
        FileExpectSameOutline(*loaded, *report);
        // Equal bytes also cover what the outline leaves out, such as the order of the members and
        // "modifiedUtc".
        EXPECT_EQ(TvrReportStorage::SaveToString(*loaded), text);
    }
}

TEST_F(ReportFile, MembersComeInTheirOrderAndExtHoldsOnlyChangedValues)
{
    TempFolder folder;
    std::unique_ptr<TvrReport> report = TvrReport::CreateDefault();
    TvrBand* band = report->GetPage(0)->GetBand(2);
    band->AddObject<TvrTextObject>("feld");
    // The band of the default report already holds one object, so the text object lands at index 1
    // and the barcode at index 2, where the filters below look for it.
    band->AddObject<TvrBarcodeObject>("code")->SetProperty("qrLevel", "Q");
    std::string path = folder.File("bericht.vrp");
    TvrReportStorage::SaveToFile(*report, path);

    // jq's plain "keys" would sort the names; "keys_unsorted" gives them in file order. Since the
    // whole list is compared, it also shows that optional members such as "base" are absent.
    EXPECT_EQ(FileJq("keys_unsorted", path),
              R"(["format","version","id","title","author","description","script","print","dataSources","fonts","createdUtc","modifiedUtc","pages"])"
              "\n");
    EXPECT_EQ(FileJq(".print|keys_unsorted", path), R"(["printer","sourceFirst","sourceOther","duplex","copies"])" "\n");
    EXPECT_EQ(FileJq(".pages[0]|keys_unsorted", path), R"(["name","paper","orientation","width","height","margins","bands"])" "\n");
    EXPECT_EQ(FileJq(".pages[0].bands[2]|keys_unsorted", path),
              R"(["name","kind","height","visible","startNewPage","allowSplit","objects"])" "\n");
    EXPECT_EQ(FileJq(".pages[0].bands[2].objects[0]|keys_unsorted", path),
              R"(["type","name","left","top","width","height","visible","text","wordWrap","fontFamily","fontSize","bold","italic","underline","color","align","vAlign","fillColor","borderSides","borderColor","borderWidth","borderStyle","padding","displayFormat","canGrow","canShrink"])"
              "\n");
    // A text object has its properties as direct members, a barcode object has them one level
    // deeper in "props".
    EXPECT_EQ(FileJq(".pages[0].bands[2].objects[2]|keys_unsorted", path),
              R"(["type","name","left","top","width","height","visible","props"])" "\n");
    EXPECT_EQ(FileJq(".pages[0].bands[2].objects[2].props|keys_unsorted", path),
              R"(["barcodeType","text","qrLevel","showText","quietZone","barColor","fillColor","fontFamily","fontSize"])" "\n");
    EXPECT_EQ(FileJq(".pages[0].bands[2].objects[2].props.qrLevel", path), "\"Q\"\n");

    // One changed extension value is the only member of "ext".
    band->Sort = "name";
    // This save goes over the file of the first one, so the count of files below covers a new file
    // and a replaced one.
    TvrReportStorage::SaveToFile(*report, path);
    EXPECT_EQ(FileJq(".pages[0].bands[2].ext", path), R"({"sort":"name"})" "\n");
    // The save went through a sibling that is gone now.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);
}

// Each case must fail with exactly the given text. The format and version cases have no id and
// still report their own error, so both checks come before the id is looked at.
TEST_F(ReportFile, DocumentsThatAreNoReportStopTheLoad)
{
    const std::string id = R"("id":"{12345678-1234-1234-1234-123456789ABC}")";
    struct Case { std::string Text; std::string Error; };
    // Valid JSON that isn't an object gets the same text as JSON that breaks off. The format name
    // is case-sensitive, and a version given as the string "7" counts as missing.
    const Case cases[] = {
        {"[1,2]", "Die Reportdatei ist kein gültiges JSON-Objekt."},
        {"{\"format\":", "Die Reportdatei ist kein gültiges JSON-Objekt."},
        {R"({"format":"velreport.report","version":7})", "Unbekanntes Dateiformat \"velreport.report\"."},
        {R"({"format":"velReport.Report"})", "Reportdatei ohne \"version\"."},
        {R"({"format":"velReport.Report","version":"7"})", "Reportdatei ohne \"version\"."},
        {R"({"format":"velReport.Report","version":8})", "Reportversion 8 ist neuer als die unterstützte Version 7."},
        {R"({"format":"velReport.Report","version":0})", "Ungültige Reportversion 0."},
        {R"({"format":"velReport.Report","version":-3})", "Ungültige Reportversion -3."},
        {FileMinimalDoc(R"([{"name":"s","bands":[{"name":"b","kind":"sideBar"}]}])"),
         "Band \"b\" hat eine unbekannte Art \"sideBar\"."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileRefusal([&] { TvrReportStorage::LoadFromString(c.Text); }), c.Error) << c.Text;
    // The identity setter's own refusals.
    EXPECT_NE(FileRefusal([] { TvrReportStorage::LoadFromString(R"({"format":"velReport.Report","version":7})"); }),
              "(nothing raised)");
    EXPECT_NE(FileRefusal([] {
                  TvrReportStorage::LoadFromString(R"({"format":"velReport.Report","version":7,"id":"abc"})");
              }),
              "(nothing raised)");
    // rfind with position 0 can match only at the start, so a result of 0 means "begins with". The
    // rest of the message after the page's name is left open.
    EXPECT_EQ(FileRefusal([&] {
                  TvrReportStorage::LoadFromString(FileMinimalDoc(R"([{"name":"s","width":1000,"height":1000}])"));
              }).rfind("Seite \"s\": ", 0),
              0u);
}

TEST_F(ReportFile, SkippedAndRepairedItemsGiveOneLineEach)
{
    const std::string pages = R"([{"name":"seite","bands":[{"name":"daten","kind":"masterData","objects":[
        {"type":"sparkle","name":"glitzer"},
        {"type":"text","name":"doppelt","text":"eins"},
        {"type":"text","name":"doppelt","text":"zwei"},
        {"type":"image","name":"bild","image":"kein base64!"},
        {"type":"shape","name":"form","props":{"shape":"star","farbe":"rot","strokeWidth":"dick"}}]}]}])";
    const std::string fonts = R"("fonts":[{"file":"a.ttf","compression":"zlib","data":"AAAA"}],)";
    TvrMessageList messages;
    std::unique_ptr<TvrReport> report = TvrReportStorage::LoadFromString(FileMinimalDoc(pages, fonts), &messages);
    // The entries are read by index below, so a wrong count has to end the test here.
    ASSERT_EQ(messages.size(), 6u);
    // The font's line comes first although the pages hold the other problems: fonts are read
    // before pages. The remaining lines follow the order of the objects in the document.
    EXPECT_EQ(messages[0].rfind("Eingebettete Schrift beschädigt: ", 0), 0u);
    EXPECT_EQ(messages[1], "Objekt \"glitzer\" mit unbekanntem Typ \"sparkle\" übersprungen.");
    EXPECT_EQ(messages[2], "Schlüssel \"doppelt\" ist im Basisbericht schon vergeben; das Objekt erhält einen neuen.");
    EXPECT_EQ(messages[3].rfind("Bild \"bild\": ", 0), 0u);
    EXPECT_EQ(messages[4], "form: unbekannte Eigenschaft \"farbe\" übersprungen.");
    EXPECT_EQ(messages[5].rfind("form: Rahmenstärke", 0), 0u);
    EXPECT_EQ(report->EmbeddedFontCount(), 0);
    TvrBand* band = report->GetPage(0)->GetBand(0);
    // Five objects stand in the document and the one of unknown type is dropped. The others move
    // up: the two texts are at 0 and 1, the image at 2, the shape at 3. The casts below rely on
    // these positions.
    ASSERT_EQ(band->Count(), 4);
    EXPECT_EQ(static_cast<TvrTextObject*>(band->GetObject(1))->Text(), "zwei");
    EXPECT_NE(band->GetObject(1)->Name(), "doppelt");
    // The valid "shape" value is applied although two other members of the same "props" were
    // reported.
    EXPECT_EQ(static_cast<TvrShapeObject*>(band->GetObject(3))->Kind, skStar);
}

TEST_F(ReportFile, LoadCoercesWhatTheKindOrTheRangeDoesNotAllow)
{
    // The large numbers probe the integer range: the one for "left" is 2^62 and still fits a
    // signed 64-bit integer, the one for "top" is 2^64 - 1 and doesn't.
    const std::string pages = R"([
      {"name":"quadrat","width":100000,"height":100000,"orientation":"landscape","bands":[
        {"name":"kopf","kind":"pageHeader","allowSplit":true},
        {"name":"daten","kind":"masterData","keepTogether":true,"objects":[
          {"type":"text","name":"null","fontSize":0,"padding":[1000,2000,3000]},
          {"type":"text","name":"riesig","left":4611686018427387904,"width":-9,"fontSize":900},
          {"type":"line","name":"weit","top":18446744073709551615}]}]},
      {"name":"quer","width":297000,"height":210000,"orientation":"portrait"}])";
    TvrMessageList messages;
    std::unique_ptr<TvrReport> report =
        TvrReportStorage::LoadFromString(FileMinimalDoc(pages, R"("createdUtc":"2024-05-01T08:15:30",)"), &messages);
    TvrPage* square = report->GetPage(0);
    // A square page fits either orientation, so the stated one is kept. The second page is 297000
    // wide and 210000 high, so its "portrait" gives way to landscape.
    EXPECT_EQ(square->Orientation(), orLandscape);
    EXPECT_EQ(report->GetPage(1)->Orientation(), orLandscape);
    // The file sets both flags to true, but a page header does not take AllowSplit and a master
    // data band does not take KeepTogether.
    EXPECT_FALSE(square->GetBand(0)->AllowSplit);
    EXPECT_FALSE(square->GetBand(1)->KeepTogether);
    auto* unchanged = static_cast<TvrTextObject*>(square->GetBand(1)->GetObject(0));
    // A font size of 0 leaves 10 in place, whereas 900 further down is cut to 400. A padding list
    // of three numbers is not used in part: the left side stays 0 and does not become 1000.
    EXPECT_EQ(unchanged->FontSize, 10);
    EXPECT_EQ(unchanged->PaddingLeft, 0);
    auto* clamped = static_cast<TvrTextObject*>(square->GetBand(1)->GetObject(1));
    EXPECT_EQ(clamped->Left(), VrMaxLength);
    EXPECT_EQ(clamped->Width(), 0);
    EXPECT_EQ(clamped->FontSize, 400);
    EXPECT_EQ(square->GetBand(1)->GetObject(2)->Top(), VrMaxLength);
    // More than four values were corrected above, so not every correction adds a line.
    EXPECT_EQ(messages.size(), 4u);
    // The time in the document has no zone suffix and is not taken over as it stands.
    EXPECT_NE(report->CreatedUtc(), "2024-05-01T08:15:30");
}

TEST_F(ReportFile, FileValuesInADocumentAreNeverRead)
{
    TempFolder folder;
    // A real image the reader could take, if it honoured "file:".
    std::string imagePath = FileWriteText(folder, "privat.png", FilePng());
    // The path is placed in three spots that are read separately: the page's "ext", an object's
    // own "image" member and an object's "ext". Each of them adds one message.
    const std::string pages = R"([{"name":"seite","ext":{"watermarkImage":"file:)" + imagePath +
                              R"("},"bands":[{"name":"daten","kind":"masterData","objects":[
        {"type":"image","name":"bild","image":"file:)" + imagePath + R"("},
        {"type":"image","name":"bild2","ext":{"image":"file:)" + imagePath + R"("}}]}]}])";
    TvrMessageList messages;
    std::unique_ptr<TvrReport> report = TvrReportStorage::LoadFromString(FileMinimalDoc(pages), &messages);
    EXPECT_EQ(messages.size(), 3u);
    EXPECT_TRUE(report->GetPage(0)->WatermarkImage.empty());
    TvrBand* band = report->GetPage(0)->GetBand(0);
    EXPECT_TRUE(static_cast<TvrImageObject*>(band->GetObject(0))->Data().empty());
    EXPECT_TRUE(static_cast<TvrImageObject*>(band->GetObject(1))->Data().empty());
}

TEST_F(ReportFile, FontsTravelCompressedAndABombIsRefused)
{
    // Needs the DejaVu font at this fixed path; without it the test fails here and is not skipped.
    std::string font = ReadWholeFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    ASSERT_FALSE(font.empty());
    std::unique_ptr<TvrReport> report = TvrReport::CreateDefault();
    report->EmbedFont("DejaVuSans.ttf", font);
    TvrMessageList messages;
    std::unique_ptr<TvrReport> loaded =
        TvrReportStorage::LoadFromString(TvrReportStorage::SaveToString(*report), &messages);
    ASSERT_EQ(loaded->EmbeddedFontCount(), 1);
    EXPECT_EQ(loaded->EmbeddedFont(0).Data, font);
    // EmbedFont received only a file name and the bytes, so the family name has to be worked out
    // from these.
    EXPECT_EQ(loaded->EmbeddedFont(0).Family, "DejaVu Sans");

    // 33 MiB of zeros pack into a few kilobytes; the reader stops at 32 MiB.
    const std::string bomb = Velmora::Core::Base64Encode(VrZlibCompress(std::string(33u << 20, '\0')));
    // Drops the lines of the first load, so that the single message expected below belongs to the
    // second.
    messages.clear();
    loaded = TvrReportStorage::LoadFromString(
        FileMinimalDoc("[]", R"("fonts":[{"file":"b.ttf","compression":"zlib","data":")" + bomb + R"("}],)"), &messages);
    EXPECT_EQ(loaded->EmbeddedFontCount(), 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("Eingebettete Schrift beschädigt: ", 0), 0u);
}

TEST_F(ReportFile, ControlCharactersAreEscapedSoTheFileReadsBack)
{
    TempFolder folder;
    std::unique_ptr<TvrReport> report = TvrReport::CreateDefault();
    std::string every;
    // The loop covers 0x01 to 0x1F, 31 characters, and leaves out 0. The line after it adds 0x7F
    // and characters of two and three UTF-8 bytes.
    for (int c = 1; c < 0x20; ++c)
        every += static_cast<char>(c);
    every += "\x7F ä €";
    report->SetTitle(every);
    report->GetPage(0)->GetBand(2)->AddObject<TvrTextObject>("feld")->SetText(every);
    std::string path = folder.File("steuer.vrp");
    TvrReportStorage::SaveToFile(*report, path);
    std::unique_ptr<TvrReport> loaded = TvrReportStorage::LoadFromFile(path);
    EXPECT_EQ(loaded->Title(), every);
    FileExpectSameOutline(*loaded, *report);
    // JSON allows no raw characters below 0x20 in a string, so jq would stop at an unescaped one.
    // With -e its status is also non-zero when the title is null.
    int status = 0;
    RunPeer("jq -e .title " + path + " >/dev/null 2>&1", status);
    EXPECT_EQ(status, 0);
}

TEST_F(ReportFile, AFailedSaveLeavesWhatWasThere)
{
    TempFolder folder;
    std::unique_ptr<TvrReport> report = TvrReport::CreateDefault();
    // The target is a folder with a file in it: the rename over it fails.
    std::filesystem::create_directory(folder.File("ziel.vrp"));
    FileWriteText(folder, "ziel.vrp/alt", "alt");
    EXPECT_EQ(FileRefusal([&] { TvrReportStorage::SaveToFile(*report, folder.File("ziel.vrp")); })
                  .rfind("Bericht lässt sich nicht speichern: ", 0),
              0u);
    EXPECT_TRUE(std::filesystem::exists(folder.File("ziel.vrp/alt")));
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        ++entries;
    // The one entry is the target folder itself. A temporary file left beside it by the failed
    // save would make it two.
    EXPECT_EQ(entries, 1);
}
