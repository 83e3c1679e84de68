// The print dialog's logic against a scripted back-end: the page range shown for stored
// settings, a stored tray the printer lacks, duplex and grey scale across a printer that
// cannot offer them, a printer whose details fail, no printers, and the reversed range.

#include "velReport/Preview/PrintDialogModel.h"

#include <gtest/gtest.h>

#include <map>

using namespace velReport;

namespace {

// Checks TvrPrintDialogModel without a window or a real printer. A back-end that answers from
// public lists plays the print system, and each case sets a model up with it, some stored settings
// and a page count. The cases then read the entries, indexes and flags a dialog would show, change
// some of them as a user would, and take the answer from Settings, which follows the model's
// present state.
class TScriptedPrintBackend : public IvrPrintBackend {
public:
    // Shows up at the head of the model's Info, as in "Skript · 1 Papierfächer".
    std::string Name() const override { return "Skript"; }
    std::vector<TvrPrinterInfo> Printers() override { return List; }
    std::string DefaultPrinter() override { return Default; }
    TvrPrinterInfo PrinterInfo(const std::string& AName) override
    {
        // Asked before the list, so that a printer can be listed and still refuse its details. A
        // name in neither place throws as well.
        if (Failing.count(AName) != 0)
            throw EvrPrintError(Failing[AName]);
        for (const TvrPrinterInfo& info : List)
            if (info.Name == AName)
                return info;
        throw EvrPrintError("unbekannt");
    }
    void Print(const TvrRenderedReport&, const TvrPrintSettings&) override {}

    std::vector<TvrPrinterInfo> List;
    std::string Default;
    // Printer name to the message that PrinterInfo throws for it.
    std::map<std::string, std::string> Failing;
};

// Two printers that differ in what the cases need: "Buero" is the default with two trays, duplex
// and colour, while "Etiketten" has one tray and sets neither duplex nor colour.
std::shared_ptr<TScriptedPrintBackend> ScriptedOffice()
{
    auto backend = std::make_shared<TScriptedPrintBackend>();
    TvrPrinterInfo office;
    office.Name = "Buero";
    office.IsDefault = true;
    office.Sources = {{"tray-1", "Oberes Fach"}, {"tray-2", "Unteres Fach"}};
    office.SupportsDuplex = true;
    office.SupportsColor = true;
    TvrPrinterInfo label;
    label.Name = "Etiketten";
    label.Sources = {{"roll", "Rolle"}};
    backend->List = {office, label};
    backend->Default = "Buero";
    return backend;
}

} // namespace

TEST(PrintDialogModel, PageRangeFromTheSettings)
{
    struct Case {
        int From, To;
        bool Pages;
        int ShownFrom, ShownTo;
    };
    // The report has 12 pages. 0 to 0 means all of them; 0 to 20 is a range cut to 1 to 12; 15 to
    // 0 starts past the end and becomes 12 to 12, the open end standing for the last page.
    for (const Case& c : std::vector<Case> {{0, 0, false, 1, 12}, {0, 20, true, 1, 12}, {3, 5, true, 3, 5}, {15, 0, true, 12, 12}}) {
        TvrPrintDialogModel model;
        TvrPrintSettings settings;
        settings.FromPage = c.From;
        settings.ToPage = c.To;
        model.Setup(ScriptedOffice(), settings, 12);
        EXPECT_EQ(model.RangePages, c.Pages) << c.From << "-" << c.To;
        EXPECT_EQ(model.FromPage, c.ShownFrom);
        EXPECT_EQ(model.ToPage, c.ShownTo);
        const TvrPrintSettings result = model.Settings();
        // With all pages chosen the answer goes back to 0 and 0, although the fields show 1 and
        // 12.
        EXPECT_EQ(result.FromPage, c.Pages ? c.ShownFrom : 0);
        EXPECT_EQ(result.ToPage, c.Pages ? c.ShownTo : 0);
    }
}

TEST(PrintDialogModel, PrintersWithTheDefaultMarkedAndTheStoredOneChosen)
{
    TvrPrintDialogModel model;
    TvrPrintSettings settings;
    // Stored in lower case on purpose: the name is matched regardless of case, and the answer
    // carries the back-end's own spelling.
    settings.PrinterName = "etiketten";
    model.Setup(ScriptedOffice(), settings, 1);
    EXPECT_EQ(model.PrinterEntries, (std::vector<std::string> {"Buero (Standard)", "Etiketten"}));
    EXPECT_EQ(model.PrinterIndex, 1);
    EXPECT_EQ(model.Settings().PrinterName, "Etiketten");
    EXPECT_EQ(model.Info, "Skript · 1 Papierfächer");

    TvrPrintDialogModel fallback;
    fallback.Setup(ScriptedOffice(), {}, 1);
    EXPECT_EQ(fallback.PrinterIndex, 0);
    EXPECT_EQ(fallback.FirstEntries, (std::vector<std::string> {"Automatisch (Druckereinstellung)", "Oberes Fach", "Unteres Fach"}));
    EXPECT_EQ(fallback.OtherEntries, (std::vector<std::string> {"Wie erstes Blatt", "Oberes Fach", "Unteres Fach"}));
    // The automatic entry is stored as an empty source name.
    EXPECT_EQ(fallback.Settings().SourceFirst, "");
}

TEST(PrintDialogModel, StoredSourceThePrinterLacksStaysChosen)
{
    TvrPrintDialogModel model;
    TvrPrintSettings settings;
    settings.SourceFirst = "Briefbogen";
    settings.SourceOther = "TRAY-2";
    settings.JobName = "Rechnung";
    settings.Dpi = 150;
    model.Setup(ScriptedOffice(), settings, 3);
    EXPECT_EQ(model.FirstEntries.back(), "Briefbogen (bei diesem Drucker nicht vorhanden)");
    // Index 0 is the automatic entry and 1 and 2 are the trays, so the unknown tray, appended at
    // the end, gets 3.
    EXPECT_EQ(model.FirstIndex, 3);
    // A source found by its id is stored by its name.
    EXPECT_EQ(model.OtherIndex, 2);
    TvrPrintSettings result = model.Settings();
    EXPECT_EQ(result.SourceFirst, "Briefbogen");
    EXPECT_EQ(result.SourceOther, "Unteres Fach");
    // Settings that no step here touches have to pass through the model unchanged.
    EXPECT_EQ(result.JobName, "Rechnung");
    EXPECT_EQ(result.Dpi, 150);
    EXPECT_TRUE(model.SelectSource(true, "oberes fach"));
    EXPECT_EQ(model.Settings().SourceFirst, "Oberes Fach");
    // "Rolle" is a tray of the other printer, so the selection is refused.
    EXPECT_FALSE(model.SelectSource(false, "Rolle"));
}

TEST(PrintDialogModel, DuplexAndGreyScaleSurviveAPrinterWithoutThem)
{
    TvrPrintDialogModel model;
    model.Setup(ScriptedOffice(), {}, 2);
    ASSERT_TRUE(model.DuplexEnabled);
    // The enum value doubles as the index into the duplex entries.
    model.DuplexIndex = dxLongEdge;
    model.Monochrome = true;
    model.ChangePrinter(1);
    EXPECT_FALSE(model.DuplexEnabled);
    // The shown choice falls back to one-sided, yet the wish is kept apart from it: going back to
    // printer 0 below restores the long edge and grey scale.
    EXPECT_EQ(model.DuplexEntries[static_cast<size_t>(model.DuplexIndex)], "Einseitig");
    EXPECT_FALSE(model.MonochromeEnabled);
    // Without colour the answer is never grey scale, whatever the box shows.
    EXPECT_FALSE(model.Settings().Monochrome);
    EXPECT_EQ(model.Settings().Duplex, dxNone);
    model.ChangePrinter(0);
    EXPECT_TRUE(model.DuplexEnabled);
    EXPECT_EQ(model.DuplexIndex, dxLongEdge);
    EXPECT_EQ(model.Settings().Duplex, dxLongEdge);
    EXPECT_TRUE(model.Settings().Monochrome);
}

TEST(PrintDialogModel, FailingDetailsAndNoPrinters)
{
    auto backend = ScriptedOffice();
    backend->Failing["Buero"] = "Drucker \"Buero\" ist nicht erreichbar: offline";
    TvrPrintSettings settings;
    settings.SourceFirst = "Oberes Fach";
    TvrPrintDialogModel model;
    model.Setup(backend, settings, 2);
    EXPECT_EQ(model.Info, "Drucker \"Buero\" ist nicht erreichbar: offline");
    // Failing details do not rule the printer out. It can still be chosen, only the options that
    // depend on its details are off.
    EXPECT_TRUE(model.OkEnabled);
    EXPECT_FALSE(model.DuplexEnabled);
    EXPECT_FALSE(model.MonochromeEnabled);
    // Without details no trays are known, so even "Oberes Fach", which this printer has in the
    // list, is marked as lacking.
    EXPECT_EQ(model.FirstEntries,
        (std::vector<std::string> {"Automatisch (Druckereinstellung)", "Oberes Fach (bei diesem Drucker nicht vorhanden)"}));
    EXPECT_EQ(model.Settings().PrinterName, "Buero");

    auto empty = std::make_shared<TScriptedPrintBackend>();
    TvrPrintDialogModel none;
    none.Setup(empty, {}, 2);
    EXPECT_TRUE(none.PrinterEntries.empty());
    EXPECT_EQ(none.Info, "Kein Drucker gefunden.");
    EXPECT_FALSE(none.OkEnabled);
    EXPECT_EQ(none.Settings().PrinterName, "");
}

TEST(PrintDialogModel, ReversedRangeKeepsTheDialogOpen)
{
    TvrPrintDialogModel model;
    model.Setup(ScriptedOffice(), {}, 10);
    model.SetRangePages(true);
    model.FromPage = 7;
    model.ToPage = 3;
    EXPECT_FALSE(model.Accept());
    EXPECT_EQ(model.Info, "Seitenbereich: \"von\" ist größer als \"bis\".");
    // Equal ends, 7 to 7, are a valid range of one page.
    model.ToPage = 7;
    EXPECT_TRUE(model.Accept());
}

TEST(PrintDialogModel, TextsThroughTheLookup)
{
    // Translates one key and returns the fallback for the rest; the last duplex entry shows that
    // the fallback is used.
    VrSetReportTextLookup([](std::string_view AKey, std::string_view AFallback) {
        return AKey == "report.print.simplex" ? std::string("One-sided") : std::string(AFallback);
    });
    TvrPrintDialogModel model;
    model.Setup(ScriptedOffice(), {}, 1);
    // The lookup is process-wide. It can go before the checks, because Setup has already stored
    // the texts in the model.
    VrSetReportTextLookup(nullptr);
    EXPECT_EQ(model.DuplexEntries.front(), "One-sided");
    EXPECT_EQ(model.DuplexEntries.back(), "Beidseitig, kurze Kante");
}
