/*
 * Builds one instance of each dialog in a fixed table ahead of use and hands it out by class name.
 * Makers are collected in a registry that lasts for the whole program, keyed by class name, and
 * CreateApplicationDialogs walks the table in order, calling the maker of each row or putting a
 * placeholder dialog where a row has none. SharedDialog then only looks up what was built, so it
 * finds nothing before that call or after DestroyApplicationDialogs. A maker has to be registered
 * before the creation run to have an effect on it. The registry takes no lock, and since it holds
 * widgets, its functions belong on the GUI thread.
 */
#include "UI/Shell/SharedDialogs.h"

#include "UI/Compose/ComposeForm.h"
#include "UI/Dialogs/Account/AccountDialog.h"
#include "UI/Dialogs/Appointment/AppointmentDialog.h"
#include "UI/Dialogs/Appointment/RecurrenceDialog.h"
#include "UI/Dialogs/Account/OAuthDialog.h"
#include "UI/Dialogs/AddressBookDialog.h"
#include "UI/Dialogs/Automation/AutomationDialog.h"
#include "UI/Dialogs/AutomaticReply/AutomaticReplyDialog.h"
#include "UI/Dialogs/Delegate/DelegateDialog.h"
#include "UI/Dialogs/Folder/FolderDialog.h"
#include "UI/Dialogs/ImagePropertiesDialog.h"
#include "UI/Dialogs/LinkPropertiesDialog.h"
#include "UI/Dialogs/LinkSafetyDialog.h"
#include "UI/Dialogs/PromptDialog.h"
#include "UI/Dialogs/RemoteImageSettingsDialog.h"
#include "UI/Dialogs/Contact/ContactDialog.h"
#include "UI/Dialogs/DistributionList/DistributionListDialog.h"
#include "UI/Dialogs/Reminder/ReminderDialog.h"
#include "UI/Dialogs/SearchFolder/SearchFolderDialog.h"
#include "UI/Dialogs/Task/TaskDialog.h"
#include "UI/Dialogs/SignatureDialog.h"
#include "UI/Dialogs/WritingTemplateDialog.h"
#include "UI/Message/MeetingProposalDialog.h"
#include "UI/Message/MessageForm.h"
#include "UI/Notes/NoteDialog.h"

#include "UI/Shell/LegalDialog.h"
#include "UI/Shell/UpdateDialogs.h"
#include "UI/Shell/ShellLocalization.h"
#include "UI/Shell/ShutdownDialog.h"
#include "UI/Shell/StartupTrace.h"

#include <QtCore/QPointer>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <array>
#include <map>
#include <string>

namespace Velmora::UI {

namespace {

// The row order is the order of creation. Rows of one group must stay together, because
// CreateApplicationDialogs writes a group's trace step wherever the group changes from one row to
// the next; a group split in two would be traced twice. The class name is the key for makers and
// for SharedDialog, so it must match the registered text exactly. The caption is used here only by
// the placeholder dialog.
constexpr std::array<TSharedDialogInfo, 30> Table {{
    { "TVelShutdownDialog", "Velmora wird beendet", sdgSystem },
    { "TVelUpdateDialog", "Velmora-Update", sdgSystem },
    { "TVelWhatsNewDialog", "Neu in Velmora", sdgSystem },
    { "TVelmoraLegalDialog", "Velmora: Lizenzbedingungen", sdgSystem },
    { "TVelMessageForm", "Nachricht lesen", sdgSystem },
    { "TVelLinkSafetyDialog", "Link sicher öffnen", sdgSystem },
    { "TVelComposeForm", "Nachricht", sdgCompose },
    { "TVelImagePropertiesDialog", "Bildeigenschaften", sdgCompose },
    { "TVelLinkPropertiesDialog", "Linkeigenschaften", sdgCompose },
    { "TVelAddressBookDialog", "Adressbuch", sdgPeople },
    { "TVelDistributionListDialog", "Kontaktgruppe", sdgPeople },
    { "TVelContactDialog", "Kontakt", sdgPeople },
    { "TVelRecurrenceDialog", "Terminserie", sdgItems },
    { "TVelAppointmentDialog", "Termin", sdgItems },
    { "TVelMeetingProposalDialog", "Neue Zeit vorschlagen", sdgItems },
    { "TVelTaskDialog", "Aufgabe", sdgItems },
    { "TVelNoteDialog", "Notiz – Velmora", sdgItems },
    { "TVelAccountDialog", "Kontoeinstellungen", sdgSettings },
    { "TVelOAuthDialog", "Sicher anmelden", sdgSettings },
    { "TVelDelegateDialog", "Stellvertretungen", sdgSettings },
    { "TVelPromptDialog", "Eingabe", sdgSettings },
    { "TVelRemoteImageSettingsDialog", "Einstellungen fuer automatischen Download", sdgSettings },
    { "TVelSearchFolderDialog", "Neuer Suchordner", sdgSettings },
    { "TVelAutomationDialog", "Regeln und QuickSteps verwalten", sdgSettings },
    { "TVelAutomaticReplyDialog", "Automatische Antworten", sdgSettings },
    { "TVelSignatureDialog", "Signaturen und Briefpapier", sdgSettings },
    { "TVelWritingTemplateDialog", "Textbausteine und Briefpapier", sdgSettings },
    { "TVelFolderDialog", "Ordnereigenschaften", sdgSettings },
    { "TVelReminderDialog", "Erinnerungen", sdgSettings },
    { "TVelViewSettingsDialog", "Erweiterte Ansichtseinstellungen", sdgSettings },
}};

// The state shared by all functions below. The maps use std::less<> so that a lookup by
// string_view needs no temporary std::string.
struct TRegistry {
    // Makers outlive DestroyApplicationDialogs, so a later creation run uses the same ones again.
    std::map<std::string, TSharedDialogMaker, std::less<>> Makers;
    // QPointer does not own its dialog: it turns null when the dialog is deleted elsewhere, and
    // dropping an entry deletes nothing.
    std::map<std::string, QPointer<QDialog>, std::less<>> Dialogs;
    // True from the start of a creation run, not from its end, until the dialogs are destroyed.
    bool Created = false;
};

// The registry is constructed on the first call, so a maker can be registered even during the
// static initialisation of another source file.
TRegistry& Registry()
{
    static TRegistry registry;
    return registry;
}

// The dialogs this component builds itself.
void RegisterOwnMakers(TRegistry& ARegistry)
{
    // Each check leaves a maker that is already there in place, so one set earlier through
    // RegisterSharedDialogMaker wins over the built-in one. In a second creation run all these
    // names are present and nothing is added. TVelViewSettingsDialog is the one table row without
    // a maker here; unless one is registered from outside, it gets the placeholder.
    if (ARegistry.Makers.find("TVelShutdownDialog") == ARegistry.Makers.end())
        ARegistry.Makers.emplace("TVelShutdownDialog", [] { return new TVelShutdownDialog(nullptr); });
    if (ARegistry.Makers.find("TVelUpdateDialog") == ARegistry.Makers.end())
        ARegistry.Makers.emplace("TVelUpdateDialog", [] { return new TVelUpdateDialog(nullptr); });
    if (ARegistry.Makers.find("TVelWhatsNewDialog") == ARegistry.Makers.end())
        ARegistry.Makers.emplace("TVelWhatsNewDialog", [] { return new TVelWhatsNewDialog(nullptr); });
    if (ARegistry.Makers.find("TVelmoraLegalDialog") == ARegistry.Makers.end())
        ARegistry.Makers.emplace("TVelmoraLegalDialog", [] { return new TVelmoraLegalDialog(nullptr); });
    if (ARegistry.Makers.find("TVelNoteDialog") == ARegistry.Makers.end())
        ARegistry.Makers.emplace("TVelNoteDialog", [] { return new TVelNoteDialog(nullptr); });
    if (ARegistry.Makers.find("TVelLinkSafetyDialog") == ARegistry.Makers.end())
        ARegistry.Makers.emplace("TVelLinkSafetyDialog", [] { return new TVelLinkSafetyDialog(nullptr); });
    if (ARegistry.Makers.find("TVelAccountDialog") == ARegistry.Makers.end())
        ARegistry.Makers.emplace("TVelAccountDialog", [] { return new TVelAccountDialog(nullptr); });
    if (ARegistry.Makers.find("TVelOAuthDialog") == ARegistry.Makers.end())
        ARegistry.Makers.emplace("TVelOAuthDialog", [] { return new TVelOAuthDialog(nullptr); });
    if (ARegistry.Makers.find("TVelComposeForm") == ARegistry.Makers.end())
        ARegistry.Makers.emplace("TVelComposeForm", [] { return new TVelComposeForm(nullptr); });
    if (ARegistry.Makers.find("TVelImagePropertiesDialog") == ARegistry.Makers.end())
        ARegistry.Makers.emplace("TVelImagePropertiesDialog", [] { return new TVelImagePropertiesDialog(nullptr); });
    if (ARegistry.Makers.find("TVelAddressBookDialog") == ARegistry.Makers.end())
        ARegistry.Makers.emplace("TVelAddressBookDialog", [] { return new TVelAddressBookDialog(nullptr); });
    if (ARegistry.Makers.find("TVelSignatureDialog") == ARegistry.Makers.end())
        ARegistry.Makers.emplace("TVelSignatureDialog", [] { return new TVelSignatureDialog(nullptr); });
    if (ARegistry.Makers.find("TVelLinkPropertiesDialog") == ARegistry.Makers.end())
        ARegistry.Makers.emplace("TVelLinkPropertiesDialog", [] { return new TVelLinkPropertiesDialog(nullptr); });
    if (ARegistry.Makers.find("TVelPromptDialog") == ARegistry.Makers.end())
        ARegistry.Makers.emplace("TVelPromptDialog", [] { return new TVelPromptDialog(nullptr); });
    if (ARegistry.Makers.find("TVelRemoteImageSettingsDialog") == ARegistry.Makers.end())
        ARegistry.Makers.emplace("TVelRemoteImageSettingsDialog", [] { return new TVelRemoteImageSettingsDialog(nullptr); });
    if (ARegistry.Makers.find("TVelMessageForm") == ARegistry.Makers.end())
        ARegistry.Makers.emplace("TVelMessageForm", [] { return new TVelMessageForm(nullptr); });
    if (ARegistry.Makers.find("TVelRecurrenceDialog") == ARegistry.Makers.end())
        ARegistry.Makers.emplace("TVelRecurrenceDialog", [] { return new TVelRecurrenceDialog(nullptr); });
    if (ARegistry.Makers.find("TVelAppointmentDialog") == ARegistry.Makers.end())
        ARegistry.Makers.emplace("TVelAppointmentDialog", [] { return new TVelAppointmentDialog(nullptr); });
    if (ARegistry.Makers.find("TVelWritingTemplateDialog") == ARegistry.Makers.end())
        ARegistry.Makers.emplace("TVelWritingTemplateDialog", [] { return new TVelWritingTemplateDialog(nullptr); });
    if (ARegistry.Makers.find("TVelMeetingProposalDialog") == ARegistry.Makers.end())
        ARegistry.Makers.emplace("TVelMeetingProposalDialog", [] { return new TVelMeetingProposalDialog(nullptr); });
    if (ARegistry.Makers.find("TVelFolderDialog") == ARegistry.Makers.end())
        ARegistry.Makers.emplace("TVelFolderDialog", [] { return new TVelFolderDialog(nullptr); });
    if (ARegistry.Makers.find("TVelAutomationDialog") == ARegistry.Makers.end())
        ARegistry.Makers.emplace("TVelAutomationDialog", [] { return new TVelAutomationDialog(nullptr); });
    if (ARegistry.Makers.find("TVelAutomaticReplyDialog") == ARegistry.Makers.end())
        ARegistry.Makers.emplace("TVelAutomaticReplyDialog", [] { return new TVelAutomaticReplyDialog(nullptr); });
    if (ARegistry.Makers.find("TVelDelegateDialog") == ARegistry.Makers.end())
        ARegistry.Makers.emplace("TVelDelegateDialog", [] { return new TVelDelegateDialog(nullptr); });
    if (ARegistry.Makers.find("TVelReminderDialog") == ARegistry.Makers.end())
        ARegistry.Makers.emplace("TVelReminderDialog", [] { return new TVelReminderDialog(nullptr); });
    if (ARegistry.Makers.find("TVelTaskDialog") == ARegistry.Makers.end())
        ARegistry.Makers.emplace("TVelTaskDialog", [] { return new TVelTaskDialog(nullptr); });
    if (ARegistry.Makers.find("TVelContactDialog") == ARegistry.Makers.end())
        ARegistry.Makers.emplace("TVelContactDialog", [] { return new TVelContactDialog(nullptr); });
    if (ARegistry.Makers.find("TVelDistributionListDialog") == ARegistry.Makers.end())
        ARegistry.Makers.emplace("TVelDistributionListDialog", [] { return new TVelDistributionListDialog(nullptr); });
    if (ARegistry.Makers.find("TVelSearchFolderDialog") == ARegistry.Makers.end())
        ARegistry.Makers.emplace("TVelSearchFolderDialog", [] { return new TVelSearchFolderDialog(nullptr); });
}

}

// The span refers to the constant table, so it stays valid for the whole run of the program.
std::span<const TSharedDialogInfo> SharedDialogTable() { return Table; }

// Maps a group to the text that the startup trace gets once the last dialog of that group exists.
std::string_view SharedDialogGroupTraceStep(TSharedDialogGroup AGroup)
{
    switch (AGroup) {
    case sdgSystem: return "SYSTEM_DIALOGS_CREATED";
    case sdgCompose: return "COMPOSE_DIALOGS_CREATED";
    case sdgPeople: return "PEOPLE_DIALOGS_CREATED";
    case sdgItems: return "ITEM_DIALOGS_CREATED";
    case sdgSettings: return "SETTINGS_DIALOGS_CREATED";
    }
    // Reached only by a value outside the listed groups, which yields an empty text.
    return {};
}

void RegisterSharedDialogMaker(std::string_view AClassName, TSharedDialogMaker AMaker)
{
    // Replaces an earlier maker of the same name. A dialog that already exists is not rebuilt, and
    // a name that is not in the table is stored but never built.
    Registry().Makers[std::string(AClassName)] = std::move(AMaker);
}

TVelPendingDialog::TVelPendingDialog(std::string_view AClassName, std::string_view ACaption)
{
    // The length is passed along because a string_view need not end in a null character.
    QString className = QString::fromUtf8(AClassName.data(), static_cast<int>(AClassName.size()));
    setObjectName(className);
    // Name, caption and label must all be set before RefreshLocalization runs below, since it
    // reads the first two and dereferences FText.
    FClassName = AClassName;
    FCaption = ACaption;
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel();
    FText = label;
    RefreshLocalization();
    label->setWordWrap(true);
    // The label and the button box are created without a parent; adding them to the layout
    // installed on this dialog makes the dialog their owner.
    layout->addWidget(label);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // The Close button has the reject role, so a click arrives as rejected rather than accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Sets both texts anew from the stored class name and caption, so it can run again after a
// language change. For TVelViewSettingsDialog the title's key is
// "dialog.TVelViewSettingsDialog.caption", with the table's caption passed beside it.
void TVelPendingDialog::RefreshLocalization()
{
    setWindowTitle(QString::fromStdString(LocalizedText("dialog." + FClassName + ".caption", FCaption)));
    FText->setText(QString::fromStdString(
        LocalizedText("dialog.pending.text", "Dieses Fenster ist in dieser Version noch nicht verfügbar.")));
}

// Builds every row of the table once; further calls do nothing until DestroyApplicationDialogs has
// run. AAfterEach may be empty and is called between dialogs, so 30 rows give 29 calls.
void CreateApplicationDialogs(const std::function<void()>& AAfterEach)
{
    TRegistry& registry = Registry();
    if (registry.Created)
        return;
    // Set before the first dialog is built, so that a call coming back in from a maker or from
    // AAfterEach returns at once instead of building a second set.
    registry.Created = true;
    RegisterOwnMakers(registry);
    for (size_t i = 0; i < Table.size(); ++i) {
        const TSharedDialogInfo& row = Table[i];
        auto maker = registry.Makers.find(row.ClassName);
        QDialog* dialog = maker != registry.Makers.end() ? maker->second() : new TVelPendingDialog(row.ClassName, row.Caption);
        // The owner and parent would be the main window, which does not exist yet.
        registry.Dialogs[std::string(row.ClassName)] = dialog;
        // Each follows the language the main window chooses.
        RegisterForm(dialog);
        // The end of the table is tested first, which keeps Table[i + 1] from being read past the
        // last row. For example, row 5 is the last system dialog and row 6 the first compose
        // dialog, so SYSTEM_DIALOGS_CREATED is written after row 5.
        if (i + 1 == Table.size() || Table[i + 1].Group != row.Group)
            WriteStartupTrace(SharedDialogGroupTraceStep(row.Group));
        if (AAfterEach && i + 1 < Table.size())
            AAfterEach();
    }
}

// Returns null for an unknown name, for a dialog not built yet and for one that has been deleted
// since, so callers have to check the result. The registry keeps track of the dialog; the caller
// must not delete it.
QDialog* SharedDialog(std::string_view AClassName)
{
    TRegistry& registry = Registry();
    auto found = registry.Dialogs.find(AClassName);
    return found == registry.Dialogs.end() ? nullptr : found->second.data();
}

// Has to run while the QApplication still exists, as widgets must not outlive it; the registry's
// own end would not delete them.
void DestroyApplicationDialogs()
{
    TRegistry& registry = Registry();
    // The order is that of the class names, not of the table. An entry whose dialog is already
    // gone holds null, and deleting null does nothing.
    for (auto& [name, dialog] : registry.Dialogs)
        delete dialog.data();
    registry.Dialogs.clear();
    // Allows CreateApplicationDialogs to build a new set.
    registry.Created = false;
}

}
