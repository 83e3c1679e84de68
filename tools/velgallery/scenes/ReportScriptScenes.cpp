// The report designer's script panel over the mail print template with a script whose
// check found an error, and the script help window searching for "Sender".

#include "../GalleryScene.h"

#include "Application/Reporting/StandardReports.h"
#include "Core/Localization.h"
#include "velCodingEditor/Control.h"
#include "velDockManager/Theme.h"
#include "velReport/Designer/DialogForm.h"
#include "velReport/Designer/ScriptFrame.h"
#include "velReport/Designer/ScriptHelpForm.h"
#include "velReport/Document/Report.h"

#include <QLayout>
#include <QWidget>

#include <memory>

namespace {

// Picks the localization catalog for the script scenes. The gallery's catalog wins when there is
// one, and the dialog forms are then left as they are. Without it a catalog is loaded here and
// handed to the dialog forms. Both scenes call this for that effect, before they create a widget,
// and ignore the result, which is null when loading failed.
const Velmora::Core::TVelmoraLocalizationCatalog* ScriptSceneCatalog()
{
    if (const Velmora::Core::TVelmoraLocalizationCatalog* gallery = GalleryScenes::GalleryCatalog())
        return gallery;
    // Loaded once, on the first call that needs it, and kept until the program ends, because the
    // dialog forms receive the bare pointer below.
    static const std::unique_ptr<Velmora::Core::TVelmoraLocalizationCatalog> catalog = [] {
        try {
            auto loaded = std::make_unique<Velmora::Core::TVelmoraLocalizationCatalog>(std::string(), "en");
            loaded->SetCurrentTag("auto");
            return loaded;
        } catch (const std::exception&) {
            // A failed load becomes a null catalog, so the scene still goes on to build. The null
            // is kept too, and later calls do not try again.
            return std::unique_ptr<Velmora::Core::TVelmoraLocalizationCatalog>();
        }
    }();
    velReport::TvrDialogForm::SetLocalizationCatalog(catalog.get());
    return catalog.get();
}

velReport::TvrReport& ScriptSceneReport()
{
    // One report for the whole run. The script panel gets its address, so the report has to
    // outlive every panel the scene makes.
    static std::unique_ptr<velReport::TvrReport> report = [] {
        auto made = Velmora::Application::CreateStandardReport(Velmora::Application::TBrimvaleReportKind::prkMail);
        // The eighth line of this script ends in "+ ;", a plus without a right operand, which is
        // the error the check is meant to mark. Adding or removing a line above it moves the mark
        // and makes the scene's description wrong.
        made->Script =
            "var Seiten: Integer;\r\n"
            "\r\n"
            "procedure TitelVorher(Sender: TObject);\r\n"
            "begin\r\n"
            "  if Trim(Value('Brimvale.Subtitle')) = '' then\r\n"
            "    Sender.Visible := False\r\n"
            "  else\r\n"
            "    Sender.Text := Value('Brimvale.Title') + ' - ' +;\r\n"
            "end;\r\n"
            "\r\n"
            "begin\r\n"
            "  Seiten := 0;\r\n"
            "end.";
        return made;
    }();
    return *report;
}

velDockManager::TvelDockPalette ScriptScenePalette(bool ADark)
{
    return ADark ? velDockManager::DarkDockPalette() : velDockManager::LightDockPalette();
}

const GalleryScenes::Registration reportDesignerScriptPanel("reportdesigner.script-panel",
    "script panel 640 x 400 on the mail template with a script whose check marked line 8",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        ScriptSceneCatalog();
        auto frame = std::make_unique<velReport::TvrScriptFrame>();
        // A width or height of zero or less counts as not given and falls back on its own, so a
        // width of 800 without a height gives 800 x 400.
        frame->resize(AOptions.Width > 0 ? AOptions.Width : 640, AOptions.Height > 0 ? AOptions.Height : 400);
        frame->ApplyPalette(ScriptScenePalette(AOptions.Dark));
        frame->SetReport(&ScriptSceneReport());
        // The panel's window exists from here, so the editor does too.
        frame->winId();
        frame->Editor();
        frame->layout()->activate();
        // The check comes last, when the report with its script is set, the editor has been asked
        // for and the layout is active.
        frame->CheckScript();
        return std::unique_ptr<QWidget>(std::move(frame));
    });

const GalleryScenes::Registration reportDesignerScriptHelp("reportdesigner.script-help",
    "script help window 900 x 560 searching for \"Sender\"",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        ScriptSceneCatalog();
        velReport::TvrScriptHelpForm::SetPalette(ScriptScenePalette(AOptions.Dark));
        // A help window left from an earlier run is deleted first, so that Execute below does not
        // meet one that is already open.
        if (velReport::TvrScriptHelpForm* open = velReport::TvrScriptHelpForm::Current())
            delete open;
        velReport::TvrScriptHelpForm* form = velReport::TvrScriptHelpForm::Execute("Sender", nullptr);
        form->hide();
        // The caller owns the window from here on. It was hidden just before, so the caller also
        // decides when it appears.
        return std::unique_ptr<QWidget>(form);
    });

} // namespace
