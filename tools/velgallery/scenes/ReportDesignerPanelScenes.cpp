// The report designer's panels over the standard mail print template, each in its own
// window (the designer frame that docks them is not built yet): the inspector on the
// template's title text with "Position" collapsed, and on its events tab; the data panel
// with the mail's fields, a CSV file and two parameters; the report tree with the title
// text selected; the messages panel with a few lines; and the multi-line text window.

#include "../GalleryScene.h"

#include "Application/Reporting/StandardReports.h"
#include "Core/Localization.h"
#include "velDockManager/Theme.h"
#include "velReport/Data/DataSources.h"
#include "velReport/Designer/DataFrame.h"
#include "velReport/Designer/DesignerTexts.h"
#include "velReport/Designer/DialogForm.h"
#include "velReport/Designer/InspectorFrame.h"
#include "velReport/Designer/MessagesFrame.h"
#include "velReport/Designer/TextEditorForm.h"
#include "velReport/Designer/TreeFrame.h"
#include "velReport/Document/Report.h"

#include <QTabWidget>
#include <QTreeWidget>
#include <QWidget>

#include <cstdio>
#include <memory>

namespace {

// Shows the designer's panels one at a time as parentless widgets over reports that live as long
// as the program. PanelSceneCatalog supplies the texts: the gallery's catalog if there is one,
// else one loaded here once. PanelSceneReport builds the mail template on first use and installs
// that catalog for the designer's forms on each call, so a scene calls it before it creates its
// panel. The panels receive raw pointers to the reports, which is why the reports are static.
// Scenes that use the same report share its state.
const Velmora::Core::TVelmoraLocalizationCatalog* PanelSceneCatalog()
{
    if (const Velmora::Core::TVelmoraLocalizationCatalog* gallery = GalleryScenes::GalleryCatalog())
        return gallery;
    // The lambda runs once, on the first call that finds no gallery catalog. A failed load is
    // remembered as null and not tried again, so callers have to accept a null catalog.
    static const std::unique_ptr<Velmora::Core::TVelmoraLocalizationCatalog> catalog = [] {
        try {
            auto loaded = std::make_unique<Velmora::Core::TVelmoraLocalizationCatalog>(std::string(), "en");
            loaded->SetCurrentTag("auto");
            return loaded;
        } catch (const std::exception&) {
            return std::unique_ptr<Velmora::Core::TVelmoraLocalizationCatalog>();
        }
    }();
    return catalog.get();
}

// The mail template with the mail program's source, as the designer shows it.
velReport::TvrReport& PanelSceneReport()
{
    // The inspector, tree and text window scenes all work on this one instance. A change made to
    // the template in one of them would show in the others.
    static std::unique_ptr<velReport::TvrReport> report = [] {
        auto made = Velmora::Application::CreateStandardReport(Velmora::Application::TBrimvaleReportKind::prkMail);
        auto mail = std::make_shared<velReport::TvrMemoryDataSource>("Brimvale");
        for (const char* field : {"Title", "Subtitle", "DateText", "Details", "Body"})
            mail->AddField(field, velReport::nftText);
        mail->AddField("Anhänge", velReport::nftInteger);
        made->RegisterDataSource(mail);
        return made;
    }();
    // Stands outside the static initialiser on purpose: it runs on each call and picks up the
    // gallery's current catalog, while the report is built only once.
    velReport::TvrDialogForm::SetLocalizationCatalog(PanelSceneCatalog());
    return *report;
}

// Returns a parentless frame that the caller must own; both callers wrap it in a unique_ptr.
velReport::TvrInspectorFrame* PanelSceneInspector(const GalleryScenes::TSceneOptions& AOptions)
{
    velReport::TvrReport& report = PanelSceneReport();
    auto* frame = new velReport::TvrInspectorFrame;
    // Only the dark scene sets colours; otherwise the frame keeps the ones it was created with.
    if (AOptions.Dark) {
        const velDockManager::TvelDockPalette palette = velDockManager::DarkDockPalette();
        frame->ApplyColors(palette.Header, palette.Surface, palette.Line, palette.TextMuted);
    }
    frame->Inspector().OnGetEventRoutines = [] { return std::vector<std::string> {"TitelVorDerAusgabe", "ZeileZaehlen"}; };
    // The category is collapsed and the event routines are supplied before the element is shown,
    // so the first fill of the inspector already takes them into account.
    frame->Inspector().SetCategoryCollapsed("Position", true);
    frame->ShowElement(&report, report.FindElement("titel"));
    frame->resize(AOptions.Width > 0 ? AOptions.Width : 320, AOptions.Height > 0 ? AOptions.Height : 720);
    return frame;
}

const GalleryScenes::Registration reportDesignerInspector("reportdesigner.inspector",
    "property inspector 320 x 720 on the mail template's title text: \"Position\" collapsed, every other category open",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        return std::unique_ptr<QWidget>(PanelSceneInspector(AOptions));
    });

const GalleryScenes::Registration reportDesignerInspectorEvents("reportdesigner.inspector-events",
    "property inspector 320 x 360 on the title text's events tab: its one event and the hint",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        // The options arrive as const, so a copy carries this scene's own default height. Without
        // it the helper would fall back to 720; a height given by the user, such as 500, passes
        // through unchanged.
        GalleryScenes::TSceneOptions options = AOptions;
        if (options.Height == 0)
            options.Height = 360;
        velReport::TvrInspectorFrame* frame = PanelSceneInspector(options);
        // Tab indexes count from zero, so 1 is the second tab, the events.
        frame->Tabs()->setCurrentIndex(1);
        return std::unique_ptr<QWidget>(frame);
    });

const GalleryScenes::Registration reportDesignerData("reportdesigner.data",
    "data panel 300 x 520 on the mail template: the mail program's source with its fields, two parameters, the variables, the functions collapsed",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        // The returned report is not used here. The call is made for its side effect of installing
        // the localization catalog.
        PanelSceneReport();
        // The panel keeps being shown after this lambda returns, so the report it was filled from
        // has to outlive it.
        static velReport::TvrReport withParameters;
        // The static report survives between builds of the scene. An existing data source means it
        // is already filled; without this check each build would append the two parameters again.
        if (withParameters.DataSourceNames().empty()) {
            auto mail = std::make_shared<velReport::TvrMemoryDataSource>("Brimvale");
            for (const char* field : {"Title", "Subtitle", "DateText"})
                mail->AddField(field, velReport::nftText);
            mail->AddField("Umsatz netto", velReport::nftDecimal);
            withParameters.RegisterDataSource(mail);
            withParameters.Parameters.push_back({"Stichtag", "Stichtag", velReport::ptDate, "", {}, false});
            withParameters.Parameters.push_back({"Nur offene", "Nur offene Posten", velReport::ptBoolean, "true", {}, false});
        }
        auto* frame = new velReport::TvrDataFrame;
        frame->Fill(&withParameters);
        // The field name contains a space and is therefore put in backticks. The expression has to
        // match the source and field registered above, and the selection comes after Fill, once
        // the entries exist.
        frame->SelectExpression("[Brimvale.`Umsatz netto`]");
        frame->resize(AOptions.Width > 0 ? AOptions.Width : 300, AOptions.Height > 0 ? AOptions.Height : 520);
        return std::unique_ptr<QWidget>(frame);
    });

const GalleryScenes::Registration reportDesignerTree("reportdesigner.tree",
    "report tree 280 x 520 of the mail template with the title text selected; move up disabled by the owner",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        velReport::TvrReport& report = PanelSceneReport();
        auto* frame = new velReport::TvrTreeFrame;
        // The hook answers for each command: AEnabled becomes false for tcMoveUp and true for any
        // other. It is set before Fill, so the first update of the commands already uses it.
        frame->Commands().OnCanCommand = [](velReport::TvrTreeCommand ACommand, bool& AEnabled) { AEnabled = ACommand != velReport::tcMoveUp; };
        frame->Fill(&report, report.FindElement("titel"));
        frame->resize(AOptions.Width > 0 ? AOptions.Width : 280, AOptions.Height > 0 ? AOptions.Height : 520);
        return std::unique_ptr<QWidget>(frame);
    });

const GalleryScenes::Registration reportDesignerMessages("reportdesigner.messages",
    "messages panel 640 x 140 with four stamped lines, the newest in view",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        PanelSceneReport();
        auto* frame = new velReport::TvrMessagesFrame;
        int second = 0;
        // Replaces the clock with a counter, so the stamps do not depend on the time of day:
        // successive calls give 09:05:00, 09:05:01, 09:05:02 and so on. It captures the local
        // variable by reference and may only be called while this lambda is running.
        frame->Clock = [&second](int& AHour, int& AMinute, int& ASecond) {
            AHour = 9;
            AMinute = 5;
            ASecond = second++;
        };
        const Velmora::Core::TVelmoraLocalizationCatalog* catalog = PanelSceneCatalog();
        // With the format given here the line reads "CSV-Datenquelle Daten_2024_Umsätze: 4 Felder,
        // 120 Datensätze." The arguments must keep the order and types of the placeholders: text,
        // number, number.
        frame->Add(velReport::VrDesignerFormat(catalog, "reportDesigner.data.csvAdded", "CSV-Datenquelle %s: %d Felder, %d Datensätze.",
            {"Daten_2024_Umsätze", 4, 120}));
        frame->Add("");
        frame->Add(velReport::VrDesignerFormat(catalog, "reportDesigner.data.removed", "Datenquelle entfernt: %s", {"Daten_2024_Umsätze"}));
        frame->Add(velReport::VrDesignerFormat(catalog, "reportDesigner.data.csvUnreadable", "CSV nicht lesbar: %s",
            {"CSV-Datei nicht gefunden: /home/anna/alt.csv"}));
        // Removes the counter before its captured variable goes out of scope; left in place, a
        // later message would read a dead reference.
        frame->Clock = nullptr;
        frame->resize(AOptions.Width > 0 ? AOptions.Width : 640, AOptions.Height > 0 ? AOptions.Height : 140);
        return std::unique_ptr<QWidget>(frame);
    });

const GalleryScenes::Registration reportDesignerTextWindow("reportdesigner.text-window",
    "multi-line text window 480 x 320 on the mail template's footer text, with a data field among the variables",
    [](const GalleryScenes::TSceneOptions&) -> std::unique_ptr<QWidget> {
        velReport::TvrReport& report = PanelSceneReport();
        // The caption the inspector gives the window for the footer's page text.
        velReport::TvrInspector inspector;
        // The catalog is set before the element is shown and the caption is read, so that the
        // caption comes out in the right language.
        inspector.SetLocalizationCatalog(PanelSceneCatalog());
        inspector.ShowElement(&report, report.FindElement("seitenzahl"));
        // The caption and value are taken while the local inspector still exists. The result of
        // Find is used without a check, so the "seitenzahl" element must offer a "text" property.
        // The appended "[Date]" adds a second line to the value.
        velReport::TvrTextEditorForm* form = velReport::TvrTextEditorForm::Edit(inspector.TextWindowCaption(),
            inspector.Find("text")->Value + "\n[Date]", {"[Brimvale.Title]", "[Page]"}, nullptr);
        // The unique_ptr returned below owns the form. If the form also deleted itself on closing,
        // it would be destroyed twice.
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        // The form is handed over hidden, like the other panels, and the gallery decides when it
        // appears.
        form->hide();
        return std::unique_ptr<QWidget>(form);
    });

} // namespace
