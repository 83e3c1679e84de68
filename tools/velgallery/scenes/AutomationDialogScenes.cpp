// The automation dialog on each of its three pages, with a few items in the lists and one
// in the editor (filled through the controls: the gallery has no store), and the rules
// page in English.

#include "../GalleryScene.h"

#include "UI/Dialogs/Automation/AutomationDialog.h"
#include "UI/Shell/ShellLocalization.h"
#include "UI/Views/UiLocalization.h"

#include <QtCore/QTimer>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QTabWidget>

#include <memory>

namespace {

using namespace Velmora;

std::unique_ptr<UI::TVelAutomationDialog> GalleryAutomation(UI::TVelAutomationPage APage)
{
    auto dialog = std::make_unique<UI::TVelAutomationDialog>();
    dialog->RuleList()->addItems({ QStringLiteral("Rechnungen ablegen"), QStringLiteral("Newsletter (deaktiviert)") });
    dialog->RuleList()->setCurrentRow(0);
    dialog->RuleNameEdit()->setText(QStringLiteral("Rechnungen ablegen"));
    dialog->RuleConditionCombo()->setCurrentIndex(Domain::rckSubjectContains);
    dialog->RuleConditionValueEdit()->setText(QStringLiteral("Rechnung"));
    dialog->RuleFolderCombo()->setCurrentIndex(5);
    // The user's own quick steps and categories are data, not interface texts.
    dialog->QuickStepList()->setProperty("velDocumentContent", true);
    dialog->CategoryList()->setProperty("velDocumentContent", true);
    dialog->QuickStepList()->addItems({ QStringLiteral("An Team weiterleiten"), QStringLiteral("Erledigt") });
    dialog->QuickStepList()->setCurrentRow(0);
    dialog->QuickNameEdit()->setText(QStringLiteral("An Team weiterleiten"));
    dialog->QuickActionCombo()->setCurrentIndex(Domain::qsaForward);
    dialog->QuickForwardEdit()->setText(QStringLiteral("team@example.org"));
    dialog->CategoryList()->addItems({ QStringLiteral("Kunden"), QStringLiteral("Privat"), QStringLiteral("Projekt Nord") });
    dialog->CategoryList()->setCurrentRow(2);
    dialog->CategoryNameEdit()->setText(QStringLiteral("Projekt Nord"));
    dialog->ChooseCategoryColor(3);
    dialog->CategoryShortcutEdit()->setText(QStringLiteral("Strg+F4"));
    // Every show opens the rules page; the page is chosen by a queued call after the show.
    UI::TVelAutomationDialog* shown = dialog.get();
    QTimer::singleShot(0, shown, [shown, APage] { shown->AutomationTabs()->setCurrentIndex(static_cast<int>(APage)); });
    dialog->resize(860, 560);
    return dialog;
}

const GalleryScenes::Registration rules("automationdialog.rules",
    "automation dialog 860 x 560 on \"E-Mail-Regeln\": a subject rule that files into the archive",
    [](const GalleryScenes::TSceneOptions&) -> std::unique_ptr<QWidget> { return GalleryAutomation(UI::vapRules); });

const GalleryScenes::Registration quickSteps("automationdialog.quicksteps",
    "automation dialog on \"QuickSteps\": a forwarding quick step, only the address enabled",
    [](const GalleryScenes::TSceneOptions&) -> std::unique_ptr<QWidget> { return GalleryAutomation(UI::vapQuickSteps); });

const GalleryScenes::Registration categories("automationdialog.categories",
    "automation dialog on \"Farbkategorien\": a green category with its swatch and shortcut",
    [](const GalleryScenes::TSceneOptions&) -> std::unique_ptr<QWidget> { return GalleryAutomation(UI::vapCategories); });

const GalleryScenes::Registration rulesEnglish("automationdialog.rules-en", "the automation dialog's rules page in English",
    [](const GalleryScenes::TSceneOptions&) -> std::unique_ptr<QWidget> {
        UI::InitializeLocalization(UI::ProgramLanguageFolder(), GalleryScenes::GalleryTag("en"));
        auto dialog = GalleryAutomation(UI::vapRules);
        UI::LocalizeForm(dialog.get());
        // Later scenes are drawn in German again.
        UI::FinalizeLocalization();
        return dialog;
    });

}
