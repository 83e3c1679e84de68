/*
 * Checks reports that build on a base report, loaded from files or from a report store. Loading
 * follows the chain of bases, marks what comes from them as inherited and applies the derived
 * report's differences on top; saving writes only those differences. The tests cover the depth
 * limit, rings, missing bases and a base that changes after the derived report was saved. The
 * helpers write minimal derived files, query saved ones with jq and list a report's elements with
 * their inheritance marks.
 */
#include "velReport/Storage/ReportStorage.h"

#include "../Objects/ReportTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace velReport;
using namespace velReportTest;

namespace {

// Gives the error text, or the marker in brackets when nothing was thrown, so that each refusal
// can be compared in one line.
std::string BaseRefusal(const std::function<void()>& AAction)
{
    try {
        AAction();
    } catch (const EvrError& e) {
        return e.what();
    }
    return "(nothing raised)";
}

// The smallest derived report: a base and no differences. The base name goes into the JSON as it
// is, so it must not contain quotes or backslashes. All reports made here share one id.
std::string BaseDerivedText(const std::string& ABase)
{
    return R"({"format":"velReport.Report","version":7,"base":{"file":")" + ABase +
           R"("},"id":"{12345678-1234-1234-1234-123456789ABC}","pages":[]})";
}

// The filter is put between single quotes and so cannot contain one itself. The exit status is not
// looked at: a failed jq shows up as wrong output. The output ends with a line feed, which the
// expected texts include.
std::string BaseJq(const std::string& AFilter, const std::string& APath)
{
    int status = 0;
    return RunPeer("jq -c '" + AFilter + "' " + APath, status);
}

// Names and inheritance marks of every element, in model order.
std::vector<std::string> BaseElements(const TvrReport& AReport)
{
    std::vector<std::string> names;
    auto add = [&](const TvrElement& AElement) {
        names.push_back(AElement.Name() + (AElement.IsInherited() ? " (geerbt)" : ""));
    };
    for (int p = 0; p < AReport.PageCount(); ++p) {
        const TvrPage* page = AReport.GetPage(p);
        add(*page);
        for (int b = 0; b < page->Count(); ++b) {
            add(*page->GetBand(b));
            for (int o = 0; o < page->GetBand(b)->Count(); ++o)
                add(*page->GetBand(b)->GetObject(o));
        }
    }
    return names;
}

// A store kept in a map. Reading an unknown name returns false and leaves the text alone, writing
// replaces an existing report, and the names come out sorted. The tests fill Texts directly.
class BaseMemoryStore : public IvrReportStore {
public:
    bool ReadReport(const std::string& AName, std::string& AText) override
    {
        auto it = Texts.find(AName);
        if (it == Texts.end())
            return false;
        AText = it->second;
        return true;
    }
    void WriteReport(const std::string& AName, const std::string& AText) override { Texts[AName] = AText; }
    std::vector<std::string> ReportNames() override
    {
        std::vector<std::string> names;
        for (const auto& [name, text] : Texts)
            names.push_back(name);
        return names;
    }
    std::map<std::string, std::string> Texts;
};

}

TEST(ReportInheritance, SixteenFilesLoadAndASeventeenthIsTooDeep)
{
    TempFolder folder;
    TvrReportStorage::SaveToFile(*TvrReport::CreateDefault(), folder.File("r0.vrp"));
    // Each file names the one before it, so loading r15 reads r15 down to r0, which is 16 files,
    // and r16 is the seventeenth.
    for (int i = 1; i <= 16; ++i)
        WriteWholeFile(folder.File("r" + std::to_string(i) + ".vrp"), BaseDerivedText("r" + std::to_string(i - 1) + ".vrp"));
    std::unique_ptr<TvrReport> report = TvrReportStorage::LoadFromFile(folder.File("r15.vrp"));
    EXPECT_EQ(report->PageCount(), 1);
    // BaseFile is the direct base, r14, as a full path, although the file holds only the bare
    // name.
    EXPECT_EQ(report->BaseFile, folder.File("r14.vrp"));
    EXPECT_EQ(BaseRefusal([&] { TvrReportStorage::LoadFromFile(folder.File("r16.vrp")); }),
              "Vererbung zu tief (mehr als 16 Stufen).");
}

TEST(ReportInheritance, CyclesOfFilesAndOfStoreReportsAreRefused)
{
    TempFolder folder;
    WriteWholeFile(folder.File("selbst.vrp"), BaseDerivedText("selbst.vrp"));
    // Loading a leads to b and back to a. The message names the file that is reached a second
    // time.
    WriteWholeFile(folder.File("a.vrp"), BaseDerivedText("b.vrp"));
    WriteWholeFile(folder.File("b.vrp"), BaseDerivedText("a.vrp"));
    EXPECT_EQ(BaseRefusal([&] { TvrReportStorage::LoadFromFile(folder.File("selbst.vrp")); }),
              "Zyklische Vererbung: \"selbst.vrp\" ist bereits Basis dieses Berichts.");
    EXPECT_EQ(BaseRefusal([&] { TvrReportStorage::LoadFromFile(folder.File("a.vrp")); }),
              "Zyklische Vererbung: \"a.vrp\" ist bereits Basis dieses Berichts.");
    // Names that differ in case only are two files on Linux, and no cycle.
    TvrReportStorage::SaveToFile(*TvrReport::CreateDefault(), folder.File("Gross.vrp"));
    WriteWholeFile(folder.File("gross.vrp"), BaseDerivedText("Gross.vrp"));
    EXPECT_EQ(TvrReportStorage::LoadFromFile(folder.File("gross.vrp"))->BaseFile, folder.File("Gross.vrp"));
    EXPECT_EQ(BaseRefusal([&] { TvrReportStorage::LoadFromFile(folder.File("fehlt.vrp")); }),
              "Reportdatei nicht lesbar: " + folder.File("fehlt.vrp"));

    auto store = std::make_shared<BaseMemoryStore>();
    store->Texts["A"] = BaseDerivedText("B");
    store->Texts["B"] = BaseDerivedText("A");
    // The store is set for the whole process. The refusals are therefore collected as strings
    // first, and the store is taken out again before they are compared.
    TvrReportStorage::SetStore(store);
    std::string ring = BaseRefusal([] { TvrReportStorage::LoadFromStore("A"); });
    std::string missing = BaseRefusal([] { TvrReportStorage::LoadFromStore("C"); });
    // C is added only now. The load before it fails because C itself is missing, this one because
    // its base D is, and the two cases have different messages.
    store->Texts["C"] = BaseDerivedText("D");
    std::string noBase = BaseRefusal([] { TvrReportStorage::LoadFromStore("C"); });
    TvrReportStorage::SetStore(nullptr);
    // Loading A names B here, the report whose base leads back to A, whereas the file check above
    // names the file reached twice.
    EXPECT_EQ(ring, "Ringbezug bei der Vererbung: B");
    EXPECT_EQ(missing, "Bericht \"C\" ist nicht gespeichert.");
    EXPECT_EQ(noBase, "Basisbericht nicht gefunden: D");
    EXPECT_EQ(BaseRefusal([] { TvrReportStorage::LoadFromStore("A"); }), "Es ist keine Berichtsablage gesetzt.");
}

// The message gives the full path, worked out from the folder of the derived file, and not just
// the relative name stored in it.
TEST(ReportInheritance, AMovedBaseNamesThePathTried)
{
    TempFolder folder;
    WriteWholeFile(folder.File("abgeleitet.vrp"), BaseDerivedText("vorlagen/basis.vrp"));
    EXPECT_EQ(BaseRefusal([&] { TvrReportStorage::LoadFromFile(folder.File("abgeleitet.vrp")); }),
              "Basisbericht nicht gefunden: " + folder.File("vorlagen/basis.vrp"));
}

// The steps build on each other through the same two files: save without changes, load and change,
// save and load again, then change the base and load once more.
TEST(ReportInheritance, ADerivedReportWritesOnlyItsDifferences)
{
    TempFolder folder;
    std::filesystem::create_directory(folder.File("vorlagen"));
    std::unique_ptr<TvrReport> base = TvrReport::CreateDefault();
    TvrReportStorage::SaveToFile(*base, folder.File("vorlagen/basis.vrp"));

    std::unique_ptr<TvrReport> derived = TvrReportStorage::NewFromBase(folder.File("vorlagen/basis.vrp"));
    EXPECT_NE(derived->Id(), base->Id());
    const std::string path = folder.File("abgeleitet.vrp");
    TvrReportStorage::SaveToFile(*derived, path);
    // The base was given as a full path and is written relative to the folder of the saved file.
    // The line feed is a separate literal because a raw string would keep the backslash as text.
    EXPECT_EQ(BaseJq(".base", path), R"({"file":"vorlagen/basis.vrp"})" "\n");
    EXPECT_EQ(BaseJq(".pages", path), "[]\n");
    EXPECT_EQ(BaseJq(".id", path), "\"" + derived->Id() + "\"\n");

    TvrMessageList messages;
    std::unique_ptr<TvrReport> loaded = TvrReportStorage::LoadFromFile(path, &messages);
    EXPECT_TRUE(messages.empty());
    std::vector<std::string> expected;
    // The base's own elements carry no mark. Adding it to each name gives the exact list that a
    // derived report without changes must show.
    for (const std::string& name : BaseElements(*base))
        expected.push_back(name + " (geerbt)");
    EXPECT_EQ(BaseElements(*loaded), expected);

    // One changed property and one object of the derived report's own.
    static_cast<TvrTextObject*>(loaded->FindElement("text_2"))->SetProperty("text", "Abweichung");
    static_cast<TvrBand*>(loaded->FindElement("band_3"))->AddObject<TvrLineObject>("eigen");
    TvrReportStorage::SaveToFile(*loaded, path);
    // Only the page and the band that lead to a change are written, each with its name, by which
    // it is found again in the base. The changed object holds just the changed property, while the
    // new object follows as one of the report's own.
    EXPECT_EQ(BaseJq(".pages|length", path), "1\n");
    // keys_unsorted keeps the order in the file, where keys would sort it.
    EXPECT_EQ(BaseJq(".pages[0]|keys_unsorted", path), R"(["name","inherited","bands"])" "\n");
    EXPECT_EQ(BaseJq(".pages[0].bands|map(.name)", path), R"(["band_3"])" "\n");
    EXPECT_EQ(BaseJq(".pages[0].bands[0].objects[0]", path),
              R"({"name":"text_2","inherited":true,"props":{"text":"Abweichung"}})" "\n");
    EXPECT_EQ(BaseJq(".pages[0].bands[0].objects[1].name", path), "\"eigen\"\n");

    std::unique_ptr<TvrReport> again = TvrReportStorage::LoadFromFile(path, &messages);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(static_cast<TvrTextObject*>(again->FindElement("text_2"))->Text(), "Abweichung");
    EXPECT_TRUE(again->FindElement("text_2")->IsInherited());
    ASSERT_NE(again->FindElement("eigen"), nullptr);
    EXPECT_FALSE(again->FindElement("eigen")->IsInherited());

    // The base loses the object the derived report changes.
    TvrBand* baseBand = static_cast<TvrBand*>(base->FindElement("band_3"));
    // Only the base file is written again. The derived file still holds its change to text_2,
    // which no longer has anything to apply to.
    baseBand->RemoveObject(static_cast<TvrObject*>(base->FindElement("text_2")));
    TvrReportStorage::SaveToFile(*base, folder.File("vorlagen/basis.vrp"));
    again = TvrReportStorage::LoadFromFile(path, &messages);
    // The count of one relies on the list still being empty after the load before.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Objekt \"text_2\" fehlt im Basisbericht; Abweichungen übersprungen.");
    // The report's own object survives, since the band it sits in is still there in the base.
    EXPECT_NE(again->FindElement("eigen"), nullptr);
}
