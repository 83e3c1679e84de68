// The boxes and the window of the main window's commands: the diagnostics summary, a
// message's voting information and the report window over a message.

#include "../GalleryScene.h"

#include "Application/Reporting/PrintData.h"
#include "Infrastructure/Store/Database.h"
#include "UI/Dialogs/PromptDialog.h"
#include "UI/Shell/ContextCommands.h"
#include "UI/Shell/ReportWindow.h"
#include "UI/Shell/WindowCommandRules.h"

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <memory>

namespace {

using namespace Velmora;

const GalleryScenes::Registration diagnostics("shell.diagnostics", "the diagnostics summary of a connected profile with two accounts",
    [](const GalleryScenes::TSceneOptions&) -> std::unique_ptr<QWidget> {
        Infrastructure::TVelmoraWriteMetrics metrics;
        metrics.TotalWrites = 1284;
        metrics.InteractiveWrites = 97;
        metrics.BackgroundWrites = 1187;
        metrics.TotalWaitMs = 412;
        metrics.MaximumWaitMs = 38;
        metrics.TotalHoldMs = 5630;
        metrics.MaximumHoldMs = 211;
        auto dialog = std::make_unique<UI::TVelPromptDialog>();
        dialog->PrepareInfo(UI::DiagnosticsTitle(),
            UI::DiagnosticsText(2, UI::DiagnosticsStateWord(false, false), "/home/ines/.local/share/Velmora/profile.vmp", metrics));
        return dialog;
    });

const GalleryScenes::Registration voting("shell.voting", "a message's voting information: three answers and the one given",
    [](const GalleryScenes::TSceneOptions&) -> std::unique_ptr<QWidget> {
        Domain::TOutlookVotingInformation information;
        information.IsAvailable = true;
        information.Response = "Ja";
        information.Options = { { "Ja", "" }, { "Nein", "" }, { "Vielleicht", "" } };
        auto dialog = std::make_unique<UI::TVelPromptDialog>();
        dialog->PrepareInfo("Abstimmungsinformationen", UI::VotingInformationText(information));
        return dialog;
    });

// The report window with its templates in a folder of its own, removed with the scene.
class TReportWindowScene final : public QWidget {
public:
    TReportWindowScene()
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* window = new UI::TVelReportWindow(this);
        window->setWindowFlags(Qt::Widget);
        layout->addWidget(window);
        Domain::TMailMessage message;
        message.Subject = "Quartalszahlen";
        message.FromName = "Anna Arm";
        message.FromAddress = "anna@example.org";
        message.ToAddresses = "bert@example.org";
        message.BodyText = "Anbei die Zahlen des dritten Quartals.\r\nGruß, Anna";
        window->Configure(FFolder.path().toStdString() + "/Reports", Application::TBrimvaleReportKind::prkMail,
            Application::CreateMailReportData(message));
        resize(900, 700);
    }

private:
    QTemporaryDir FFolder;
};

const GalleryScenes::Registration reportWindow("shell.report-window", "the report window over a message: its mail templates in the preview",
    [](const GalleryScenes::TSceneOptions&) -> std::unique_ptr<QWidget> { return std::make_unique<TReportWindowScene>(); });

}
