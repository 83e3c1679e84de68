/*
 * Supplies the help conversation with what it needs from the application: language, texts, help
 * sections, chat packs and the learner. VelmoraHelpConversation builds the one shared instance on
 * first use, hands it a product object and connects its two callbacks, one leading to the help
 * dialog and one to the browser or a replacement opener. The instance is kept until
 * FreeHelpConversation; a later request then builds a new one. References and pointers taken from
 * it must be gone before that, as ReleaseHelpChat ensures by deleting the chat window first.
 */
#include "UI/Help/HelpProvider.h"

#include "Core/Utf8.h"
#include "Infrastructure/Net/BrowserLauncher.h"
#include "UI/Help/HelpChatWindow.h"
#include "UI/Help/HelpDialog.h"
#include "UI/Help/HelpTopics.h"
#include "UI/Shell/MainForm.h"
#include "UI/Views/UiLocalization.h"
#include "velLearn/HelpLearning.h"

#include <QCoreApplication>
#include <QFile>

#include <map>
#include <memory>
#include <utility>

namespace Velmora::UI {

namespace {

using namespace velHelp;

// Every chat text: its catalogue keys with their German defaults, one pair per variant.
const std::map<TVelHelpText, std::vector<std::pair<const char*, const char*>>>& HelpProviderTextTable()
{
    // Built once and kept for the life of the program. The order within an entry is the order in
    // which Texts returns the variants: vtThanks gives "thanks", then "thanksAgain". Where a
    // default holds %s, a translation needs the same placeholder, or the name, time or result it
    // stands for has no place in the sentence.
    static const std::map<TVelHelpText, std::vector<std::pair<const char*, const char*>>> table = {
        {vtGreetNight, {{"help.chat.greetNight", "Hallo, Nachteule!"}}},
        {vtGreetMorning, {{"help.chat.greetMorning", "Guten Morgen!"}}},
        {vtGreetDay, {{"help.chat.greetDay", "Guten Tag!"}}},
        {vtGreetEvening, {{"help.chat.greetEvening", "Guten Abend!"}}},
        {vtHowCanIHelp, {{"help.chat.howCanIHelp", "Wie kann ich dir helfen?"}}},
        {vtWhatToDo, {{"help.chat.whatToDo", "Was möchtest du in Velmora erledigen?"}}},
        {vtGreetHi, {{"help.chat.greetHi", "Hi! Frag mich einfach, wie etwas geht."}}},
        {vtGreetIntro, {{"help.chat.greetIntro", "Ich bin die lokale sprigAI von Velmora."}}},
        {vtGreetMoin, {{"help.chat.greetMoin", "Moin! Frag mich einfach, wie etwas geht."}}},
        {vtGreetNice, {{"help.chat.greetNice", "Schön, dass du da bist. Wobei darf ich helfen?"}}},
        {vtGreetExamples, {{"help.chat.examples", "Frag in deinen eigenen Worten – zum Beispiel „Konto einrichten“, „Termin anlegen“ oder „E-Mail beantworten“."}}},
        {vtContextHint, {{"help.chat.contextHint", "Passend zur aktuellen Ansicht:"}}},
        {vtOpenManual, {{"help.chat.openManual", "Ganze Hilfe öffnen"}}},
        {vtNameReply, {{"help.chat.nameReply", "Freut mich, %s! Wie kann ich dir helfen?"}}},
        {vtNameKnown, {{"help.chat.nameKnown", "Du heißt %s – das habe ich mir gemerkt."}}},
        {vtNameUnknown, {{"help.chat.nameUnknown", "Das hast du mir noch nicht verraten. Sag einfach „Ich heiße …“."}}},
        {vtOffline, {{"help.chat.offline", "Ich arbeite lokal und habe keinen Zugriff auf das Internet. Frag mich gern zu Velmora."}}},
        {vtTime, {{"help.chat.time", "Es ist %s Uhr – laut deinem Rechner."}}},
        {vtDate, {{"help.chat.date", "Heute ist der %s."}}},
        {vtDivZero, {{"help.chat.divZero", "Durch null kann ich auch nicht teilen."}}},
        {vtCalc, {{"help.chat.calc", "Das ergibt %s."}}},
        {vtThanks, {{"help.chat.thanks", "Gern geschehen!"}, {"help.chat.thanksAgain", "Immer wieder gern."}}},
        {vtBye, {{"help.chat.bye", "Tschüss! Bis bald."}, {"help.chat.byeAgain", "Mach’s gut! Ich bin beim nächsten Mal wieder da."}}},
        {vtInsulted, {{"help.chat.insulted", "Autsch. Sag mir bitte mit anderen Worten, was du suchst, dann klappt es besser."}}},
        {vtSorry, {{"help.chat.sorry", "Kein Problem!"}}},
        {vtLaugh, {{"help.chat.laugh", "Freut mich, dass du lachst!"}}},
        {vtOkay, {{"help.chat.okay", "Prima! Sag Bescheid, wenn du noch etwas brauchst."}}},
        {vtChapterOpened, {{"help.chat.chapterOpened", "Ich habe dir das ganze Kapitel „%s“ in der Hilfe geöffnet."}}},
        {vtNoMore, {{"help.chat.noMore", "Mehr weiß ich dazu leider nicht – das war schon alles aus meinem Wissen."}}},
        {vtMaybeThis, {{"help.chat.maybeThis", "Dann vielleicht das hier:"}}},
        {vtHelped, {{"help.chat.helped", "Hat geholfen"}}},
        {vtNoMoreSuggestions, {{"help.chat.noMoreSuggestions", "Mehr Vorschläge habe ich dazu nicht. Versuch es bitte mit anderen Wörtern."}}},
        {vtAskAlso, {{"help.chat.askAlso", "Frag mich auch:"}}},
        {vtNotFound, {{"help.chat.notFound", "Dazu finde ich in der lokalen Velmora-Hilfe noch keine sichere Antwort."}, {"help.chat.notFoundAgain", "Das steht noch nicht in meinem Wissen. Versuch es bitte mit anderen Wörtern."}}},
        {vtFollowUpHint, {{"help.chat.followUp", "(bezogen auf deine vorige Frage)"}}},
        {vtNotUnderstood, {{"help.chat.notUnderstood", "Ich verstehe %s noch nicht sicher. Am ehesten passt:"}}},
        {vtUnsure, {{"help.chat.unsure", "Ich bin nicht ganz sicher – meinst du diesen Abschnitt?"}}},
        {vtRunCommand, {{"help.chat.runCommand", "Jetzt ausführen: %s"}}},
        {vtMoreInHelp, {{"help.chat.moreInHelp", "Mehr dazu in der Hilfe"}}},
        {vtWholeChapter, {{"help.chat.wholeChapter", "Ganzes Kapitel"}}},
        {vtRather, {{"help.chat.rather", "Eher:"}}},
        {vtLearned, {{"help.chat.learned", "Danke – das merke ich mir für ähnliche Fragen."}}},
        {vtKnowledgeTitle, {{"help.chat.knowledge", "Wissen"}}},
        {vtSource, {{"help.chat.source", "Quelle:"}}},
        {vtAskButton, {{"help.chat.ask", "Fragen"}}},
        {vtInputPrompt, {{"help.chat.inputPrompt", "Wie mache ich …? z. B. „Konto einrichten“"}}},
    };
    return table;
}

// Returns the bytes as stored, with no text or line-end conversion. A file that cannot be opened
// gives an empty string, which a caller cannot tell from an empty file.
std::string HelpProviderResource(const char* APath)
{
    QFile file(QString::fromLatin1(APath));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    // The length is passed along, so a zero byte in the data would not cut the result short.
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

std::unique_ptr<TVelHelpConversation>& HelpProviderConversationSlot()
{
    static std::unique_ptr<TVelHelpConversation> conversation;
    return conversation;
}

// Starts out as an empty function, which OnOpenUrl takes to mean that the normal browser launcher
// is to be used.
TVelmoraHelpLinkOpener& HelpProviderLinkOpener()
{
    static TVelmoraHelpLinkOpener opener;
    return opener;
}

}

std::string TVelmoraHelpProduct::LanguageTag() { return LocalizationCatalog().CurrentTag(); }

std::string TVelmoraHelpProduct::ProductName() { return "Velmora"; }

std::string TVelmoraHelpProduct::ProductVersion() { return TVelmoraMainForm::ApplicationVersion(); }

// Cuts each built-in topic into sections and joins them into one list in topic order. A topic that
// splits into three parts adds three sections; one that gives no part adds nothing.
std::vector<TVelHelpSection> TVelmoraHelpProduct::Sections()
{
    std::vector<TVelHelpSection> sections;
    for (const TVelmoraHelpTopic& topic : BuiltInHelpTopics()) {
        std::vector<TVelHelpSection> parts = TVelHelpConversation::SplitPage(topic.Id, topic.Title, topic.BodyHtml);
        // The questions belong to the topic as a whole, so they are attached to its first part and
        // not repeated on the others. The check is needed because front() on an empty vector is
        // undefined.
        if (!parts.empty())
            parts.front().Questions = topic.Questions;
        for (TVelHelpSection& part : parts)
            sections.push_back(std::move(part));
    }
    return sections;
}

// The first two letters decide, after trimming and lowering: " de-AT " becomes "de-at" and gets
// the German pack, "EN" gets the English one. For "fr" or a blank tag the result is empty.
std::string TVelmoraHelpProduct::ChatPackBytes(const std::string& ALanguageTag)
{
    std::string tag = QString::fromStdString(Core::TrimCopy(ALanguageTag)).toLower().toStdString();
    if (tag.rfind("de", 0) == 0)
        return GermanChatPackText();
    if (tag.rfind("en", 0) == 0)
        return EnglishChatPackText();
    return {};
}

std::string TVelmoraHelpProduct::TopicTitle(const std::string& ATopicId)
{
    TVelmoraHelpTopic topic;
    // An unknown id gives an empty title, not an error.
    return TryGetHelpTopic(ATopicId, topic) ? topic.Title : std::string();
}

std::vector<TVelHelpCommand> TVelmoraHelpProduct::Commands() { return {}; }

// Looks the texts up anew on every call and stores none, so nothing here has to be refreshed after
// a change of language. An id missing from the table gives an empty list; a new id therefore needs
// an entry there.
std::vector<std::string> TVelmoraHelpProduct::Texts(TVelHelpText AId)
{
    std::vector<std::string> variants;
    auto found = HelpProviderTextTable().find(AId);
    if (found == HelpProviderTextTable().end())
        return variants;
    // The key selects the catalogue text, and the German default goes along as the fallback.
    for (const auto& [key, fallback] : found->second)
        variants.push_back(LocalizedText(key, fallback));
    return variants;
}

velLearn::IvlLearnerRef TVelmoraHelpProduct::Learner() { return velLearn::HelpLearner(); }

std::string GermanChatPackText() { return HelpProviderResource(":/velmoraHelp/de.json"); }

std::string EnglishChatPackText() { return HelpProviderResource(":/velmoraHelp/en.json"); }

// Questions have their 60 pixel margin on the left and answers on the right, which sets the two
// speakers apart like chat bubbles. The class names have to agree with those used in the
// transcript's markup.
std::string HelpChatCss()
{
    return "body{font-family:sans-serif;font-size:10pt;margin:0;padding:4px;color:#1f2328;background:#ffffff}"
           ".chat-q{margin:10px 0 4px 60px;padding:8px 12px;border-radius:10px;background:#dbeafe}"
           ".chat-a{margin:4px 60px 10px 0;padding:8px 12px;border-radius:10px;background:#f3f4f6}"
           ".chat-a p{margin:4px 0}"
           ".chat-meta{margin-top:6px;font-size:9pt}"
           ".chat-hint{color:#57606a;font-size:9pt}"
           ".chat-source{color:#57606a;font-size:8pt}"
           ".chat-more{margin-top:6px;font-size:9pt}"
           "a{color:#0969da;text-decoration:none}";
}

// Replaces the opener for links clicked from now on, also in a conversation that already exists,
// because the callback reads it at each click. Passing an empty function restores the browser
// launcher.
void SetHelpLinkOpener(TVelmoraHelpLinkOpener AOpener) { HelpProviderLinkOpener() = std::move(AOpener); }

// The reference stays valid until FreeHelpConversation. Later calls return the same object, so the
// chat window and other users share one state.
TVelHelpConversation& VelmoraHelpConversation()
{
    auto& slot = HelpProviderConversationSlot();
    if (slot)
        return *slot;
    slot = std::make_unique<TVelHelpConversation>(std::make_shared<TVelmoraHelpProduct>());
    slot->SetLearnSource("hilfe");
    // A topic the chat opens comes up in the help dialog once the link's click has
    // returned, so the modal dialog does not run inside the viewer's event.
    slot->OnOpenTopic = [](const std::string& ATopicId) {
        // The topic id is copied, since the callback's reference may be gone when the queued call
        // runs. HelpChatDialog() is evaluated at that later time as well: if the chat window has
        // been released by then, the dialog gets a null parent and not a stale pointer.
        QMetaObject::invokeMethod(
            qApp, [ATopicId] { ShowHelpDialog(HelpChatDialog(), ATopicId); }, Qt::QueuedConnection);
    };
    slot->OnOpenUrl = [](const std::string& AUrl) {
        // Checked before either route, so a replacement opener is not handed a link that the
        // launcher's own test rejects. Such a link is dropped silently.
        if (!Infrastructure::IsOpenableLink(AUrl))
            return;
        if (HelpProviderLinkOpener())
            HelpProviderLinkOpener()(AUrl);
        else
            Infrastructure::OpenExternalLink(AUrl);
    };
    return *slot;
}

// Looks without creating, unlike VelmoraHelpConversation, which would build the object just to
// answer the question.
bool HelpConversationExists() { return HelpProviderConversationSlot() != nullptr; }

void FreeHelpConversation()
{
    // The conversation goes before the learner, because its product object is what hands the
    // learner out. Calling this with no conversation is harmless for the slot: resetting an empty
    // pointer does nothing.
    HelpProviderConversationSlot().reset();
    velLearn::ReleaseHelpLearner();
}

}
