#pragma once

// The first half of the send road: new drafts, replies and forwards with the quoted
// original, saving drafts, preparing and queueing for the outbox, failing submissions
// cut off by the last exit, and address completion from the recipient history (seeded
// once from the Sent folders).

#include "Application/Contracts.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Velmora::Application {

enum TComposeMode : int32_t { cmNew, cmReply, cmReplyAll, cmForward };

// The labels of a reply's or forward's quote block, in the program's language (German
// unless the user interface gives others).
struct TComposeQuoteLabels {
    std::string From = "Von:";
    std::string Sent = "Gesendet:";
    std::string To = "An:";
    std::string Cc = "Cc:";
    std::string Subject = "Betreff:";
    // The subject prefixes of a reply and a forward, without their trailing blank.
    std::string ReplyPrefix = "AW:";
    std::string ForwardPrefix = "WG:";
    // Closes a plain-text quote cut to its length limit.
    std::string Shortened = "[Die vollständige Originalnachricht bleibt in der Antwort enthalten.]";
    // The interface language (a BCP 47 tag such as "de" or "en") the sent time is written
    // in; empty for the process's locale.
    std::string Language;
};

// The quote of a reply or forward as CreateFrom decided it, to be written into the body
// later (on any thread: it reads only the original given and itself).
struct TComposeQuote {
    bool Include = false;
    std::string SentText;
    TComposeQuoteLabels Labels;
};

class TComposeService {
public:
    // A missing mail repository raises EArgumentNilException "AMailRepository"; without a
    // history there are no suggestions and nothing is remembered.
    TComposeService(std::shared_ptr<IMailRepository> AMailRepository, std::shared_ptr<IRecipientHistoryRepository> ARecipientHistoryRepository);

    Domain::TMailMessage CreateNew(const Core::TEntityId& AAccountId);
    // A reply to a message the user sent himself (its sender is the account's address or
    // one of AOwnAddresses, say a shared mailbox's) goes to that message's recipients: To
    // to its To, and for reply all Cc to its Cc, without the user's own addresses.
    Domain::TMailMessage CreateFrom(const Domain::TMailMessage& AOriginal, TComposeMode AMode, bool AIncludeOriginal,
        const std::vector<std::string>& AOwnAddresses = {});
    // CreateFrom with an empty body: AQuote says what WriteQuote writes into it (a long
    // original's quote is built off the window's thread).
    Domain::TMailMessage CreateFrom(const Domain::TMailMessage& AOriginal, TComposeMode AMode, bool AIncludeOriginal,
        const std::vector<std::string>& AOwnAddresses, TComposeQuote& AQuote);
    // The body CreateFrom gives: the quote blocks of AOriginal as AQuote says (none when
    // it includes nothing).
    static void WriteQuote(const Domain::TMailMessage& AOriginal, const TComposeQuote& AQuote, Domain::TMailMessage& AMessage);
    std::vector<TRecipientSuggestion> FindRecipientSuggestions(const std::string& APrefix, int32_t AMaximumCount);
    void SaveDraft(Domain::TMailMessage& AMessage);
    void PrepareForSending(Domain::TMailMessage& AMessage);
    void QueueForSending(Domain::TMailMessage& AMessage);
    int32_t RecoverInterruptedSubmissions();
    // The compose window's records name the user's own file until a full save copies it
    // into the message's folder; a run killed before that left such records. At the start
    // (nothing is being composed), every unsent message's record (draft, preparing or
    // preparation failed) whose file lies outside its account's attachment root is mended:
    // a regular file of the recorded size is copied to "<root>/<message id>/<attachment
    // id>-<file name>" and the record points there; otherwise the record goes. Returns
    // how many records were mended; a record that fails stays for the next start.
    struct TAttachmentFileSteps {
        std::function<std::string(const Core::TEntityId& AAccountId)> Root;
        std::function<void(const std::string& ASource, const std::string& ATarget, bool AOverwrite)> Copy;
        std::function<int64_t(const std::string& APath)> ContentSize;
    };
    int32_t AdoptInterruptedAttachmentFiles(const TAttachmentFileSteps& ASteps);
    // Where CreateFrom takes the quote labels from, asked at each reply or forward (so they
    // follow a change of language); without one, the German labels.
    void SetQuoteLabelSource(std::function<TComposeQuoteLabels()> ASource);

    // APrefix and a blank ("AW: " by default) unless the subject begins with "AW:", "RE:" or
    // APrefix; for a forward "WG: " unless it begins with "WG:", "FW:" or APrefix.
    static std::string ReplySubject(const std::string& ASubject, const std::string& APrefix = "AW:");
    static std::string ForwardSubject(const std::string& ASubject, const std::string& APrefix = "WG:");
    // The address list without the recipients whose address is one of AAddresses (ASCII
    // letters compared without case); unchanged when none of them is in it.
    static std::string WithoutAddresses(const std::string& AList, const std::vector<std::string>& AAddresses);
    // The threading headers of an answer or forward of AOriginal (RFC 5322 section 3.6.4):
    // the original's References, or its In-Reply-To, followed by its Message-ID; empty
    // when the original has no Message-ID.
    static std::string ThreadReferences(const Domain::TMailMessage& AOriginal);
    // The quote blocks of a reply or forward, with the sent time already formatted.
    static std::string BuildQuotedHtml(const Domain::TMailMessage& AOriginal, const std::string& ASentText,
                                       const TComposeQuoteLabels& ALabels = {});
    static std::string BuildQuotedPlainText(const Domain::TMailMessage& AOriginal, const std::string& ASentText,
                                            const TComposeQuoteLabels& ALabels = {});
    // The local time of AUtc as one long date with the time, in the language ALanguage
    // (the process's locale when empty) and the user's time zone; empty for no time.
    static std::string FormatQuoteTime(Core::TDateTime AUtc, const std::string& ALanguage = {});

private:
    std::shared_ptr<IMailRepository> FMailRepository;
    std::shared_ptr<IRecipientHistoryRepository> FRecipientHistoryRepository;
    bool FRecipientHistoryPrepared = false;
    std::function<TComposeQuoteLabels()> FQuoteLabelSource;

    Domain::TMailFolder RequireFolder(const Core::TEntityId& AAccountId, Domain::TMailFolderKind AKind);
    void EnsureRecipientHistorySeeded();
    void PrepareOutgoing(Domain::TMailMessage& AMessage);
};

}
