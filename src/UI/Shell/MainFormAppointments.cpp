// The main window's side of the appointment dialog: binding it to the context, the
// calendar's "Neuer Termin", "Neue Besprechung" and "Termin öffnen" (and a double click on
// an appointment), the message window's meeting command, and the invitation mail for a
// meeting whose server sends none.

#include "Core/Utf8.h"
#include "Domain/TimeHelpers.h"
#include "Infrastructure/Context/Context.h"
#include "Infrastructure/Files/MessageFiles.h"
#include "UI/Calendar/CalendarFrame.h"
#include "UI/Compose/ComposeForm.h"
#include "UI/Mail/MailFrame.h"
#include "UI/Dialogs/Appointment/AppointmentDialog.h"
#include "UI/Message/MessageForm.h"
#include "UI/Shell/MainCommandMap.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/MainRibbon.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Shell/ShellText.h"
#include "UI/Views/InterfaceDates.h"
#include "UI/Views/MailRecipientEdit.h"
#include "UI/Views/PrivateFolders.h"

#include <QtCore/QTimer>

#include <cstdio>
#include <exception>
#include <filesystem>

namespace Velmora::UI {

namespace {

TVelAppointmentDialog* MainAppointmentDialog() { return SharedDialogAs<TVelAppointmentDialog>("TVelAppointmentDialog"); }

std::string InvitationDateTime(Core::TDateTime AUtc)
{
    return InterfaceDateText(Domain::UtcToLocalTime(AUtc), idsNumericDateTime);
}

// Attaches the meeting to the open compose window as an iTIP part of that content type
// (RFC 6047: the recipient's calendar takes it for an invitation or a cancellation, not for
// a file). A meeting that names no organiser is organised by the window's default account.
// The meeting in clear goes into this process's memory-only folder, never onto a disk. The
// error's text when it could not be written, else empty.
std::string AttachMeetingPart(TVelComposeForm& ACompose, Application::IAccountRepository& AAccounts,
    Domain::TAppointment AMeeting, const char* AFilePrefix, void (*AWrite)(const Domain::TAppointment&, const std::string&),
    const char* AContentType)
{
    Core::TEntityId account;
    if (Core::Trim(AMeeting.OrganizerAddress).empty() && ACompose.TryGetDefaultAccountId(account))
        for (const Domain::TMailAccount& each : AAccounts.GetAccounts())
            if (each.Id == account) {
                AMeeting.OrganizerName = Core::TrimCopy(each.DisplayName);
                AMeeting.OrganizerAddress = Core::TrimCopy(each.EmailAddress);
                break;
            }
    try {
        const std::string folder = ProcessClearTextFolder(MeetingFolderPrefix,
            ShellText("appointment.invitation.noFolder", "Für die Einladung gibt es keinen privaten Ordner.").toStdString());
        const std::string file = (std::filesystem::path(folder) / (AFilePrefix + AMeeting.Id + ".ics")).string();
        AWrite(AMeeting, file);
        ACompose.AttachFile(file, AContentType);
    } catch (const std::exception& AError) {
        return AError.what();
    }
    return {};
}

}

void TVelmoraMainForm::BindAppointmentDialog()
{
    TVelAppointmentDialog* dialog = MainAppointmentDialog();
    auto* calendar = dynamic_cast<TVelCalendarFrame*>(FFrames[vmmCalendar]);
    if (dialog == nullptr || !FContext)
        return;
    dialog->Bind(FContext->FCalendarRepository, FContext->FAppointmentService.get(), FContext->FAccountRepository,
        FContext->FOutlookFeatureService.get(), FContext->FOutlookFeatureRepository);
    dialog->Editor().BindReminders(FContext->FReminderRepository);
    // The save's write runs on a worker: a slow or silent server never blocks the window.
    dialog->BackgroundWrite = ProfileAppointmentWrite(ProfileDatabaseFile());
    dialog->OnMeetingInvitation = [this](const Domain::TAppointment& AAppointment) {
        // After the dialog's own handler has returned; not once the shutdown has begun.
        QTimer::singleShot(0, this, [this, AAppointment] {
            if (!FShuttingDown)
                MeetingInvitationRequested(AAppointment);
        });
    };
    // Opens the prepared dialog modally; on OK the calendar shows the stored item.
    const auto open = [this](const std::function<void(TVelAppointmentDialog&)>& APrepare) {
        TVelAppointmentDialog* appointments = MainAppointmentDialog();
        if (appointments == nullptr || FShuttingDown)
            return false;
        try {
            APrepare(*appointments);
        } catch (const std::exception& AError) {
            // No calendar at all, or a store that cannot be read.
            SetStatusText(QString::fromStdString(AError.what()));
            return false;
        }
        const bool stored = appointments->exec() == QDialog::Accepted;
        if (stored)
            if (auto* frame = dynamic_cast<TVelCalendarFrame*>(FFrames[vmmCalendar]))
                frame->Refresh();
        return stored;
    };
    TMainCommandPresenter& commands = FMainRibbon->Presenter();
    if (calendar != nullptr) {
        commands.Bind("NewAppointmentButtonClick", [this, open] {
            auto* frame = dynamic_cast<TVelCalendarFrame*>(FFrames[vmmCalendar]);
            open([frame](TVelAppointmentDialog& ADialog) { ADialog.BeginNew(frame->SelectedDate(), frame->PreferredCalendarId()); });
        });
        commands.Bind("CalendarNewMeetingButtonClick", [this, open] {
            auto* frame = dynamic_cast<TVelCalendarFrame*>(FFrames[vmmCalendar]);
            open([frame](TVelAppointmentDialog& ADialog) {
                ADialog.BeginMeeting(frame->SelectedDate(), std::string(), frame->PreferredCalendarId());
                ADialog.Prefill(LocalizedText("appointment.newMeeting.subject", "Neue Besprechung"), std::string());
            });
        });
        commands.Bind("CalendarOpenButtonClick", [this] { OpenAppointmentItem(nullptr); });
        calendar->OnOpenItem = [this](QObject* ASender) { OpenAppointmentItem(ASender); };
    }
    // "Besprechung" of the message window and of the mail ribbon: a meeting about the
    // message, tomorrow, in the default calendar.
    const auto meetingAbout = [open](const Domain::TMailMessage& AMessage) {
        return open([&AMessage](TVelAppointmentDialog& ADialog) {
            const Core::TDateTime tomorrow = Domain::UtcToLocalTime(Core::TDateTime::Now()).DateOnly().AddDays(1);
            ADialog.BeginNew(tomorrow, Core::TEntityId {});
            ADialog.Prefill(LocalizedText("appointment.meetingAbout.subject", "Besprechung: ") + AMessage.Subject,
                LocalizedText("appointment.meetingAbout.body", "Bezug: ") + AMessage.FromName + " <" + AMessage.FromAddress + ">");
        });
    };
    if (auto* messageForm = SharedDialogAs<TVelMessageForm>("TVelMessageForm"))
        messageForm->Session().Services().NewMeeting = meetingAbout;
    commands.Bind("MeetingButtonClick", [this, meetingAbout] {
        Domain::TMailMessage message;
        if (FMailFrame != nullptr && FMailFrame->TryGetSelectedMessage(message))
            meetingAbout(message);
    });
}

void TVelmoraMainForm::OpenAppointmentItem(QObject* ASender, const std::string& ACalendarId)
{
    auto* frame = dynamic_cast<TVelCalendarFrame*>(ASender);
    if (frame == nullptr)
        frame = dynamic_cast<TVelCalendarFrame*>(FFrames[vmmCalendar]);
    TVelAppointmentDialog* dialog = MainAppointmentDialog();
    if (frame == nullptr || dialog == nullptr || !FContext || FShuttingDown)
        return;
    try {
        Domain::TAppointment appointment;
        if (frame->TryGetSelectedAppointment(appointment)) {
            // An occurrence opens its series.
            Domain::TAppointment master;
            if (appointment.IsOccurrence && Core::IsEntityId(appointment.SeriesMasterId)
                && FContext->FCalendarRepository->TryGetAppointment(appointment.SeriesMasterId, master))
                appointment = master;
            dialog->BeginEdit(appointment);
        } else {
            dialog->BeginNew(frame->SelectedDate(), ACalendarId.empty() ? frame->PreferredCalendarId() : ACalendarId);
        }
    } catch (const std::exception& AError) {
        SetStatusText(QString::fromStdString(AError.what()));
        return;
    }
    if (dialog->exec() != QDialog::Accepted)
        return;
    frame->Refresh();
    if (auto* main = dynamic_cast<TVelCalendarFrame*>(FFrames[vmmCalendar]); main != nullptr && main != frame)
        main->Refresh();
    UpdateCommandStates();
}

void TVelmoraMainForm::MeetingCancellationRequested(const Domain::TAppointment& AAppointment)
{
    std::string body = LocalizedFormat("appointment.cancellation.text", "Die Besprechung „%s“ wurde abgesagt.", { AAppointment.Subject })
        + "\r\n" + LocalizedText("appointment.invitation.start", "Beginn: ")
        + InvitationDateTime(AAppointment.OriginalStartUtc.IsNone() ? AAppointment.StartUtc : AAppointment.OriginalStartUtc);
    if (!Core::Trim(AAppointment.Location).empty())
        body += "\r\n" + LocalizedText("appointment.invitation.location", "Ort: ") + AAppointment.Location;
    // From the organizer's account.
    const Core::TEntityId organizerAccount
        = MeetingSenderAccountId(*FContext->FCalendarRepository, *FContext->FAccountRepository, AAppointment);
    // The Cc and the cancellation go into the new message only: a compose window that keeps
    // the text it held takes neither.
    const auto fill = [this, AAppointment] {
        auto* compose = SharedDialogAs<TVelComposeForm>("TVelComposeForm");
        if (compose == nullptr || !FContext)
            return;
        // Everyone who was invited hears of it: the optional attendees and the rooms in Cc.
        std::string copies = Core::TrimCopy(AAppointment.OptionalAttendees);
        if (!Core::Trim(AAppointment.ResourceAttendees).empty())
            copies += (copies.empty() ? "" : "; ") + Core::TrimCopy(AAppointment.ResourceAttendees);
        if (!copies.empty())
            compose->CcEdit()->SetText(copies);
        const std::string error = AttachMeetingPart(*compose, *FContext->FAccountRepository, AAppointment, "velmora-cancel-",
            &Infrastructure::ExportMeetingCancellation, "text/calendar; method=CANCEL; charset=UTF-8");
        if (!error.empty())
            SetStatusText(QString::fromStdString(error));
    };
    if (!TryOpenNewMessage(AAppointment.RequiredAttendees,
            LocalizedText("appointment.cancellation.subject", "Abgesagt: ") + AAppointment.Subject, body, organizerAccount, fill))
        FMainRibbon->Presenter().Run("AccountSettingsButtonClick");
}

void TVelmoraMainForm::MeetingInvitationRequested(const Domain::TAppointment& AAppointment)
{
    // The required attendees are asked in To, the optional ones in Cc.
    const std::string to = AAppointment.RequiredAttendees;
    std::string body = LocalizedText("appointment.invitation.subject", "Einladung: ") + AAppointment.Subject + "\r\n"
        + LocalizedText("appointment.invitation.start", "Beginn: ") + InvitationDateTime(AAppointment.StartUtc) + "\r\n"
        + LocalizedText("appointment.invitation.end", "Ende: ") + InvitationDateTime(AAppointment.EndUtc);
    if (!Core::Trim(AAppointment.Location).empty())
        body += "\r\n" + LocalizedText("appointment.invitation.location", "Ort: ") + AAppointment.Location;
    // The Cc and the invitation go into the new message only: a compose window that keeps
    // the text it held takes neither.
    const auto fill = [this, AAppointment] {
        auto* compose = SharedDialogAs<TVelComposeForm>("TVelComposeForm");
        if (compose == nullptr || !FContext)
            return;
        if (!Core::Trim(AAppointment.OptionalAttendees).empty())
            compose->CcEdit()->SetText(Core::TrimCopy(AAppointment.OptionalAttendees));
        const std::string error = AttachMeetingPart(*compose, *FContext->FAccountRepository, AAppointment, "velmora-meeting-",
            &Infrastructure::ExportAppointmentICalendar, "text/calendar; method=REQUEST; charset=UTF-8");
        if (!error.empty())
            SetStatusText(QString::fromStdString(error));
    };
    // From the organizer's account, as the cancellation goes.
    const Core::TEntityId organizerAccount
        = MeetingSenderAccountId(*FContext->FCalendarRepository, *FContext->FAccountRepository, AAppointment);
    if (!TryOpenNewMessage(to, AAppointment.Subject, body, organizerAccount, fill))
        FMainRibbon->Presenter().Run("AccountSettingsButtonClick");
}

}
