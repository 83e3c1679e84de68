// Questions about the document the host has open: a small model tells questions about the
// document's facts from help questions, and the answer is built from the host's facts.

#include "velHelp/Conversation.h"

#include "velHelp/HelpPattern.h"

namespace velHelp {

namespace {

// The position of a key is its class number in the document model, and entry n of
// DocBuiltInQuestions holds the sample questions of key n. "due" is number 2, so the questions
// about the payment deadline must stay at index 2. A new key needs its questions at the same
// index, and the loops and sizes that use 15 and 16 have to grow with it.
const char* const DocFactKeys[15] = {"number", "date", "due", "gross", "payable", "net", "tax", "seller", "buyer",
    "iban", "discount", "lines", "currency", "summary", "warning"};

// Entries 0 to 14 follow DocFactKeys. Entry 15 holds counterexamples, questions that share the
// vocabulary but ask the program's help: "gibt es skonto" trains class 10 (discount), "was ist
// skonto" trains class 15. Each entry is split at semicolons, so a question must not contain one.
const char* const DocBuiltInQuestions[16] = {
    "rechnungsnummer;welche rechnungsnummer hat die rechnung;wie lautet die nummer der rechnung;belegnummer;welche "
    "nummer hat der beleg;invoice number;what is the invoice number;which number does it have",
    "rechnungsdatum;von wann ist die rechnung;wann wurde die rechnung ausgestellt;welches datum hat die "
    "rechnung;invoice date;when was the invoice issued;what date is the invoice",
    "wann ist die rechnung fällig;bis wann muss ich zahlen;bis wann muss ich die rechnung bezahlen;fälligkeit;wann "
    "ist die fällig;zahlungsziel der rechnung;wie lange habe ich zeit zum zahlen;when is it due;due date;when do i "
    "have to pay;payment deadline",
    "wie hoch ist der rechnungsbetrag;was kostet das insgesamt;gesamtbetrag der rechnung;bruttobetrag;wie viel kostet "
    "die rechnung;rechnungssumme;total amount;how much is the invoice;what is the total",
    "wie viel muss ich überweisen;zahlbetrag;was muss ich zahlen;welcher betrag ist zu zahlen;amount due;how much do "
    "i have to pay;how much should i transfer",
    "nettobetrag;wie hoch ist der nettobetrag;betrag ohne steuer;was kostet es netto;net amount;amount without "
    "tax;net total",
    "wie viel steuer ist da drin;mehrwertsteuer der rechnung;wie hoch ist die umsatzsteuer;steuerbetrag;wie viel "
    "mwst;vat amount;how much tax;how much vat is included",
    "von wem ist die rechnung;wer ist der lieferant;wer hat die rechnung geschickt;von welcher firma kommt die "
    "rechnung;wer will das geld;who sent the invoice;who is the supplier;which company is it from",
    "an wen ist die rechnung;wer ist der rechnungsempfänger;an wen ist die rechnung adressiert;für wen ist die "
    "rechnung;who is the invoice addressed to;who is the buyer",
    "auf welches konto soll ich zahlen;wohin soll ich überweisen;bankverbindung des lieferanten;welche iban hat der "
    "lieferant;which account should i pay to;bank details of the supplier;which iban",
    "gibt es skonto;kann ich skonto abziehen;wie viel spare ich mit skonto;bis wann gilt das skonto;is there a "
    "discount;early payment discount;how much can i save",
    "wie viele positionen hat die rechnung;was wurde berechnet;welche artikel sind auf der rechnung;was steht auf der "
    "rechnung an leistungen;how many line items;what was billed;which items are on the invoice",
    "in welcher währung ist die rechnung;welche währung;which currency;what currency is the invoice",
    "fasse die rechnung zusammen;was steht in der rechnung;zusammenfassung der rechnung;worum geht es in dieser "
    "rechnung;erzähl mir was über diese rechnung;summarize the invoice;what is in this invoice;give me a summary of "
    "the document",
    "ist mit der rechnung alles in ordnung;stimmt die rechnung;gibt es probleme mit der rechnung;ist die rechnung "
    "korrekt;muss ich bei der rechnung auf etwas achten;is the invoice ok;anything wrong with this invoice;is "
    "everything correct",
    "wie erfasse ich eine rechnung;wie trage ich die iban ein;wie erstelle ich eine e-rechnung;was ist skonto;was ist "
    "eine iban;was bedeutet fälligkeit;wie exportiere ich die rechnung;wie ändere ich den rechnungsbetrag;wo finde "
    "ich die rechnungsnummer im programm;how do i create an invoice;what is a discount;what is an iban;how do i "
    "export an invoice"};

// Order of the lines in a summary, whatever order the host delivers its facts in. Net amount, tax
// and buyer are left out here and are only told when asked for directly; warnings follow in a
// block of their own.
const char* const DocSummaryOrder[] = {
    "seller", "number", "date", "gross", "payable", "due", "discount", "iban", "lines", "currency"};

// Empty pieces are dropped, so "a;;b;" gives "a" and "b", and an empty text gives no question at
// all. Blanks around a piece are kept.
std::vector<std::string> DocSplit(const std::string& AText)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= AText.size()) {
        const size_t end = AText.find(';', start);
        const size_t stop = end == std::string::npos ? AText.size() : end;
        if (stop > start)
            out.push_back(AText.substr(start, stop - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return out;
}

// Knows nothing but "%s". Surplus placeholders vanish, other percent signs are copied, and
// inserted arguments are not scanned again, so a fact value that itself contains "%s" appears
// unchanged.
std::string DocFormat(const std::string& APattern, const std::vector<std::string>& AArgs)
{
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < APattern.size(); ++i) {
        if (APattern[i] == '%' && i + 1 < APattern.size() && APattern[i + 1] == 's') {
            if (next < AArgs.size())
                out += AArgs[next];
            ++next;
            ++i;
        } else {
            out += APattern[i];
        }
    }
    return out;
}

}

// The product's own text wins; the built-in wording steps in only when that is empty and the id
// lies between vtDocFact and vtDocWarnings. The range check relies on the order of the
// enumeration, so the document texts have to stay together there.
std::string TVelHelpConversation::DocText(TVelHelpText AId)
{
    std::string text = Text(AId);
    if (!text.empty() || AId < vtDocFact || AId > vtDocWarnings)
        return text;
    const std::string tag = LanguageTagOf();
    // German also serves when there is no product or no language tag; every other language falls
    // back to English.
    const bool german = !FProduct || tag == "de" || tag.empty();
    switch (AId) {
    case vtDocFact:
        return "%s: %s";
    case vtDocMissing:
        return german ? "%s steht in diesem Dokument nicht \u2013 oder ich habe es nicht erkannt."
                      : "I can't find %s in this document.";
    case vtDocSummary:
        return german ? "Das Wichtigste aus dem Dokument:" : "The key facts of this document:";
    case vtDocAllOk:
        return german ? "Mir ist nichts Auffälliges aufgefallen." : "I noticed nothing unusual.";
    default:
        return german ? "Darauf solltest du achten:" : "Please note:";
    }
}

// Trains the classifier that DocumentAnswer asks, once per language. Its examples are the built-in
// questions, the pack's document questions and, as the opposing class 15, everything the pack
// knows as help, knowledge or small talk.
void TVelHelpConversation::EnsureDocModel()
{
    // Must come first: the features below are taken from the talk engine, and when the language
    // has changed this call also discards the old document model through FreeTalk.
    EnsureTalk();
    const std::string tag = LanguageTagOf();
    if (FDocModel && FDocLang == tag)
        return;
    FDocModel.reset();
    FDocLang = tag;
    FDocKeys.assign(std::begin(DocFactKeys), std::end(DocFactKeys));
    const velLearn::TvlAnswerEngine& talk = *FTalk;
    std::vector<std::vector<velLearn::TvlFeature>> examples;
    std::vector<int32_t> targets;
    // One semicolon list becomes several examples of the same class; examples and targets grow in
    // step, so equal positions belong together.
    auto add = [&](const std::string& AQuestions, int32_t AClass) {
        for (const std::string& question : DocSplit(AQuestions)) {
            examples.push_back(talk.Features(question));
            targets.push_back(AClass);
        }
    };
    for (int32_t c = 0; c < 15; ++c)
        add(DocBuiltInQuestions[c], c);
    const TVelHelpChatPack& pack = Pack();
    for (const auto& [key, questions] : pack.DocQuestions) {
        // A pack key that is not among the fifteen keeps -1 and its questions are ignored, so a
        // pack can add wordings for a fact but no new kind of fact.
        int32_t cls = -1;
        for (int32_t c = 0; c < 15; ++c)
            if (FDocKeys[c] == key)
                cls = c;
        if (cls >= 0)
            add(questions, cls);
    }
    add(DocBuiltInQuestions[15], 15);
    for (const auto& [key, questions] : pack.Questions)
        add(questions, 15);
    for (const TVelHelpKnowledge& entry : pack.Knowledge)
        add(entry.Questions, 15);
    // Small talk counts as "not about the document" too; otherwise the model would have to press a
    // greeting into one of the fifteen facts.
    for (const TVelHelpTalk& entry : pack.Talk)
        for (const std::string& question : entry.Questions)
            add(question, 15);
    // Sixteen classes: the fifteen facts and class 15 for the rest. Each example weighs 1.0, so a
    // pack's question counts as much as a built-in one.
    FDocModel = std::make_unique<velLearn::TvlAnswerModel>(16);
    FDocModel->Train(examples, targets, std::vector<double>(examples.size(), 1.0), 12, 0.2, 13);
}

// Returns true only with a finished answer in AHtml. The cheap exclusions come first, then the
// model chooses a fact, and the HTML is built from the host's facts alone. False leaves the
// question to the other kinds of answer.
bool TVelHelpConversation::DocumentAnswer(const std::string& AQuestion, std::string& AHtml, std::string& AKey)
{
    AHtml.clear();
    AKey.clear();
    if (!OnDocumentFacts || AQuestion.find_first_not_of(" \t\r\n") == std::string::npos)
        return false;
    // Fetched anew for each question, so the answer reflects the document as it is now. Without
    // facts the function ends before the model is trained.
    const std::vector<TVelHelpFact> facts = OnDocumentFacts();
    if (facts.empty())
        return false;
    EnsureDocModel();
    if (!FDocModel)
        return false;
    const std::string p = PaddedNormal(AQuestion);
    const TVelHelpChatPack& pack = Pack();
    // The patterns here bring their own blanks around words, so " die " does not match inside a
    // longer word. A question for the meaning of a term belongs to the help, even while a document
    // is open.
    if (!pack.DefinePattern.empty() && HelpPatternMatches(pack.DefinePattern, p))
        return false;
    // How-to questions go to the help as well. At most one word may stand between "wie" and "ich":
    // "wie exportiere ich" is caught, while "wie viel muss ich" passes on to the model. "wann" is
    // deliberately absent from the list, because "bis wann muss ich zahlen" asks for a fact.
    if (HelpPatternMatches(" (wie|wo|womit) (\\w+ )?(ich|man|wir) |^ (how|where) (do|can|should) (i|we) ", p) ||
        PackIntent("anleitung", p))
        return false;
    // A word that can point at the document, even a plain article, lowers the probability required
    // below.
    const bool reference = HelpPatternMatches(" (rechnung|beleg|dokument|gutschrift|die|der|das|hier|diese|dieser|"
                                              "dieses|invoice|document|bill|this|it) ",
                               p) ||
        PackIntent("beleg", p);
    // The features must come from the talk engine, the same one that produced the training
    // examples. TalkQuery keeps the question it has read, so the small talk can use it again.
    const std::vector<double> probabilities = FDocModel->Predict(TalkQuery(AQuestion).Features());
    if (probabilities.size() < 16)
        return false;
    // Class 15 is left out of the search and compared separately; on a tie the lower class number
    // stays.
    int32_t best = 0;
    for (int32_t c = 1; c < 15; ++c)
        if (probabilities[c] > probabilities[best])
            best = c;
    const double probability = probabilities[best];
    // With a reference 0.45 is enough, without one 0.65 is needed. A best fact at 0.5 against 0.3
    // for class 15 is accepted for "die rechnung" but refused without such a word. A tie with
    // class 15 is refused too.
    if (probability < (reference ? 0.45 : 0.65) || !(probability > probabilities[15]))
        return false;
    AKey = FDocKeys[best];

    // Lists the warnings, or says that nothing was noticed when there are none. Shared by the
    // summary and by the direct question about problems. The values come from the host and are
    // escaped before they enter the HTML.
    auto warningBlock = [&]() {
        std::string html;
        bool any = false;
        for (const TVelHelpFact& fact : facts)
            if (fact.Key == "warning") {
                if (!any)
                    html += "<p>" + HelpEscapeHtml(DocText(vtDocWarnings)) + "</p><ul>";
                any = true;
                html += "<li>" + HelpEscapeHtml(fact.Value) + "</li>";
            }
        if (any)
            html += "</ul>";
        else
            html += "<p>" + HelpEscapeHtml(DocText(vtDocAllOk)) + "</p>";
        return html;
    };

    std::string html;
    if (AKey == "summary") {
        html = "<p>" + HelpEscapeHtml(DocText(vtDocSummary)) + "</p><ul>";
        // The outer loop fixes the order, the inner one takes every fact with that key, so two
        // IBANs give two lines. Empty values are left out silently here, unlike in the answer to a
        // single fact.
        for (const char* key : DocSummaryOrder)
            for (const TVelHelpFact& fact : facts)
                if (fact.Key == key && !fact.Value.empty())
                    html += "<li>" + HelpEscapeHtml(DocFormat(DocText(vtDocFact), {fact.Name, fact.Value})) + "</li>";
        html += "</ul>" + warningBlock();
    } else if (AKey == "warning") {
        // The warnings come first; the "ok" facts, checks that the host reports as passed, follow
        // in a separate list.
        html = warningBlock();
        bool any = false;
        for (const TVelHelpFact& fact : facts)
            if (fact.Key == "ok") {
                if (!any)
                    html += "<ul>";
                any = true;
                html += "<li>" + HelpEscapeHtml(fact.Value) + "</li>";
            }
        if (any)
            html += "</ul>";
    } else {
        // Each fact with the key gets its own paragraph. A fact with an empty value is answered
        // with the "not found" sentence, which names the fact.
        for (const TVelHelpFact& fact : facts) {
            if (fact.Key != AKey)
                continue;
            if (!fact.Value.empty())
                html += "<p>" + HelpEscapeHtml(DocFormat(DocText(vtDocFact), {fact.Name, fact.Value})) + "</p>";
            else
                html += "<p>" + HelpEscapeHtml(DocFormat(DocText(vtDocMissing), {fact.Name})) + "</p>";
        }
        // The host sent no fact with this key at all, not even an empty one, so the question
        // counts as unanswered.
        if (html.empty())
            return false;
    }
    AHtml = html;
    return true;
}

}
