// The help conversation against the bare answer engine, in the same run, on fixtures of
// built-in size (14 topics split into their sections, and a chat pack with 87 talk
// entries):
//   later Submit   help search with the follow-up check, small talk and the document
//                  check, against the engine's Ask of the same question on an index of
//                  the same sections              goal: at most 3x, and below 20 ms
//   first question help index, talk engine and the three trainings of a fresh
//                  conversation, against two bare engines' Build of the same sections
//                  and of the same talk entries   goal: at most 2x, and below 150 ms
//
//   cmake --preset release && cmake --build build-release --target HelpConversationBench
//   build-release/bin/HelpConversationBench

#include "velHelp/Conversation.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace velHelp;

namespace {

const char* const BenchWords[] = {"Nachricht", "Ordner", "Konto", "Termin", "Kontakt", "Aufgabe", "Notiz", "Filter",
    "Regel", "Signatur", "Anhang", "Vorlage", "Kalender", "Erinnerung", "Kategorie", "Suche", "Ansicht", "Drucken",
    "Export", "Import", "Server", "Zertifikat", "Verschlüsselung", "Synchronisation", "Freigabe", "Abwesenheit",
    "Weiterleitung", "Antwort", "Entwurf", "Papierkorb"};
const size_t BenchWordCount = sizeof(BenchWords) / sizeof(BenchWords[0]);

std::string BenchWord(size_t AIndex)
{
    return BenchWords[AIndex % BenchWordCount];
}

// A help page of about 6 KB: an introduction and seven sections of four paragraphs.
std::string BenchPage(size_t ATopic)
{
    std::string html = "<html><body><h1>Thema " + std::to_string(ATopic) + "</h1><p>Dieses Kapitel beschreibt " +
        BenchWord(ATopic) + " und " + BenchWord(ATopic + 7) + " in Velmora.</p>";
    for (size_t s = 0; s < 7; ++s) {
        const size_t k = ATopic * 7 + s;
        html += "<h2>" + BenchWord(k) + " " + BenchWord(k + 3) + " bearbeiten</h2>";
        for (size_t p = 0; p < 4; ++p)
            html += "<p>So bearbeiten Sie " + BenchWord(k + p) + " mit " + BenchWord(k + p + 11) +
                ": Öffnen Sie die Ansicht, wählen Sie " + BenchWord(k + p + 5) +
                " und bestätigen Sie mit <b>Speichern</b>. Danach erscheint " + BenchWord(k + p + 2) +
                " in der Liste.</p>";
    }
    return html + "</body></html>";
}

std::string BenchPack()
{
    nlohmann::json pack = nlohmann::json::object();
    nlohmann::json talk = nlohmann::json::array();
    const char* const starts[] = {"wie geht es", "was machst du mit", "magst du", "kennst du"};
    for (size_t i = 0; i < 87; ++i) {
        nlohmann::json entry;
        entry["id"] = "t" + std::to_string(i);
        nlohmann::json questions = nlohmann::json::array();
        for (size_t q = 0; q < 4; ++q)
            questions.push_back(std::string(starts[q]) + " " + BenchWord(i + q) + " " + std::to_string(i));
        entry["fragen"] = questions;
        entry["antworten"] = {"Antwort " + std::to_string(i), "Andere Antwort " + std::to_string(i)};
        if (i % 5 == 1)
            entry["nach"] = "t" + std::to_string(i - 1);
        talk.push_back(entry);
    }
    pack["plaudern"] = talk;
    nlohmann::json knowledge = nlohmann::json::array();
    for (size_t i = 0; i < 30; ++i)
        knowledge.push_back({{"titel", BenchWord(i)}, {"antwort", "<p>" + BenchWord(i) + " ist ein Begriff.</p>"},
            {"fragen", {"Was ist " + BenchWord(i) + "?"}}});
    pack["wissen"] = knowledge;
    pack["synonyme"] = {"mail email nachricht post", "termin kalender besprechung"};
    return pack.dump();
}

class BenchProduct : public IVelHelpProduct {
public:
    BenchProduct()
    {
        for (size_t t = 0; t < 14; ++t)
            for (TVelHelpSection& section : TVelHelpConversation::SplitPage("thema" + std::to_string(t),
                     "Thema " + std::to_string(t), BenchPage(t)))
                FSections.push_back(std::move(section));
        FPack = BenchPack();
    }
    std::string LanguageTag() override { return "de"; }
    std::string ProductName() override { return "Velmora"; }
    std::string ProductVersion() override { return "1"; }
    std::vector<TVelHelpSection> Sections() override { return FSections; }
    std::string ChatPackBytes(const std::string& ATag) override { return ATag == "de" ? FPack : std::string(); }
    std::string TopicTitle(const std::string&) override { return {}; }
    std::vector<TVelHelpCommand> Commands() override { return {{"save", "Speichern"}}; }
    std::vector<std::string> Texts(TVelHelpText AId) override { return {HelpTextName(AId) + " %s"}; }
    velLearn::IvlLearnerRef Learner() override { return nullptr; }

    std::vector<TVelHelpSection> FSections;
    std::string FPack;
};

double BenchMs(std::chrono::steady_clock::duration ADuration)
{
    return std::chrono::duration<double, std::milli>(ADuration).count();
}

template <typename F>
double BenchBest(int ARuns, F&& AStep)
{
    double best = 1e300;
    for (int r = 0; r < ARuns; ++r) {
        const auto start = std::chrono::steady_clock::now();
        AStep();
        best = std::min(best, BenchMs(std::chrono::steady_clock::now() - start));
    }
    return best;
}

std::unique_ptr<velLearn::TvlAnswerEngine> BenchHelpEngine(const BenchProduct& AProduct, const TVelHelpChatPack& APack)
{
    auto engine = std::make_unique<velLearn::TvlAnswerEngine>();
    for (const std::string& group : APack.Synonyms)
        engine->AddSynonyms(group);
    for (const TVelHelpSection& section : AProduct.FSections)
        engine->AddDocument(section.Key, section.TopicTitle, section.SectionTitle,
            velLearn::HtmlToIndexText(section.BodyHtml), section.Kind);
    for (size_t n = 0; n < APack.Knowledge.size(); ++n) {
        const std::string key = "wissen#" + std::to_string(n);
        engine->AddDocument(key, "Wissen", APack.Knowledge[n].Title,
            velLearn::HtmlToIndexText(APack.Knowledge[n].Answer), velLearn::TvlAnswerKind::akKnowledge);
        engine->AddQuestions(key, APack.Knowledge[n].Questions);
    }
    engine->Build();
    return engine;
}

std::unique_ptr<velLearn::TvlAnswerEngine> BenchTalkEngine(const TVelHelpChatPack& APack)
{
    auto engine = std::make_unique<velLearn::TvlAnswerEngine>();
    engine->ClearStopwords();
    for (const TVelHelpTalk& entry : APack.Talk) {
        engine->AddDocument(entry.Id, "", "", "", velLearn::TvlAnswerKind::akHowTo);
        std::string joined;
        for (const std::string& question : entry.Questions)
            joined += question + ";";
        engine->AddQuestions(entry.Id, joined);
    }
    engine->Build();
    return engine;
}

}

int main()
{
    auto product = std::make_shared<BenchProduct>();
    const auto pack = TVelHelpChatPack::Parse(product->FPack, "de");
    std::printf("fixture: %zu help sections, %zu talk entries, %zu knowledge entries\n", product->FSections.size(),
        pack->Talk.size(), pack->Knowledge.size());
    const std::vector<TVelHelpFact> facts = {{"due", "Fälligkeit", "15.06.2025"}};
    const std::string question = "Wie kann ich einen Anhang mit der Signatur bearbeiten?";

    // First question of a fresh conversation against two bare builds.
    const double first = BenchBest(5, [&] {
        TVelHelpConversation conversation(product);
        conversation.OnDocumentFacts = [&] { return facts; };
        conversation.Submit(question);
    });
    const double builds = BenchBest(5, [&] {
        auto help = BenchHelpEngine(*product, *pack);
        auto talk = BenchTalkEngine(*pack);
    });

    // A later question against the bare Ask: both well under a millisecond, so the best of
    // many runs on each side.
    TVelHelpConversation conversation(product);
    conversation.OnDocumentFacts = [&] { return facts; };
    conversation.Submit("Wie bearbeite ich einen Termin?");
    const double submit = BenchBest(400, [&] {
        conversation.Submit(question);
    });
    auto engine = BenchHelpEngine(*product, *pack);
    const double ask = BenchBest(400, [&] { engine->Ask(question, 5, nullptr); });

    std::printf("%-16s %10s %10s %8s   %s\n", "step", "ms", "bare ms", "ratio", "goal");
    std::printf("%-16s %10.3f %10.3f %7.1fx   at most 3x and below 20 ms\n", "later Submit", submit, ask, submit / ask);
    std::printf("%-16s %10.2f %10.2f %7.1fx   at most 2x and below 150 ms\n", "first question", first, builds,
        first / builds);
    return 0;
}
