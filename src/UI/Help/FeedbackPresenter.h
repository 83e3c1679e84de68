#pragma once

// The logic of the feedback dialog without the window: preparing it for a kind, checking
// what the user wrote, the ticket's JSON context, sending it off the window's thread and
// what the dialog shows afterwards.

#include "Infrastructure/Http/SupportTickets.h"

#include <functional>
#include <string>

namespace Velmora::UI {

enum TFeedbackKind : uint8_t { fkBug, fkIdea, fkWish, fkQuestion };

// "Fehler melden", "Idee senden", "Wunsch senden", "Frage senden" (localised).
std::string FeedbackKindTitle(TFeedbackKind AKind);

// The ticket's context: application, version, build, platform and, when given, diagnostic;
// compact, with every character below U+0020 and above U+007F written as \u escape.
std::string FeedbackContextJson(const std::string& AVersion, const std::string& APlatform, const std::string& ADiagnostic);

class IVelFeedbackView {
public:
    virtual ~IVelFeedbackView() = default;
    virtual void SetCaption(const std::string& AText) = 0;
    virtual void SetHeader(const std::string& ATitle, const std::string& ASubtitle) = 0;
    virtual std::string TitleText() const = 0;
    virtual void SetTitleText(const std::string& AText) = 0;
    virtual std::string DescriptionText() const = 0;
    virtual void SetDescriptionText(const std::string& AText) = 0;
    virtual void SetStatus(const std::string& AText) = 0;
    virtual void FocusTitle() = 0;
    virtual void FocusDescription() = 0;
    virtual void SetButtonsEnabled(bool AEnabled) = 0;
    virtual void ShowInfo(const std::string& ATitle, const std::string& AMessage) = 0;
    // Ends the dialog: true for OK, false for Cancel.
    virtual void Finish(bool AAccepted) = 0;
    // Asks whether to copy AText to the clipboard (with AQuestion as the question) and does
    // so on yes.
    virtual void OfferCopy(const std::string& ATitle, const std::string& AQuestion, const std::string& AText) = 0;
    // Runs AWork away from the window's thread and ADone on it afterwards.
    virtual void RunSubmission(std::function<Infrastructure::TSupportTicketResult()> AWork,
        std::function<void(const Infrastructure::TSupportTicketResult&)> ADone) = 0;
};

class TVelFeedbackPresenter {
public:
    TVelFeedbackPresenter(IVelFeedbackView& AView, std::string AVersion, std::string APlatform);

    void Prepare(Infrastructure::ISupportTicketClient* AClient, TFeedbackKind AKind, const std::string& ATitle,
        const std::string& ADescription, const std::string& AAdditionalContext);
    void SendButtonClick();
    // Escape closes with Cancel, except while a ticket is on its way; true when consumed.
    bool FormKey(bool AEscape);
    bool Sending() const { return FSending; }
    TFeedbackKind Kind() const { return FKind; }

private:
    void SubmissionDone(const Infrastructure::TSupportTicketResult& AResult);

    IVelFeedbackView& FView;
    std::string FVersion;
    std::string FPlatform;
    Infrastructure::ISupportTicketClient* FClient = nullptr;
    TFeedbackKind FKind = fkBug;
    std::string FAdditionalContext;
    bool FSending = false;
};

}
