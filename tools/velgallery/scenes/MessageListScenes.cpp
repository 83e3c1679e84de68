// The message list in its layouts: wide columns, the narrow column layout and the stacked
// compact rows, with realistic German mail, light and dark.

#include "../GalleryScene.h"

#include "Core/DateTime.h"
#include "UI/Views/MessageList.h"

#include <memory>

namespace {

using namespace Velmora;

// The eight colours are given by position, so both lists must keep the order of the palette's
// fields. Adding a field there means adding a value to both.
UI::TMessageListPalette ScenePalette(bool ADark)
{
    if (ADark)
        return { 0xFF1F2329, 0xFF272C33, 0xFFE6EAF0, 0xFF9AA5B1, 0xFF333942, 0xFF264F78, 0xFF2A3038, 0xFF4C9BE8 };
    // The light navigation palette: a dark blue selection fill.
    return { 0xFFFFFFFF, 0xFFF3F6F9, 0xFF263746, 0xFF657483, 0xFFE3E8EE, 0xFF1264A3, 0xFFE8F1FA, 0xFF1264A3 };
}

// Turns the table of samples into seven messages numbered 1 to 7. MakeList refers to them by
// position and by id, and MakeOutboxList takes the first two, so the order of the rows matters to
// both.
std::vector<Domain::TMailMessage> SampleMessages()
{
    struct TSample {
        const char* From;
        const char* Address;
        const char* Subject;
        const char* Preview;
        // Counted back from now, so the dates shown move with the day the scene is drawn. The
        // values rise from 1 to 200 hours, which puts the newest message first and the last one
        // more than eight days back.
        int HoursAgo;
        bool Read;
        bool Flagged;
        bool Attachments;
        Domain::TMailPriority Priority;
        int64_t Size;
    };
    // The rows cover the cases a list must cope with: a sender with an address but no name,
    // letters beyond Latin-1, an emoji written as its four UTF-8 bytes, all three priorities, and
    // sizes from 6,000 to 7,800,000 bytes.
    const TSample samples[] = {
        { "Katrin Müller", "k.mueller@stadtwerke-bonn.de", "Abschlagszahlung für Dezember",
            "Sehr geehrte Frau Schneider, anbei erhalten Sie die Übersicht Ihrer Abschläge für das kommende Jahr.", 1,
            false, false, true, Domain::mpNormal, 245'000 },
        { "Jörg Weißenborn", "joerg@weissenborn-architekten.de", "Re: Grundriss Obergeschoss – Änderungen",
            "Hallo zusammen, ich habe die Wand zwischen Küche und Essbereich verschoben. Bitte prüft bis Freitag.", 3,
            true, true, true, Domain::mpHigh, 3'400'000 },
        { "Deutsche Bahn", "buchungsbestaetigung@bahn.de", "Ihre Reiseverbindung Köln Hbf → München Hbf",
            "Vielen Dank für Ihre Buchung. Ihr Ticket gilt am 19.12. für den ICE 523 ab 08:54 Uhr.", 5, true, false,
            true, Domain::mpNormal, 88'000 },
        { "Team-Support", "support@velmora.example", "Ihr Ticket #48213 wurde beantwortet \xF0\x9F\x8E\x89",
            "Guten Tag, wir haben Ihr Anliegen geprüft und die Synchronisation des Kalenders wiederhergestellt.", 26,
            false, false, false, Domain::mpNormal, 12'000 },
        { "Anna Łukasiewicz", "anna.l@example.org", "Protokoll der Elternbeiratssitzung",
            "Liebe Eltern, im Anhang findet ihr das Protokoll vom Dienstag. Der Adventsbasar findet am 14. statt.", 30,
            true, false, true, Domain::mpLow, 1'250'000 },
        { "", "noreply@finanzamt.example", "Elektronischer Steuerbescheid liegt vor",
            "Ihr Bescheid für das Jahr 2025 steht in Ihrem Postfach bereit.", 80, true, false, false, Domain::mpNormal,
            6'000 },
        { "Björn Østergaard", "bjoern@oestergaard.dk", "Übergabe Projekt „Kühlhaus Nord“",
            "Moin! Anbei die Übergabeunterlagen inkl. Schaltpläne. Bei Fragen ruf einfach an.", 200, true, false,
            true, Domain::mpNormal, 7'800'000 },
    };
    std::vector<Domain::TMailMessage> messages;
    const Core::TDateTime now = Core::TDateTime::Now();
    int number = 1;
    for (const auto& sample : samples) {
        Domain::TMailMessage message;
        char id[40];
        // The number is raised after use: the first sample gets the id ending in 1, and every line
        // below sees 2.
        std::snprintf(id, sizeof id, "6a1f0c2e-0000-4000-8000-%012d", number++);
        message.Id = id;
        message.ConversationId = message.Id;
        message.FromName = sample.From;
        message.FromAddress = sample.Address;
        message.Subject = sample.Subject;
        message.Preview = sample.Preview;
        message.ReceivedUtc = now.AddHours(-sample.HoursAgo);
        message.IsRead = sample.Read;
        message.IsFlagged = sample.Flagged;
        message.HasAttachments = sample.Attachments;
        // The reminder follows the flag, so only the second sample has one.
        message.HasReminder = sample.Flagged;
        message.Priority = sample.Priority;
        message.SummarySizeBytes = sample.Size;
        // The number is one ahead of the id by now, so 3 means the second sample, the one whose id
        // ends in 2. The others get 0.
        message.SummaryCategoryColor = number == 3 ? 0xFFE8A33D : 0;
        messages.push_back(message);
    }
    return messages;
}

// Builds the list for the column, narrow and stacked scenes. The width and height passed in are
// defaults, replaced by those in the options when these are above zero.
std::unique_ptr<QWidget> MakeList(const GalleryScenes::TSceneOptions& AOptions, int AWidth, int AHeight,
    UI::TVelmoraMessageViewMode AMode)
{
    auto list = std::make_unique<UI::TVelmoraMessageList>();
    list->resize(AOptions.Width > 0 ? AOptions.Width : AWidth, AOptions.Height > 0 ? AOptions.Height : AHeight);
    list->ApplyPalette(ScenePalette(AOptions.Dark));
    list->SetViewMode(AMode);
    // One entry per sample, in the same order. Entry 1 goes with the second sample, which also has
    // the colour, and entry 4 with the fifth; the rest stay empty. A change to the number of
    // samples must be made here too.
    std::vector<std::string> categories(7);
    categories[1] = "Projekt";
    categories[4] = "Familie";
    // The id is that of the second sample, spelled out in full, so it must follow the format used
    // in SampleMessages.
    list->ApplySnapshot(SampleMessages(), categories, false, "6a1f0c2e-0000-4000-8000-000000000002");
    // A second selected message shows the frames of a multi-selection.
    list->Model().ToggleMessageSelection(4);
    return list;
}

// The outbox after an interrupted send: one message the program cannot know went out,
// marked in place of its date with the reason the outbox stored (in German, as raised), and
// one still waiting.
std::unique_ptr<QWidget> MakeOutboxList(const GalleryScenes::TSceneOptions& AOptions)
{
    // Starts from the common samples and changes only what the outbox needs.
    std::vector<Domain::TMailMessage> messages = SampleMessages();
    // Keeps the first two samples and drops the rest; the indexes below rely on both being there.
    messages.resize(2);
    // This state goes with the error text on the next line; the second message gets a state but no
    // text.
    messages[0].SendState = Domain::mssPossiblySent;
    messages[0].LastError = "Möglicherweise gesendet: Die Nachricht wurde dem Server übergeben, der Empfang ist nicht "
                            "bestätigt. Senden Sie die Nachricht erneut oder legen Sie sie als gesendet ab.";
    messages[1].SendState = Domain::mssQueued;
    // The first sample is unread and the second read. Setting both to read leaves the send state
    // as the difference to look at.
    for (Domain::TMailMessage& message : messages)
        message.IsRead = true;
    auto list = std::make_unique<UI::TVelmoraMessageList>();
    list->resize(AOptions.Width > 0 ? AOptions.Width : 900, AOptions.Height > 0 ? AOptions.Height : 240);
    list->ApplyPalette(ScenePalette(AOptions.Dark));
    list->SetViewMode(UI::mvmSingle);
    // Names the first message, the one possibly sent, by its id.
    list->ApplySnapshot(messages, std::vector<std::string>(7), false, messages[0].Id);
    return list;
}

// Wrapped in a lambda like the scenes below, though MakeOutboxList needs no further arguments and
// sets its own default of 900 x 240.
const GalleryScenes::Registration outbox("messagelist.outbox-possibly-sent",
    "message list of the outbox: a possibly sent message with its stored reason, and one queued",
    [](const GalleryScenes::TSceneOptions& AOptions) { return MakeOutboxList(AOptions); });

// Uses the same view mode as the narrow scene; only the default width differs, 900 against 759.
const GalleryScenes::Registration columns("messagelist.columns",
    "message list, column layout at 900 px: sender column, sizes, categories, two selected rows",
    [](const GalleryScenes::TSceneOptions& AOptions) { return MakeList(AOptions, 900, 560, UI::mvmSingle); });

// The width alone brings out the narrow layout. A width given in the options replaces 759, and the
// description may then no longer fit the picture.
const GalleryScenes::Registration narrow("messagelist.narrow",
    "message list, column layout at 759 px: no size or category columns",
    [](const GalleryScenes::TSceneOptions& AOptions) { return MakeList(AOptions, 759, 560, UI::mvmSingle); });

// Here the view mode changes as well as the width, from single to compact.
const GalleryScenes::Registration stacked("messagelist.stacked",
    "message list, compact view at 600 px: stacked two-line rows without header",
    [](const GalleryScenes::TSceneOptions& AOptions) { return MakeList(AOptions, 600, 640, UI::mvmCompact); });

}
