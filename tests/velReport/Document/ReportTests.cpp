// The report document: a new and the default report, element names and their counters,
// finding and renaming, update batches, the page list and the report-level rows.

#include "velReport/Document/Report.h"

#include "Core/Utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace velReport;

namespace {

// Fixture with one report whose change handler counts its calls in Changes. Tests note the count
// before a step and compare it afterwards, which shows whether the step notified and how often.
// Google Test builds a new fixture for each test, so names, counters and Changes start afresh.
class ReportDocument : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set through a free function, so the setting lives outside the report and could otherwise
        // be left over from a test that ran earlier in the same process.
        VrSetNumberSettings(VrGermanNumberSettings());
        Report.OnChange = [this](TvrReport& ASender) {
            // Compared by address: the sender has to be the report itself, not a copy.
            EXPECT_EQ(&ASender, &Report);
            ++Changes;
        };
    }

    TvrReport Report;
    int Changes = 0;
};

// Turns a refusal into its message so that tests can compare the exact wording. When nothing is
// raised the result is "(no error)", which makes a missing refusal show up as a text difference.
// Exceptions that are not an EvrError pass through and fail the test.
std::string DocumentError(const std::function<void()>& AAction)
{
    try {
        AAction();
    } catch (const EvrError& error) {
        return error.what();
    }
    return "(no error)";
}

}

TEST(ReportDocumentNew, NewReportHasItsDefaultsAndEqualUtcStamps)
{
    TvrReport report;
    EXPECT_EQ(report.Title(), "Neuer Bericht");
    EXPECT_EQ(report.PrintDuplex, "none");
    EXPECT_EQ(report.PrintCopies, 1);
    EXPECT_EQ(report.PageCount(), 0);
    // Reliable only when both stamps come from a single reading of the clock; two readings could
    // fall into different milliseconds.
    EXPECT_EQ(report.CreatedUtc(), report.ModifiedUtc());
    EXPECT_EQ(report.CreatedUtc().back(), 'Z');
    EXPECT_TRUE(VrIsUtcTimestamp(report.CreatedUtc()));
    // A braced upper-case GUID, another one for every report.
    ASSERT_EQ(report.Id().size(), 38u);
    // The length was asserted first because front() on an empty string is undefined. The 38
    // characters are 32 hex digits, 4 hyphens and 2 braces.
    EXPECT_EQ(report.Id().front(), '{');
    EXPECT_EQ(report.Id(), Velmora::Core::AsciiUpperCase(report.Id()));
    // A generated id must pass the same check as one handed in from outside. Empty stamps are
    // accepted here, not refused.
    EXPECT_NO_THROW(report.SetIdentity(report.Id(), "", ""));
    EXPECT_NE(TvrReport().Id(), report.Id());
}

TEST(ReportDocumentNew, IdentityIsCheckedAndWrittenInUpperCase)
{
    TvrReport report;
    // Kept because a new report's two stamps are equal: if the modified stamp is left alone below,
    // it still has this value.
    std::string created = report.CreatedUtc();
    EXPECT_THROW(report.SetIdentity("1234", "", ""), EvrFormatError);
    // A malformed id raises, but a malformed stamp does not: "gestern" is dropped and the modified
    // stamp stays as it was, while the valid id and creation stamp from the same call are taken
    // over.
    report.SetIdentity("{0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d}", "2024-05-01T12:30:00.000Z", "gestern");
    EXPECT_EQ(report.Id(), "{0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D}");
    EXPECT_EQ(report.CreatedUtc(), "2024-05-01T12:30:00.000Z");
    EXPECT_EQ(report.ModifiedUtc(), created);
    report.NewIdentity();
    EXPECT_NE(report.Id(), "{0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D}");
    EXPECT_EQ(report.CreatedUtc(), report.ModifiedUtc());
}

TEST(ReportDocumentNew, DefaultReportHasFourBandsInExactMicrometres)
{
    // No fixture here, so the number settings have to be made by hand.
    VrSetNumberSettings(VrGermanNumberSettings());
    std::unique_ptr<TvrReport> report = TvrReport::CreateDefault();
    ASSERT_EQ(report->PageCount(), 1);
    TvrPage* page = report->GetPage(0);
    EXPECT_EQ(page->Name(), "page_1");
    ASSERT_EQ(page->Count(), 4);
    struct Expected {
        TvrBandKind Kind;
        TvrLength Height;
        const char* Band;
        const char* Object;
        TvrLength Left, Top, Width, ObjectHeight;
    };
    // Taken from the page, so the expected line width and footer position follow its paper size
    // and margins instead of repeating them.
    const TvrLength content = page->ContentWidth();
    // Object numbers run per prefix through the whole report, not per band: the text objects in
    // bands 1, 3 and 4 are text_1 to text_3, and the line between them is line_1. Each object also
    // ends inside its band, for example the title at 4000 + 10000 = 14000 of 22000.
    const Expected expected[] = {
        {bkReportTitle, 22000, "band_1", "text_1", 0, 4000, 120000, 10000},
        {bkPageHeader, 10000, "band_2", "line_1", 0, 9000, content, 0},
        {bkMasterData, 7000, "band_3", "text_2", 0, 1000, 80000, 5000},
        {bkPageFooter, 10000, "band_4", "text_3", content - 60000, 3000, 60000, 5000},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        TvrBand* band = page->GetBand(i);
        EXPECT_EQ(band->Kind(), expected[i].Kind);
        EXPECT_EQ(band->Height(), expected[i].Height);
        EXPECT_EQ(band->Name(), expected[i].Band);
        ASSERT_EQ(band->Count(), 1);
        TvrObject* object = band->GetObject(0);
        EXPECT_EQ(object->Name(), expected[i].Object);
        EXPECT_EQ(object->Left(), expected[i].Left);
        EXPECT_EQ(object->Top(), expected[i].Top);
        EXPECT_EQ(object->Width(), expected[i].Width);
        EXPECT_EQ(object->Height(), expected[i].ObjectHeight);
    }
    EXPECT_TRUE(page->GetBand(2)->DataSource.empty());
    // GetObject returns the base type, while text and font belong to the text object. The null
    // check has to stop the test before the pointer is used.
    auto* title = dynamic_cast<TvrTextObject*>(page->GetBand(0)->GetObject(0));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->Text(), "Neuer Bericht");
    EXPECT_EQ(title->FontSize, 18);
    EXPECT_TRUE(title->Bold);
    auto* footer = dynamic_cast<TvrTextObject*>(page->GetBand(3)->GetObject(0));
    ASSERT_NE(footer, nullptr);
    EXPECT_EQ(footer->Text(), "Seite [Page] von [TotalPages]");
    EXPECT_EQ(footer->Align, haRight);
    // Holds by the table above: (content - 60000) + 60000 ends exactly at the right edge of the
    // content area.
    EXPECT_EQ(footer->Left() + footer->Width(), page->ContentWidth());
}

// A counter per prefix remembers the highest number seen. The explicit text_5 lifts it to 5,
// NewName hands out 6 and uses it up even though no element takes it, and so the next generated
// object is text_7.
TEST_F(ReportDocument, GeneratedNamesFollowTheHighestNumberUntilClear)
{
    TvrPage* page = Report.AddPage();
    TvrBand* band = page->AddBand(bkMasterData, 5000);
    band->AddObject<TvrTextObject>("text_1");
    band->AddObject<TvrTextObject>("text_5");
    EXPECT_EQ(Report.NewName("text"), "text_6");
    auto* sixth = band->AddObject<TvrTextObject>();
    EXPECT_EQ(sixth->Name(), "text_7");
    // Removing the holder of the highest number does not lower the counter, so text_7 is not
    // handed out again. The pointer must not be used after this call.
    band->RemoveObject(sixth);
    EXPECT_EQ(band->AddObject<TvrTextObject>()->Name(), "text_8");
    // Names that do not end in a number, or start with "_", leave the counters alone.
    band->AddObject<TvrTextObject>("logo");
    // Ends in a digit, but what follows the last underscore is "x9", not a number. The counter
    // stays at 8 and the next name is text_9.
    band->AddObject<TvrTextObject>("text_x9");
    EXPECT_EQ(Report.NewName("text"), "text_9");
    // Clear resets the counters together with the pages and the name index, so numbering restarts
    // at 1 although text_9 was already handed out.
    Report.Clear();
    EXPECT_EQ(Report.PageCount(), 0);
    EXPECT_EQ(Report.NewName("text"), "text_1");
    EXPECT_EQ(Report.FindElement("text_5"), nullptr);
}

TEST_F(ReportDocument, NameCountersNeverWrap)
{
    TvrBand* band = Report.AddPage()->AddBand(bkMasterData, 5000);
    // The largest signed 32-bit number. The following name needs a wider counter: 2147483647 + 1
    // must give 2147483648, not a negative value.
    band->AddObject<TvrTextObject>("text_2147483647");
    auto* next = band->AddObject<TvrTextObject>();
    EXPECT_EQ(next->Name(), "text_2147483648");
    // Numbers too long for any counter are taken as names but never counted.
    band->AddObject<TvrTextObject>("line_99999999999999999999999999");
    // Eighteen nines still count, so the next name is 10 to the power of 18. The 26 nines before
    // it left the counter untouched.
    band->AddObject<TvrTextObject>("line_999999999999999999");
    std::string name = Report.NewName("line");
    EXPECT_EQ(name, "line_1000000000000000000");
    // NewName only reserves a number; no element is registered under the name until one is
    // attached.
    EXPECT_EQ(Report.FindElement(name), nullptr);
    // The largest signed 64-bit number, which has no successor in that type. It is accepted as a
    // name but not counted, so generated names for this prefix begin at 1.
    band->AddObject<TvrTextObject>("rect_9223372036854775807");
    EXPECT_EQ(Report.NewName("rect"), "rect_1");
}

TEST_F(ReportDocument, NamesAreCheckedOnAttachingAndRenaming)
{
    TvrBand* band = Report.AddPage()->AddBand(bkMasterData, 5000);
    auto* text = band->AddObject<TvrTextObject>("feld");
    // Made of allowed letters with a valid start, so its length alone is the reason for the
    // refusal.
    const std::string tooLong(65, 'a');
    for (const std::string& bad : {std::string("1feld"), std::string("Feld"), std::string("   "), tooLong}) {
        SCOPED_TRACE(bad);
        // Attaching speaks of a "Schlüssel" and renaming of a "Name", so the same bad value is
        // checked on both paths with its own wording.
        EXPECT_EQ(DocumentError([&] { band->AddObject<TvrTextObject>(bad); }),
                  "Ungültiger Schlüssel \"" + bad + "\": erlaubt sind a–z, 0–9 und \"_\", Beginn mit Buchstabe.");
        EXPECT_EQ(DocumentError([&] { Report.RenameElement(*text, bad); }),
                  "Ungültiger Name \"" + bad + "\": erlaubt sind a–z, 0–9 und \"_\", Beginn mit Buchstabe.");
    }
    EXPECT_EQ(DocumentError([&] { band->AddObject<TvrTextObject>("feld"); }),
              "Der Schlüssel \"feld\" ist im Report bereits vergeben.");
    // Pages, bands and objects share one set of names: a text object cannot take the name of its
    // band.
    EXPECT_EQ(DocumentError([&] { Report.RenameElement(*text, band->Name()); }),
              "Der Name \"" + band->Name() + "\" ist im Report bereits vergeben.");
    int before = Changes;
    // Renaming to the name already held is neither a collision with itself nor a change, so it
    // raises nothing and does not notify.
    Report.RenameElement(*text, "feld");
    EXPECT_EQ(Changes, before);
    // Setting the "name" row has the effects of a rename: one notification, the index moved to the
    // new name, and the counter for "summe" lifted to 12, so that 13 comes next.
    EXPECT_TRUE(text->SetProperty("name", "summe_12"));
    EXPECT_EQ(Changes, before + 1);
    EXPECT_EQ(Report.FindElement("summe_12"), text);
    EXPECT_EQ(Report.FindElement("feld"), nullptr);
    EXPECT_EQ(Report.NewName("summe"), "summe_13");
    // The old name is free again.
    EXPECT_EQ(band->AddObject<TvrTextObject>("feld")->Name(), "feld");
}

TEST_F(ReportDocument, FindElementComparesNamesExactly)
{
    TvrPage* page = Report.AddPage("seite");
    TvrBand* band = page->AddBand(bkPageHeader, 5000, "kopf");
    TvrObject* text = band->AddObject<TvrTextObject>("titel");
    EXPECT_EQ(Report.FindElement("seite"), page);
    EXPECT_EQ(Report.FindElement("kopf"), band);
    EXPECT_EQ(Report.FindElement("titel"), text);
    EXPECT_EQ(Report.FindElement("TITEL"), nullptr);
    EXPECT_EQ(Report.FindElement("titel "), nullptr);
    EXPECT_EQ(text->Report(), &Report);
    // Takes the names of the page's band and object out of the index as well. None of the three
    // pointers may be used from here on.
    Report.RemovePage(page);
    EXPECT_EQ(Report.FindElement("kopf"), nullptr);
    EXPECT_EQ(Report.FindElement("titel"), nullptr);
}

TEST_F(ReportDocument, NamesStayFoundThroughRemovalsRenamesAndGrowth)
{
    // Enough names for the index to grow several times, with removals and renames between
    // the additions, so that freed places are reused and the index is rebuilt over them.
    TvrPage* page = Report.AddPage();
    std::vector<TvrObject*> objects;
    std::vector<std::string> gone;
    TvrBand* band = nullptr;
    // Creates 3 × 1500 = 4500 objects, with a new band after every 100. Removed objects leave a
    // null in the vector instead of being erased, so an index keeps its meaning over the rounds.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 1500; ++i) {
            if (i % 100 == 0)
                band = page->AddBand(bkMasterData, 5000);
            objects.push_back(band->AddObject<TvrTextObject>());
        }
        for (size_t i = 0; i < objects.size(); ++i) {
            if (objects[i] == nullptr)
                continue;
            // Each round works through the objects of earlier rounds too, with its own remainder:
            // round 0 removes indexes 0, 3, 6 and renames 7, 14; round 1 removes 1, 4, 7 and
            // renames 8, 15.
            if (i % 3 == static_cast<size_t>(round)) {
                // The name is copied before the removal, since the object cannot be asked for it
                // afterwards.
                gone.push_back(objects[i]->Name());
                objects[i]->Band()->RemoveObject(objects[i]);
                objects[i] = nullptr;
            } else if (i % 7 == static_cast<size_t>(round)) {
                gone.push_back(objects[i]->Name());
                // Round and index together make the new name unique, so a rename cannot fail on a
                // duplicate.
                Report.RenameElement(*objects[i], "umbenannt_" + std::to_string(round) + "_" + std::to_string(i));
            }
        }
    }
    for (const std::string& name : gone) {
        // Whatever the index returns for an old name must be an object still in the vector.
        // Removed ones are null there, so an entry left behind for one of them would not be found.
        // The search compares addresses and does not touch the object.
        if (TvrElement* found = Report.FindElement(name)) {
            EXPECT_NE(std::find(objects.begin(), objects.end(), found), objects.end()) << name;
        }
    }
    for (TvrObject* object : objects) {
        if (object != nullptr) {
            EXPECT_EQ(Report.FindElement(object->Name()), object) << object->Name();
            // A lookup that misses also has to end and return null when the index is full of freed
            // places.
            EXPECT_EQ(Report.FindElement(object->Name() + "x"), nullptr);
        }
    }
    // A removed name is free again, a held one is refused.
    EXPECT_EQ(band->AddObject<TvrTextObject>(gone.front())->Name(), gone.front());
    // There is always a match. Objects 0 to 1499 went through all three remainders and are gone;
    // index 1500 is the first survivor, renamed in round 2 because 1500 % 7 = 2.
    TvrObject* held = *std::find_if(objects.begin(), objects.end(), [](TvrObject* AObject) { return AObject != nullptr; });
    EXPECT_EQ(DocumentError([&] { band->AddObject<TvrTextObject>(held->Name()); }),
        "Der Schlüssel \"" + held->Name() + "\" ist im Report bereits vergeben.");
    // A copy, because Clear takes the element away and its name with it.
    const std::string heldName = held->Name();
    Report.Clear();
    EXPECT_EQ(Report.FindElement(heldName), nullptr);
}

TEST_F(ReportDocument, UpdateBatchesNotifyOnceAtTheOutermostEnd)
{
    Report.EndUpdate();  // without a batch: nothing, and no count below zero
    EXPECT_EQ(Changes, 0);
    Report.BeginUpdate();
    Report.BeginUpdate();
    Report.SetTitle("Eins");
    Report.AddPage();
    // Ends the inner batch only. The title and the new page are reported together by the outer
    // EndUpdate, as a single change.
    Report.EndUpdate();
    EXPECT_EQ(Changes, 0);
    Report.EndUpdate();
    EXPECT_EQ(Changes, 1);
    Report.BeginUpdate();
    Report.EndUpdate();
    EXPECT_EQ(Changes, 2);  // also when nothing changed
    Report.SetTitle("Zwei");
    EXPECT_EQ(Changes, 3);
}

TEST_F(ReportDocument, PagesMoveAndGoOnlyWithinTheirReport)
{
    TvrPage* first = Report.AddPage();
    TvrPage* second = Report.AddPage();
    EXPECT_EQ(first->Name(), "page_1");
    int before = Changes;
    // An offset of 0 is a valid move: it returns true and notifies although the order stays the
    // same. Offsets that would leave the list return false without notifying.
    EXPECT_TRUE(Report.MovePage(first, 0));
    EXPECT_EQ(Changes, before + 1);
    EXPECT_FALSE(Report.MovePage(first, -1));
    EXPECT_FALSE(Report.MovePage(second, +1));
    EXPECT_EQ(Changes, before + 1);
    EXPECT_TRUE(Report.MovePage(second, -1));
    EXPECT_EQ(Report.GetPage(0), second);
    EXPECT_THROW(Report.GetPage(2), Velmora::Core::EArgumentOutOfRangeException);

    TvrReport other;
    TvrPage* foreign = other.AddPage();
    // Read again because the successful moves above have raised the count.
    before = Changes;
    // A page of another report is ignored: no exception, no notification, and its owner keeps it.
    Report.RemovePage(foreign);
    EXPECT_EQ(Changes, before);
    EXPECT_EQ(other.PageCount(), 1);
    EXPECT_FALSE(Report.MovePage(foreign, 0));

    // Wider than high, so the orientation becomes landscape, and the size is reported as "custom"
    // paper. AddPageLike must carry over the size and the margins, of which the fourth is the
    // bottom one.
    second->SetSize(200000, 100000);
    second->SetMargins(5000, 6000, 7000, 8000);
    TvrPage* like = Report.AddPageLike(second);
    EXPECT_EQ(like->Width(), 200000);
    EXPECT_EQ(like->Paper(), "custom");
    EXPECT_EQ(like->Orientation(), orLandscape);
    EXPECT_EQ(like->MarginBottom, 8000);
    EXPECT_EQ(Report.PageCount(), 3);
}

TEST_F(ReportDocument, ReportRowsCheckCopiesAndDuplex)
{
    struct Case {
        const char* Key;
        const char* Value;
        const char* Error;  // empty: accepted
    };
    // 0 and 1000 lie just outside the allowed range of 1 to 999. "LONGEDGE" is matched without
    // regard to case but stored in the spelling "longEdge".
    const Case cases[] = {
        {"copies", "2.5", "Kopien: ganze Zahl von 1 bis 999 erwartet."},
        {"copies", "0", "Kopien: ganze Zahl von 1 bis 999 erwartet."},
        {"copies", "1000", "Kopien: ganze Zahl von 1 bis 999 erwartet."},
        {"copies", "3", ""},
        {"duplex", "LONGEDGE", ""},
        {"duplex", "beide", "Duplex: unbekannter Wert \"beide\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Key) + "=" + c.Value);
        int before = Changes;
        // A known key with a bad value raises, so the inner check is reached only for accepted
        // values; an unknown key returns false instead.
        std::string error = DocumentError([&] { EXPECT_TRUE(Report.SetProperty(c.Key, c.Value)); });
        EXPECT_EQ(error, *c.Error ? std::string(c.Error) : std::string("(no error)"));
        EXPECT_EQ(Changes, before + (*c.Error ? 0 : 1));
    }
    EXPECT_EQ(Report.PrintCopies, 3);
    EXPECT_EQ(Report.PrintDuplex, "longEdge");
    // Keys, unlike the duplex value, are compared with their case: "Title" is unknown, returns
    // false and changes nothing.
    EXPECT_FALSE(Report.SetProperty("Title", "x"));
    EXPECT_EQ(Report.Title(), "Neuer Bericht");
    EXPECT_TRUE(Report.SetProperty("printerName", "  Laser  "));
    EXPECT_EQ(Report.PrinterName, "Laser");
}

TEST_F(ReportDocument, ReportRowsShowFontsBaseScriptAndParameters)
{
    TvrPropertyList rows;
    Report.GetProperties(rows);
    std::vector<std::string> keys;
    for (const TvrProperty& row : rows)
        keys.push_back(row.Key);
    // The order counts as well as the set: a row added or moved must be entered here at its place.
    EXPECT_EQ(keys, (std::vector<std::string> {"title", "author", "description", "baseReport", "id", "createdUtc",
                                               "modifiedUtc", "pages", "embeddedFonts", "printerName",
                                               "paperSourceFirst", "paperSourceOther", "duplex", "copies",
                                               "parameters", "script"}));
    EXPECT_EQ(Report.GetPropertyValue("embeddedFonts"), "(keine)");
    EXPECT_EQ(Report.GetPropertyValue("baseReport"), "(keiner)");
    EXPECT_EQ(Report.GetPropertyValue("script"), "(keines – Fenster „Skript“)");
    // One line feed separates two lines, so the row shows a count of 2.
    Report.Script = "begin\nend.";
    EXPECT_EQ(Report.GetPropertyValue("script"), "2 Zeilen – Fenster „Skript“");
    Report.BaseFile = "/srv/berichte/basis.vrp";
    EXPECT_EQ(Report.GetPropertyValue("baseReport"), "basis.vrp");
    EXPECT_EQ(Report.GetPropertyValue("parameters"), "");
    EXPECT_TRUE(Report.SetProperty("parameters", R"([{"name":"von","caption":"Von","type":"date"}])"));
    ASSERT_EQ(Report.Parameters.size(), 1u);
    EXPECT_EQ(Report.Parameters[0].ParamType, ptDate);
    // Broken JSON must raise before the list is touched; the parameter set above is still there.
    EXPECT_THROW(Report.SetProperty("parameters", "[{"), EvrError);
    EXPECT_EQ(Report.Parameters.size(), 1u);
    // Script and BaseFile were assigned above too, but do not appear among these keys.
    EXPECT_EQ(Report.StoredExtKeys(), (std::vector<std::string> {"parameters"}));
}
