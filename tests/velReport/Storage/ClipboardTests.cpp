/*
 * Checks copying report objects as text and pasting them into a band. ObjectsToClipboard writes
 * one line of JSON with a format mark and an object list, and ObjectsFromClipboard adds the
 * objects to a band under new names and returns them. Text without the right mark is refused with
 * one fixed message, while a faulty entry inside valid text only adds a message to the list. The
 * helpers turn an exception into its text and an object into comparable property rows.
 */
#include "velReport/Storage/ReportStorage.h"

#include "velReport/Objects/Registry.h"

#include "../Objects/ReportTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace velReport;
using namespace velReportTest;

namespace {

// The marker in brackets is returned when nothing was thrown, so a missing refusal shows up as a
// text difference.
std::string ClipRefusal(const std::function<void()>& AAction)
{
    try {
        AAction();
    } catch (const EvrError& e) {
        return e.what();
    }
    return "(nothing raised)";
}

// The name is left out because a pasted object gets a new one. All other properties have to match
// the original.
std::vector<std::string> ClipRows(const TvrObject& AObject)
{
    TvrPropertyList rows;
    AObject.GetProperties(rows);
    std::vector<std::string> texts;
    for (const TvrProperty& row : rows)
        if (row.Key != "name")
            texts.push_back(row.Key + "=" + row.Value);
    return texts;
}

}

TEST(ReportClipboard, CopiedObjectsPasteWithNewNamesInTheirOrder)
{
    std::unique_ptr<TvrReport> report = TvrReport::CreateDefault();
    TvrBand* band = report->GetPage(0)->GetBand(2);
    auto* text = band->AddObject<TvrTextObject>("gruss");
    text->SetText("Grüße aus Köln – 😀\t\"zitiert\"");
    text->SetBounds(1000, 2000, 30000, 5000);
    auto* code = band->AddObject<TvrBarcodeObject>("code");
    code->SetProperty("barcodeType", "qr");
    // The text was added to the band first but is listed second here, so the checks below show
    // that the order of the list counts, not that of the band.
    std::string clip = TvrReportStorage::ObjectsToClipboard({code, text});

    // Pure ASCII, on one line, and jq reads it.
    EXPECT_TRUE(std::all_of(clip.begin(), clip.end(), [](char c) { return c >= 0x20 && c < 0x7F; }));
    TempFolder folder;
    WriteWholeFile(folder.File("clip.json"), clip);
    int status = 0;
    EXPECT_EQ(RunPeer("jq -r '.objects[1].text' " + folder.File("clip.json"), status), text->Text() + "\n");
    EXPECT_EQ(RunPeer("jq -r '.format' " + folder.File("clip.json"), status), "velReport.objects/1\n");

    int before = band->Count();
    TvrMessageList messages;
    // Blank lines in front of the JSON are skipped.
    std::vector<TvrObject*> pasted = TvrReportStorage::ObjectsFromClipboard(band, "\n  \r\n" + clip, &messages);
    EXPECT_TRUE(messages.empty());
    ASSERT_EQ(pasted.size(), 2u);
    EXPECT_EQ(band->Count(), before + 2);
    EXPECT_NE(pasted[0]->Name(), "code");
    EXPECT_NE(pasted[1]->Name(), "gruss");
    EXPECT_EQ(ClipRows(*pasted[0]), ClipRows(*code));
    EXPECT_EQ(ClipRows(*pasted[1]), ClipRows(*text));
    EXPECT_EQ(static_cast<TvrTextObject*>(pasted[1])->Text(), text->Text());
}

TEST(ReportClipboard, TextsThatHoldNoObjectsAreRefused)
{
    std::unique_ptr<TvrReport> report = TvrReport::CreateDefault();
    TvrBand* band = report->GetPage(0)->GetBand(2);
    // The fourth text differs from the valid mark only in a small r, so the mark is
    // case-sensitive. The fifth breaks off in the middle and gets the same message as plain text,
    // not a parser error.
    for (const char* text : {"[1,2]", "kein JSON", "{\"format\":\"velReport.Report\",\"objects\":[]}",
                             "{\"format\":\"velreport.objects/1\"}", "{\"format\":", ""}) {
        EXPECT_FALSE(TvrReportStorage::IsClipboardObjects(text)) << text;
        EXPECT_EQ(ClipRefusal([&] { TvrReportStorage::ObjectsFromClipboard(band, text); }),
                  "Die Zwischenablage enthält keine velReport-Objekte.")
            << text;
    }
    EXPECT_TRUE(TvrReportStorage::IsClipboardObjects(" \n{\"format\":\"velReport.objects/1\"}"));
    int before = band->Count();
    // The right mark without an object list is valid and pastes nothing.
    EXPECT_TRUE(TvrReportStorage::ObjectsFromClipboard(band, "{\"format\":\"velReport.objects/1\"}").empty());
    // Without a band the call returns an empty list even for text that it would otherwise refuse.
    EXPECT_TRUE(TvrReportStorage::ObjectsFromClipboard(nullptr, "kein JSON").empty());
    TvrMessageList messages;
    // The unknown type is skipped with a message and the line after it is still pasted: two
    // entries, one new object.
    std::vector<TvrObject*> pasted = TvrReportStorage::ObjectsFromClipboard(
        band, R"({"format":"velReport.objects/1","objects":[{"type":"hologram","name":"x"},{"type":"line"}]})", &messages);
    EXPECT_EQ(pasted.size(), 1u);
    EXPECT_EQ(band->Count(), before + 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Objekt \"\" mit unbekanntem Typ \"hologram\" übersprungen.");
}

TEST(ReportClipboard, APastedFileValueIsNotRead)
{
    TempFolder folder;
    // The file really exists, so the empty image data below cannot come from a missing file.
    WriteWholeFile(folder.File("geheim.png"), "\x89PNG\r\n\x1a\n");
    std::unique_ptr<TvrReport> report = TvrReport::CreateDefault();
    TvrBand* band = report->GetPage(0)->GetBand(2);
    TvrMessageList messages;
    std::vector<TvrObject*> pasted = TvrReportStorage::ObjectsFromClipboard(
        band, R"({"format":"velReport.objects/1","objects":[{"type":"image","ext":{"image":"file:)" +
                  folder.File("geheim.png") + R"("}}]})",
        &messages);
    // The object itself is pasted. Only its image value is dropped, and one message reports that.
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_TRUE(static_cast<TvrImageObject*>(pasted[0])->Data().empty());
    EXPECT_EQ(messages.size(), 1u);
}
