// The report manager over a fresh report folder: the mail kind with its standard report in
// the designer and a message as data source, in German and in English.

#include "../GalleryScene.h"

#include "Application/Reporting/PrintData.h"
#include "UI/Dialogs/ReportManager/ReportManagerDialog.h"
#include "UI/Shell/ShellLocalization.h"
#include "UI/Views/UiLocalization.h"

#include <QtCore/QTemporaryDir>

#include <memory>

namespace {

using namespace Velmora;
using namespace Velmora::UI;

// The profile folder of the scene, made before the dialog and removed after it (the
// designer writes its layout there when the dialog goes).
struct TGalleryReportFolder {
    QTemporaryDir FFolder;
};

class TGalleryReportManager : private TGalleryReportFolder, public TVelReportManagerDialog {
public:
    TGalleryReportManager()
    {
        Domain::TMailMessage message;
        message.Subject = "Quartalszahlen für März";
        message.FromName = "Anna Arm";
        message.FromAddress = "anna@example.org";
        message.BodyText = "Guten Tag,\r\nanbei die Zahlen des ersten Quartals.\r\n\r\nViele Grüße\r\nAnna";
        Configure(FFolder.path().toStdString() + "/Reports", Application::TBrimvaleReportKind::prkMail,
            Application::CreateMailReportData(message));
    }
};

std::unique_ptr<QWidget> GalleryReportManager(const char* ALanguage)
{
    InitializeLocalization(ProgramLanguageFolder(), GalleryScenes::GalleryTag(ALanguage));
    auto dialog = std::make_unique<TGalleryReportManager>();
    LocalizeForm(dialog.get());
    return dialog;
}

const GalleryScenes::Registration mail("reportmanager.mail",
    "report manager 1400 x 860 on a new report folder: the mail kind, its standard report selected and in the designer, "
    "a message as data source",
    [](const GalleryScenes::TSceneOptions&) { return GalleryReportManager("de"); });

const GalleryScenes::Registration english("reportmanager.mail-en", "the report manager of the mail kind in English",
    [](const GalleryScenes::TSceneOptions&) { return GalleryReportManager("en"); });

}
