/*
 * Holds a constant table of German and English interface texts and answers lookups in it by key.
 * FindUiOwnText runs a binary search whose order comes from UiOwnTextKeyLess, so a row put in the
 * wrong place can make its own key, or others, impossible to find. UiOwnTextRows hands out the
 * same array whole for callers that walk it. The table is built at compile time and never changes,
 * so no call has to come before another, and the pointers handed out stay valid for the whole run
 * of the program.
 */
#include "UI/Views/UiOwnTexts.h"

#include <algorithm>
#include <iterator>

namespace Velmora::UI {

namespace {

// Sorted by key. The German text is the call site's fallback character for character; the
// English one carries the same placeholders in the same order.
constexpr TUiOwnTextRow UiOwnTextTable[] = {
    { "compose.quote.from", "Von:", "From:" },
    { "compose.quote.sent", "Gesendet:", "Sent:" },
    { "compose.quote.shortened", "[Die vollständige Originalnachricht bleibt in der Antwort enthalten.]",
        "[The complete original message remains in the reply.]" },
    { "compose.quote.subject", "Betreff:", "Subject:" },
    { "compose.quote.to", "An:", "To:" },
    { "help.chat.ask", "Fragen", "Ask" },
    { "help.chat.askAlso", "Frag mich auch:", "You can also ask me:" },
    { "help.chat.bye", "Tschüss! Bis bald.", "Bye! See you soon." },
    { "help.chat.byeAgain", "Mach’s gut! Ich bin beim nächsten Mal wieder da.", "Take care! I will be here next time." },
    { "help.chat.calc", "Das ergibt %s.", "That makes %s." },
    { "help.chat.caption", "Velmora fragen", "Ask Velmora" },
    { "help.chat.chapterOpened", "Ich habe dir das ganze Kapitel „%s“ in der Hilfe geöffnet.",
        "I have opened the whole chapter “%s” in the help for you." },
    { "help.chat.contextHint", "Passend zur aktuellen Ansicht:", "For the current view:" },
    { "help.chat.date", "Heute ist der %s.", "Today is %s." },
    { "help.chat.divZero", "Durch null kann ich auch nicht teilen.", "I cannot divide by zero either." },
    { "help.chat.examples", "Frag in deinen eigenen Worten – zum Beispiel „Konto einrichten“, „Termin anlegen“ oder „E-Mail beantworten“.",
        "Ask in your own words – for example “set up an account”, “create an appointment” or “reply to an email”." },
    { "help.chat.followUp", "(bezogen auf deine vorige Frage)", "(about your previous question)" },
    { "help.chat.greetDay", "Guten Tag!", "Hello!" },
    { "help.chat.greetEvening", "Guten Abend!", "Good evening!" },
    { "help.chat.greetHi", "Hi! Frag mich einfach, wie etwas geht.", "Hi! Just ask me how something works." },
    { "help.chat.greetIntro", "Ich bin die lokale sprigAI von Velmora.", "I am sprigAI, Velmora's local assistant." },
    { "help.chat.greetMoin", "Moin! Frag mich einfach, wie etwas geht.", "Hey there! Just ask me how something works." },
    { "help.chat.greetMorning", "Guten Morgen!", "Good morning!" },
    { "help.chat.greetNice", "Schön, dass du da bist. Wobei darf ich helfen?", "Nice to see you. What can I help you with?" },
    { "help.chat.greetNight", "Hallo, Nachteule!", "Hello, night owl!" },
    { "help.chat.helped", "Hat geholfen", "That helped" },
    { "help.chat.howCanIHelp", "Wie kann ich dir helfen?", "How can I help you?" },
    { "help.chat.inputPrompt", "Wie mache ich …? z. B. „Konto einrichten“", "How do I …? e.g. “set up an account”" },
    { "help.chat.insulted", "Autsch. Sag mir bitte mit anderen Worten, was du suchst, dann klappt es besser.",
        "Ouch. Please tell me in other words what you are looking for, then it will work better." },
    { "help.chat.knowledge", "Wissen", "Knowledge" },
    { "help.chat.laugh", "Freut mich, dass du lachst!", "Glad to make you laugh!" },
    { "help.chat.learned", "Danke – das merke ich mir für ähnliche Fragen.", "Thank you – I will remember that for similar questions." },
    { "help.chat.maybeThis", "Dann vielleicht das hier:", "Then maybe this:" },
    { "help.chat.moreInHelp", "Mehr dazu in der Hilfe", "More about this in the help" },
    { "help.chat.nameKnown", "Du heißt %s – das habe ich mir gemerkt.", "Your name is %s – I remembered that." },
    { "help.chat.nameReply", "Freut mich, %s! Wie kann ich dir helfen?", "Nice to meet you, %s! How can I help you?" },
    { "help.chat.nameUnknown", "Das hast du mir noch nicht verraten. Sag einfach „Ich heiße …“.",
        "You have not told me yet. Just say “My name is …”." },
    { "help.chat.noMore", "Mehr weiß ich dazu leider nicht – das war schon alles aus meinem Wissen.",
        "Sorry, that is all I know about it – there is nothing more in my knowledge." },
    { "help.chat.noMoreSuggestions", "Mehr Vorschläge habe ich dazu nicht. Versuch es bitte mit anderen Wörtern.",
        "I have no more suggestions for this. Please try other words." },
    { "help.chat.notFound", "Dazu finde ich in der lokalen Velmora-Hilfe noch keine sichere Antwort.",
        "I cannot find a reliable answer to that in Velmora's local help yet." },
    { "help.chat.notFoundAgain", "Das steht noch nicht in meinem Wissen. Versuch es bitte mit anderen Wörtern.",
        "That is not in my knowledge yet. Please try other words." },
    { "help.chat.notUnderstood", "Ich verstehe %s noch nicht sicher. Am ehesten passt:", "I do not quite understand %s yet. The closest match is:" },
    { "help.chat.offline", "Ich arbeite lokal und habe keinen Zugriff auf das Internet. Frag mich gern zu Velmora.",
        "I work locally and have no access to the internet. Feel free to ask me about Velmora." },
    { "help.chat.okay", "Prima! Sag Bescheid, wenn du noch etwas brauchst.", "Great! Let me know if you need anything else." },
    { "help.chat.rather", "Eher:", "Rather:" },
    { "help.chat.runCommand", "Jetzt ausführen: %s", "Run now: %s" },
    { "help.chat.sorry", "Kein Problem!", "No problem!" },
    { "help.chat.source", "Quelle:", "Source:" },
    { "help.chat.thanks", "Gern geschehen!", "You're welcome!" },
    { "help.chat.thanksAgain", "Immer wieder gern.", "Any time." },
    { "help.chat.time", "Es ist %s Uhr – laut deinem Rechner.", "It is %s – according to your computer." },
    { "help.chat.unsure", "Ich bin nicht ganz sicher – meinst du diesen Abschnitt?", "I am not quite sure – do you mean this section?" },
    { "help.chat.whatToDo", "Was möchtest du in Velmora erledigen?", "What would you like to do in Velmora?" },
    { "help.chat.wholeChapter", "Ganzes Kapitel", "Whole chapter" },
    { "mail.compose.discard", "Verwerfen", "Discard" },
    { "mail.compose.saveDraft", "Als Entwurf speichern", "Save as draft" },
    { "mailFrame.dock.folders", "Ordner", "Folders" },
    { "mailFrame.dock.messages", "Nachrichten", "Messages" },
    { "mailFrame.dock.preview", "Vorschau", "Preview" },
    { "main.status.mailCounts", "%d Elemente · %d ungelesen", "%d items · %d unread" },
    { "oauth.connected", "OAuth-Anmeldung erfolgreich gespeichert.", "OAuth sign-in saved successfully." },
    { "status.counts.empty", "0 Elemente · 0 ungelesen", "0 items · 0 unread" },
    { "sync.error.description",
        "Bei der Synchronisierung wurden %d Fehler festgestellt.\r\nBereich: %s\r\n\r\nTechnische Meldung:\r\n%s\r\n\r\n"
        "Bitte ergänzen Sie bei Bedarf kurz, was unmittelbar davor passiert ist.",
        "%d errors were found during synchronization.\r\nScope: %s\r\n\r\nTechnical message:\r\n%s\r\n\r\n"
        "If needed, please add briefly what happened just before." },
    { "sync.error.noDetails", "Der Anbieter hat keine weitere technische Meldung geliefert.", "The provider gave no further technical message." },
    { "sync.error.reportTitle", "Synchronisationsfehler in Velmora", "Synchronization error in Velmora" },
    { "sync.error.scopeMail", "E-Mail-Synchronisierung", "Email synchronization" },
    { "sync.error.scopePim", "E-Mail sowie Kalender, Kontakte, Aufgaben und Notizen", "Email and calendar, contacts, tasks and notes" },
};

// Orders a row against a bare key, the argument order std::lower_bound uses: element first,
// searched value second. Wrapping the key in a string_view makes this a comparison of characters;
// two plain char pointers would compare addresses. The order is by character code and
// case-sensitive, and it is the one the table must follow: "mail.compose.saveDraft" stands before
// "mailFrame.dock.folders" because '.' (46) is less than 'F' (70), and "help.chat.ask" before
// "help.chat.askAlso" because a prefix sorts first.
bool UiOwnTextKeyLess(const TUiOwnTextRow& ARow, std::string_view AKey) { return std::string_view(ARow.Key) < AKey; }

}

// Matches the whole key exactly, with no folding of case and no prefix match. AKey may be a slice
// of a longer string, since its length is used and no terminating zero is needed. The result
// points into the static table, so the caller must not free it and may keep it. An empty key gives
// null, because no row has one.
const TUiOwnTextRow* FindUiOwnText(std::string_view AKey)
{
    // One past the last row: the search returns this when every key in the table is less than
    // AKey, so it is a marker to compare with and must not be read.
    const auto* end = std::end(UiOwnTextTable);
    // Finds the first row whose key is not less than AKey by halving the range, which takes about
    // seven comparisons for a table of this size. That row is only the place where AKey would
    // stand, not proof that it is there: "help.chat.foo" lands on the row "help.chat.greetDay",
    // the next greater key.
    const auto* found = std::lower_bound(std::begin(UiOwnTextTable), end, AKey, UiOwnTextKeyLess);
    // The test against end must come first, since a key past the last row, such as "zoom", would
    // otherwise read beyond the array. The comparison for equality then turns a mere neighbour
    // into null: for "help.chat.foo" the found key "help.chat.greetDay" differs, so the caller
    // gets no text instead of a wrong one.
    return found != end && std::string_view(found->Key) == AKey ? found : nullptr;
}

// Gives the array itself, not a copy, so the rows are read-only and belong to this table. The
// array has no closing null row; a caller must stop at ACount.
const TUiOwnTextRow* UiOwnTextRows(int& ACount)
{
    // Whatever ACount held before is overwritten. The number comes from the array's type, so a row
    // added or removed changes it without further edits; the cast turns the unsigned size into the
    // int of the interface.
    ACount = static_cast<int>(std::size(UiOwnTextTable));
    // The array decays to a pointer to its first row, which is why the length has to travel
    // separately in ACount.
    return UiOwnTextTable;
}

}
