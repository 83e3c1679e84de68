// The report designer's dialogs, each filled from the standard mail print template: the
// conditional formatting of its date text with three rules, the second selected.

#include "../GalleryScene.h"

#include "Application/Reporting/StandardReports.h"
#include "Core/Localization.h"
#include "velReport/Designer/HighlightsForm.h"

#include <QWidget>

#include <memory>

namespace {

// The language library in the user's language, when it can be loaded (run under
// LANG=de_DE.UTF-8 or en_US.UTF-8 to compare).
const Velmora::Core::TVelmoraLocalizationCatalog* ReportDialogSceneCatalog()
{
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

const GalleryScenes::Registration reportDialogHighlights("reportdialog.highlights",
    "conditional formatting 720 x 470 of the mail template's date text: three rules, the second (red and bold for a past date) selected",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        static std::unique_ptr<velReport::TvrReport> report
            = Velmora::Application::CreateStandardReport(Velmora::Application::TBrimvaleReportKind::prkMail);
        velReport::TvrDialogForm::SetLocalizationCatalog(ReportDialogSceneCatalog());
        velReport::TvrDialogPalette palette;
        if (AOptions.Dark)
            palette = {0xFF4C9BE8u, 0xFF2B2F36u, 0xFF1F2227u, 0xFF3A3F47u, 0xFFE6E8EBu};
        velReport::TvrDialogForm::SetPalette(palette);
        std::vector<velReport::TvrHighlight> rules;
        rules.push_back(velReport::VrNewHighlight("Brimvale.DateText = ''"));
        rules.back().Hide = true;
        rules.push_back(velReport::VrNewHighlight("Brimvale.DateText < Today()"));
        rules.back().SetColor = true;
        rules.back().Color = 0xFFC62828u;
        rules.back().SetFont = true;
        rules.back().Bold = true;
        rules.push_back(velReport::VrNewHighlight("Brimvale.Title <> ''"));
        rules.back().SetFill = true;
        rules.back().FillColor = 0x40FFD54Fu;
        velReport::TvrHighlightsForm* form
            = velReport::TvrHighlightsForm::Edit(report.get(), "datum", velReport::VrHighlightsToJson(rules), nullptr);
        form->SelectRule(1);
        // The gallery owns the window it shows: it must not delete itself on closing.
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        form->hide();
        return std::unique_ptr<QWidget>(form);
    });

} // namespace
