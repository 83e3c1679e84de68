// The report designer's dialogs, each filled from the standard mail print template: the
// conditional formatting of its date text with three rules, the second selected; the cells
// of a table of the mail's header fields placed in its data band; the label wizard on its
// first page with an Avery sheet chosen; the template's parameters in their editor and in
// the prompt before output; the formula editor on the template's title with IF selected;
// the SQL wizard as the mail program shows it, without a registered connection.

#include "../GalleryScene.h"

#include "Application/Reporting/StandardReports.h"
#include "Core/Localization.h"
#include "velReport/Data/DataSources.h"
#include "velReport/Designer/FormulaForm.h"
#include "velReport/Designer/HighlightsForm.h"
#include "velReport/Designer/LabelWizardForm.h"
#include "velReport/Designer/ParametersForm.h"
#include "velReport/Designer/SqlWizardForm.h"
#include "velReport/Designer/TableCellsForm.h"

#include <QWidget>

#include <memory>

namespace {

// The language library in the user's language, when it can be loaded (run under
// LANG=de_DE.UTF-8 or en_US.UTF-8 to compare).
const Velmora::Core::TVelmoraLocalizationCatalog* ReportDialogSceneCatalog()
{
    // A catalog set up by the gallery takes precedence. The static below is then not built at all,
    // because a function-local static is initialised only when control first reaches it.
    if (const Velmora::Core::TVelmoraLocalizationCatalog* gallery = GalleryScenes::GalleryCatalog())
        return gallery;
    // Loaded at most once, and a failed load is remembered too: the static then holds null and
    // later calls return null without trying again. The static owns the catalog, so the raw
    // pointer returned below stays usable while the scenes run.
    static const std::unique_ptr<Velmora::Core::TVelmoraLocalizationCatalog> catalog = [] {
        try {
            auto loaded = std::make_unique<Velmora::Core::TVelmoraLocalizationCatalog>(std::string(), "en");
            // This stays inside the try block: if choosing the language throws, the half-prepared
            // catalog is released by its unique_ptr and the scene goes on with null.
            loaded->SetCurrentTag("auto");
            return loaded;
        } catch (const std::exception&) {
            // The type is spelled out because both returns of the lambda must deduce the same
            // type; a bare nullptr would not compile here.
            return std::unique_ptr<Velmora::Core::TVelmoraLocalizationCatalog>();
        }
    }();
    return catalog.get();
}

const GalleryScenes::Registration reportDialogHighlights("reportdialog.highlights",
    "conditional formatting 720 x 470 of the mail template's date text: three rules, the second (red and bold for a past date) selected",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        // The form gets a raw pointer to the report and outlives this function, so the report is
        // static. It is created on the first call and used again by later ones, so whatever a form
        // changes in it is still there the next time.
        static std::unique_ptr<velReport::TvrReport> report
            = Velmora::Application::CreateStandardReport(Velmora::Application::TBrimvaleReportKind::prkMail);
        // Catalog and palette are set on the dialog class, not on one form. Every scene of this
        // kind therefore sets both before it creates its form and relies on nothing a previous
        // scene left behind.
        velReport::TvrDialogForm::SetLocalizationCatalog(ReportDialogSceneCatalog());
        velReport::TvrDialogPalette palette;
        // The default palette is passed on in the light case as well; skipping the call would
        // leave the dark colours of an earlier scene in place. The braced list fills the fields by
        // position, so its order must follow their declaration.
        if (AOptions.Dark)
            palette = {0xFF4C9BE8u, 0xFF2B2F36u, 0xFF1F2227u, 0xFF3A3F47u, 0xFFE6E8EBu};
        velReport::TvrDialogForm::SetPalette(palette);
        std::vector<velReport::TvrHighlight> rules;
        // The order of the rules matters, since the selection below counts them. Each rule is
        // completed through rules.back() before the next push_back, after which back() means the
        // new rule.
        rules.push_back(velReport::VrNewHighlight("Brimvale.DateText = ''"));
        rules.back().Hide = true;
        rules.push_back(velReport::VrNewHighlight("Brimvale.DateText < Today()"));
        // Switches and values are set in pairs: SetColor with Color, SetFont with Bold, and
        // SetFill with FillColor in the third rule.
        rules.back().SetColor = true;
        rules.back().Color = 0xFFC62828u;
        rules.back().SetFont = true;
        rules.back().Bold = true;
        rules.push_back(velReport::VrNewHighlight("Brimvale.Title <> ''"));
        rules.back().SetFill = true;
        rules.back().FillColor = 0x40FFD54Fu;
        // The rules travel as JSON text, so the local vector may end with this function. The
        // report is passed by pointer and may not.
        velReport::TvrHighlightsForm* form
            = velReport::TvrHighlightsForm::Edit(report.get(), "datum", velReport::VrHighlightsToJson(rules), nullptr);
        // Counted from zero: index 1 is the past-date rule, the second of the three.
        form->SelectRule(1);
        // The gallery owns the window it shows: it must not delete itself on closing.
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        form->hide();
        // From here the unique_ptr is the owner. Deleting through QWidget is fine because its
        // destructor is virtual.
        return std::unique_ptr<QWidget>(form);
    });

const GalleryScenes::Registration reportDialogTableCells("reportdialog.table-cells",
    "table cells 900 x 560: a 4 x 3 table of the mail's header fields, the bold grey heading row, cell 2/2 selected",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        // Each scene has a static report of its own, so changes made in one dialog do not show up
        // in another.
        static std::unique_ptr<velReport::TvrReport> report
            = Velmora::Application::CreateStandardReport(Velmora::Application::TBrimvaleReportKind::prkMail);
        velReport::TvrDialogForm::SetLocalizationCatalog(ReportDialogSceneCatalog());
        velReport::TvrDialogPalette palette;
        if (AOptions.Dark)
            palette = {0xFF4C9BE8u, 0xFF2B2F36u, 0xFF1F2227u, 0xFF3A3F47u, 0xFFE6E8EBu};
        velReport::TvrDialogForm::SetPalette(palette);
        // The table is only a means of producing the cell text. It is not inserted into the report
        // here and ends with this function.
        velReport::TvrTableObject table;
        // Both counts come first so that the cells written in the loop below exist. They must
        // agree with the array's 4 x 3 and with the loop bounds.
        table.SetRowCount(4);
        table.SetColCount(3);
        // One width for each of the three columns, 178000 in total; another column needs another
        // entry.
        table.ColWidths = {30000, 90000, 58000};
        const char* const cells[4][3] = {{"Feld", "Inhalt", "Hinweis"}, {"Betreff", "[Brimvale.Title]", "fett"},
            {"Von", "[Brimvale.Subtitle]", ""}, {"Datum", "[Brimvale.DateText]", "rechtsbündig"}};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c) {
                // The cell is formatted as a local value and then stored. With r = 0 it gets bold
                // type and a fill; r = 1, c = 1 stores "[Brimvale.Title]" unformatted, and that is
                // the cell selected below.
                velReport::TvrTableCell cell = velReport::TvrTableCell::Create(cells[r][c]);
                if (r == 0) {
                    cell.Bold = true;
                    cell.FillColor = 0xFFE8ECF1u;
                }
                table.SetCell(r, c, cell);
            }
        velReport::TvrTableCellsForm* form = velReport::TvrTableCellsForm::Edit(report.get(), "kopf_tabelle", table.CellsToText(), nullptr);
        // Row and column count from zero, so 1, 1 is the cell described as 2/2: the second column
        // of the "Betreff" row.
        form->SelectCell(1, 1);
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        form->hide();
        return std::unique_ptr<QWidget>(form);
    });

const GalleryScenes::Registration reportDialogLabels("reportdialog.labels",
    "label wizard 560 x 430 on the mail template's first page: the Avery L7160 sheet chosen, the template's data source offered",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        static std::unique_ptr<velReport::TvrReport> report
            = Velmora::Application::CreateStandardReport(Velmora::Application::TBrimvaleReportKind::prkMail);
        velReport::TvrDialogForm::SetLocalizationCatalog(ReportDialogSceneCatalog());
        velReport::TvrDialogPalette palette;
        if (AOptions.Dark)
            palette = {0xFF4C9BE8u, 0xFF2B2F36u, 0xFF1F2227u, 0xFF3A3F47u, 0xFFE6E8EBu};
        velReport::TvrDialogForm::SetPalette(palette);
        // The static report keeps its sources between calls. The first call finds no names and
        // registers the source; a later call finds "Brimvale" and skips this, so it is not
        // registered twice.
        if (report->DataSourceNames().empty()) {
            // Only the fields are declared, no records are added. The source name and field names
            // together give the form used in expressions, such as Brimvale.Title.
            auto mail = std::make_shared<velReport::TvrMemoryDataSource>("Brimvale");
            for (const char* field : {"Title", "Subtitle", "DateText"})
                mail->AddField(field, velReport::nftText);
            report->RegisterDataSource(mail);
        }
        // The page belongs to the report, so this pointer too depends on the report being static.
        velReport::TvrLabelWizardForm* form = velReport::TvrLabelWizardForm::Execute(report.get(), report->GetPage(0), nullptr);
        // The sheet is picked by its name, so this text must match the wizard's preset exactly.
        form->SelectPreset("Avery L7160");
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        form->hide();
        return std::unique_ptr<QWidget>(form);
    });

// Four parameters of every kind of editor the prompt has, the first required.
std::vector<velReport::TvrReportParameter> ReportDialogSceneParameters()
{
    // Sized for four entries up front and then filled by index, so a fifth parameter needs a
    // larger count as well.
    std::vector<velReport::TvrReportParameter> params(4);
    // The fields are filled by position: name, caption, kind, value, choices, required. Values are
    // text whatever the kind, here a year-month-day date and below a number with a decimal point.
    params[0] = {"Stichtag", "Stichtag", velReport::ptDate, "2026-12-18", {}, true};
    params[1] = {"Mindestbetrag", "Mindestbetrag", velReport::ptNumber, "250.5", {}, false};
    // A template's parameters are its author's; the demo writes their captions and values in
    // the gallery's language.
    using GalleryScenes::GalleryText;
    // The value and the first choice go through the same translation, so the preset folder is one
    // of the offered choices in any language. The name "ordner" stays untranslated.
    params[2] = {"ordner", GalleryText("Ordner"), velReport::ptText, GalleryText("Posteingang"),
        {GalleryText("Posteingang"), GalleryText("Gesendet"), GalleryText("Archiv")}, false};
    params[3] = {"anlagen", GalleryText("Nur mit Anlagen"), velReport::ptBoolean, "true", {}, false};
    return params;
}

// The one dialog scene here without a report: the editor works on the parameter list alone, passed
// as JSON.
const GalleryScenes::Registration reportDialogParameters("reportdialog.parameters",
    "report parameters 720 x 500 of the mail template: four parameters, the third (a choice list of folders) selected",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        velReport::TvrDialogForm::SetLocalizationCatalog(ReportDialogSceneCatalog());
        velReport::TvrDialogPalette palette;
        if (AOptions.Dark)
            palette = {0xFF4C9BE8u, 0xFF2B2F36u, 0xFF1F2227u, 0xFF3A3F47u, 0xFFE6E8EBu};
        velReport::TvrDialogForm::SetPalette(palette);
        velReport::TvrParametersForm* form
            = velReport::TvrParametersForm::Edit(velReport::VrParametersToJson(ReportDialogSceneParameters()), nullptr);
        // Index 2 is the third parameter, the folder list; it depends on the order in
        // ReportDialogSceneParameters.
        form->SelectParameter(2);
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        form->hide();
        return std::unique_ptr<QWidget>(form);
    });

const GalleryScenes::Registration reportDialogParameterPrompt("reportdialog.parameter-prompt",
    "parameter prompt 520 x 296 before the mail template is printed: a required date, a number, a choice list and a check box",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        static std::unique_ptr<velReport::TvrReport> report
            = Velmora::Application::CreateStandardReport(Velmora::Application::TBrimvaleReportKind::prkMail);
        velReport::TvrDialogForm::SetLocalizationCatalog(ReportDialogSceneCatalog());
        velReport::TvrDialogPalette palette;
        if (AOptions.Dark)
            palette = {0xFF4C9BE8u, 0xFF2B2F36u, 0xFF1F2227u, 0xFF3A3F47u, 0xFFE6E8EBu};
        velReport::TvrDialogForm::SetPalette(palette);
        // Assigned on every call without a guard, since assignment replaces the list instead of
        // adding to it. It must come before Execute, which receives the parameters only through
        // the report.
        report->Parameters = ReportDialogSceneParameters();
        velReport::TvrParameterPromptForm* form = velReport::TvrParameterPromptForm::Execute(report.get(), nullptr);
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        form->hide();
        return std::unique_ptr<QWidget>(form);
    });

const GalleryScenes::Registration reportDialogFormula("reportdialog.formula",
    "formula editor 860 x 560 over the mail template: an IF on the title in the memo, the IF entry selected with its help",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        static std::unique_ptr<velReport::TvrReport> report
            = Velmora::Application::CreateStandardReport(Velmora::Application::TBrimvaleReportKind::prkMail);
        velReport::TvrDialogForm::SetLocalizationCatalog(ReportDialogSceneCatalog());
        velReport::TvrDialogPalette palette;
        if (AOptions.Dark)
            palette = {0xFF4C9BE8u, 0xFF2B2F36u, 0xFF1F2227u, 0xFF3A3F47u, 0xFFE6E8EBu};
        velReport::TvrDialogForm::SetPalette(palette);
        // This report is separate from the label wizard's, so the source has to be registered here
        // again, and likewise only once.
        if (report->DataSourceNames().empty()) {
            auto mail = std::make_shared<velReport::TvrMemoryDataSource>("Brimvale");
            for (const char* field : {"Title", "Subtitle", "DateText"})
                mail->AddField(field, velReport::nftText);
            report->RegisterDataSource(mail);
        }
        // The formula refers to a field registered above. With the title "Quartalszahlen" it
        // yields that title, with an empty one 'Ohne Betreff'.
        velReport::TvrFormulaForm* form
            = velReport::TvrFormulaForm::Edit(report.get(), "titel", "IF(Brimvale.Title <> '', Brimvale.Title, 'Ohne Betreff')", nullptr);
        // The entry is selected by name, and only after Edit has returned the form that holds the
        // list.
        form->SelectItem("IF");
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        form->hide();
        return std::unique_ptr<QWidget>(form);
    });

const GalleryScenes::Registration reportDialogSql("reportdialog.sql",
    "SQL wizard 940 x 640 on the mail template, which has no database connection: the new source Abfrage1 and the connection hint",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        static std::unique_ptr<velReport::TvrReport> report
            = Velmora::Application::CreateStandardReport(Velmora::Application::TBrimvaleReportKind::prkMail);
        velReport::TvrDialogForm::SetLocalizationCatalog(ReportDialogSceneCatalog());
        velReport::TvrDialogPalette palette;
        if (AOptions.Dark)
            palette = {0xFF4C9BE8u, 0xFF2B2F36u, 0xFF1F2227u, 0xFF3A3F47u, 0xFFE6E8EBu};
        velReport::TvrDialogForm::SetPalette(palette);
        // Unlike the label and formula scenes, this one registers nothing on its report. The hint
        // about the missing connection named in the description depends on that.
        velReport::TvrSqlWizardForm* form = velReport::TvrSqlWizardForm::Execute(report.get(), "", nullptr);
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        form->hide();
        return std::unique_ptr<QWidget>(form);
    });

} // namespace
