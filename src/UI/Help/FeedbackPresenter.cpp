/*
 * Decides what the feedback dialog does, reaching the window only through the view interface.
 * Prepare stores the client, kind and extra context and fills the form; SendButtonClick checks the
 * input, builds the ticket and hands the view two callbacks, one for the submission and one for
 * its result. The sending flag is set before that hand-over and cleared first thing in
 * SubmissionDone. In between, further sends and closing by Escape are refused.
 */
#include "UI/Help/FeedbackPresenter.h"

#include "Core/Utf8.h"
#include "UI/Views/UiLocalization.h"

#include <QString>

#include <cstdio>

namespace Velmora::UI {

namespace {

// A JSON string with every code unit outside U+0020..U+007F escaped.
std::string FeedbackJsonString(const std::string& AText)
{
    std::string out = "\"";
    const QString text = QString::fromStdString(AText);
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit == u'"') {
            out += "\\\"";
        } else if (unit == u'\\') {
            out += "\\\\";
        } else if (unit < 0x20 || unit > 0x7F) {
            // Backslash, u, four hex digits and the terminator need 7 bytes. A unit is at most
            // FFFF, so four digits are enough.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(unit));
            out += escape;
        } else {
            out += static_cast<char>(unit);
        }
    }
    return out + "\"";
}

// The question case leaves the switch on purpose, so the last return also serves a value outside
// the enum. The ticket kind and the title below are chosen the same way.
std::string FeedbackSubtitle(TFeedbackKind AKind)
{
    switch (AKind) {
    case fkBug: return LocalizedText("feedback.bug.subtitle", "Beschreiben Sie, was passiert ist und was Sie erwartet haben.");
    case fkIdea: return LocalizedText("feedback.idea.subtitle", "Teilen Sie uns eine Idee zur Verbesserung von Velmora mit.");
    case fkWish: return LocalizedText("feedback.wish.subtitle", "Welche neue Funktion wünschen Sie sich?");
    case fkQuestion: break;
    }
    return LocalizedText("feedback.question.subtitle", "Welche Frage können wir für Sie klären?");
}

Infrastructure::TSupportTicketKind FeedbackTicketKind(TFeedbackKind AKind)
{
    switch (AKind) {
    case fkBug: return Infrastructure::stkBug;
    case fkIdea: return Infrastructure::stkIdea;
    case fkWish: return Infrastructure::stkWish;
    case fkQuestion: break;
    }
    return Infrastructure::stkQuestion;
}

}

std::string FeedbackKindTitle(TFeedbackKind AKind)
{
    switch (AKind) {
    case fkBug: return LocalizedText("feedback.bug.title", "Fehler melden");
    case fkIdea: return LocalizedText("feedback.idea.title", "Idee senden");
    case fkWish: return LocalizedText("feedback.wish.title", "Wunsch senden");
    case fkQuestion: break;
    }
    return LocalizedText("feedback.question.title", "Frage senden");
}

// Builds the object by hand in a fixed key order. The build is what follows the last dot of the
// version: "2.4.118" gives "118", while "7" has no dot and is used whole.
std::string FeedbackContextJson(const std::string& AVersion, const std::string& APlatform, const std::string& ADiagnostic)
{
    const size_t dot = AVersion.rfind('.');
    const std::string build = dot == std::string::npos ? AVersion : AVersion.substr(dot + 1);
    std::string json = "{\"application\":\"Velmora\",\"version\":" + FeedbackJsonString(AVersion)
        + ",\"build\":" + FeedbackJsonString(build) + ",\"platform\":" + FeedbackJsonString(APlatform);
    // An empty diagnostic drops the key altogether instead of sending an empty string.
    if (!ADiagnostic.empty())
        json += ",\"diagnostic\":" + FeedbackJsonString(ADiagnostic);
    return json + "}";
}

// Only stores its arguments and calls nothing on the view, which may still be under construction
// at this point. The view has to outlive the presenter.
TVelFeedbackPresenter::TVelFeedbackPresenter(IVelFeedbackView& AView, std::string AVersion, std::string APlatform)
    : FView(AView), FVersion(std::move(AVersion)), FPlatform(std::move(APlatform))
{
}

// Has to run before the first send, since without a client every send ends in the offer to copy
// the text. The client is not owned and must stay alive until a running submission has ended.
void TVelFeedbackPresenter::Prepare(Infrastructure::ISupportTicketClient* AClient, TFeedbackKind AKind,
    const std::string& ATitle, const std::string& ADescription, const std::string& AAdditionalContext)
{
    FClient = AClient;
    FKind = AKind;
    FAdditionalContext = Core::TrimCopy(AAdditionalContext);
    const std::string kindTitle = FeedbackKindTitle(AKind);
    FView.SetCaption("Velmora: " + kindTitle);
    FView.SetHeader(kindTitle, FeedbackSubtitle(AKind));
    const std::string title = Core::TrimCopy(ATitle);
    FView.SetTitleText(title);
    FView.SetDescriptionText(Core::TrimCopy(ADescription));
    FView.SetStatus({});
    // The focus goes to the first field the user is likely to fill: the title when none was given,
    // otherwise the description, even if that already has text.
    if (title.empty())
        FView.FocusTitle();
    else
        FView.FocusDescription();
}

// Checks run in the order of the fields and stop at the first failure, so one message shows at a
// time and the focus lands on the field it names. Text made only of white space counts as empty.
void TVelFeedbackPresenter::SendButtonClick()
{
    if (FSending)
        return;
    const std::string title = Core::TrimCopy(FView.TitleText());
    if (title.empty()) {
        FView.SetStatus(LocalizedText("feedback.validation.title", "Bitte geben Sie einen kurzen Titel ein."));
        FView.FocusTitle();
        return;
    }
    const std::string description = Core::TrimCopy(FView.DescriptionText());
    if (description.empty()) {
        FView.SetStatus(LocalizedText("feedback.validation.description", "Bitte beschreiben Sie Ihr Anliegen."));
        FView.FocusDescription();
        return;
    }
    // Built before the client is checked, because its context also goes into the text offered for
    // copying.
    Infrastructure::TSupportTicket ticket{
        FeedbackTicketKind(FKind), title, description, FeedbackContextJson(FVersion, FPlatform, FAdditionalContext)};
    // Without a support service nothing can be sent, now or later: the user may keep the text.
    if (FClient == nullptr || !FClient->Configured()) {
        const std::string message = LocalizedText(
            "feedback.notConfigured", "Das Senden von Rückmeldungen ist in dieser Installation nicht eingerichtet.");
        // The sending flag and the buttons are left untouched on this path, so the form stays
        // usable after the question.
        FView.SetStatus(message);
        FView.OfferCopy(FeedbackKindTitle(FKind),
            message + " " + LocalizedText("feedback.copyQuestion", "Möchten Sie den Text der Rückmeldung in die Zwischenablage kopieren?"),
            title + "\n\n" + description + "\n\n" + ticket.Context);
        return;
    }
    // Set before RunSubmission so that a second click or Escape already finds the flag when the
    // work starts.
    FSending = true;
    FView.SetButtonsEnabled(false);
    FView.SetStatus(LocalizedText("feedback.sending", "Rückmeldung wird gesendet …"));
    // The work captures copies of the pointer and the ticket, not the presenter, so the other
    // thread reads no member that the window's thread may change. Only the second callback uses
    // this, back on the window's thread.
    Infrastructure::ISupportTicketClient* client = FClient;
    FView.RunSubmission(
        [client, ticket] { return client ? client->Submit(ticket) : Infrastructure::TSupportTicketResult{}; },
        [this](const Infrastructure::TSupportTicketResult& AResult) { SubmissionDone(AResult); });
}

void TVelFeedbackPresenter::SubmissionDone(const Infrastructure::TSupportTicketResult& AResult)
{
    // Cleared before anything is shown, so that the dialog can be closed again after either
    // outcome.
    FSending = false;
    // Both flags are needed for success. The buttons then stay disabled, as the dialog ends here;
    // after a failure they come back and the user's text is still in the form for another try.
    if (AResult.Succeeded && AResult.Submitted) {
        const std::string message = AResult.AlreadyExisted
            ? LocalizedFormat("feedback.sent.existing_message", "Vielen Dank. Diese Rückmeldung liegt bereits als Vorgang %s vor.",
                  {AResult.TicketNumber})
            : LocalizedFormat("feedback.sent.message", "Vielen Dank. Ihre Rückmeldung wurde als Vorgang %s angelegt.",
                  {AResult.TicketNumber});
        FView.ShowInfo(LocalizedText("feedback.sent.title", "Rückmeldung gesendet"), message);
        FView.Finish(true);
        return;
    }
    std::string error = Core::TrimCopy(AResult.ErrorMessage);
    if (error.empty())
        error = LocalizedText(
            "feedback.failed", "Die Rückmeldung konnte nicht gesendet werden. Bitte versuchen Sie es später erneut.");
    FView.SetStatus(error);
    FView.SetButtonsEnabled(true);
}

// Returns true for Escape even when the dialog stays open, so the key is not handled a second time
// by the window.
bool TVelFeedbackPresenter::FormKey(bool AEscape)
{
    if (!AEscape)
        return false;
    if (!FSending)
        FView.Finish(false);
    return true;
}

}
