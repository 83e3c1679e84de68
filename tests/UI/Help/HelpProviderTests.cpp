/*
 * Checks what the help provider hands to the chat: the language packs, the text variants, the one
 * shared conversation and the filter in front of the link opener. The conversation is created on
 * first use and lives until it is freed, so the tests that touch it free it again. The pack tests
 * write the embedded JSON to a temporary file and question it with the jq program, which must
 * therefore be installed where the tests run.
 */
#include "UI/Help/HelpProvider.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Velmora;

namespace {

TEST(HelpProvider, ChatPackBytesFollowTheLanguagePrefix)
{
    UI::TVelmoraHelpProduct product;
    const std::string german = UI::GermanChatPackText();
    const std::string english = UI::EnglishChatPackText();
    // These three guards give the table below its meaning: with empty or identical packs the
    // comparisons could succeed without telling the languages apart.
    ASSERT_FALSE(german.empty());
    ASSERT_FALSE(english.empty());
    ASSERT_NE(german, english);
    // The tag is trimmed, compared without regard to case and judged by its language part: " de "
    // and "de-AT" both give the German pack.
    const struct {
        const char* Tag;
        const std::string* Expected;
    } cases[] = {{"de-AT", &german}, {"DE", &german}, {" de ", &german}, {"en-GB", &english}, {"EN", &english}};
    for (const auto& c : cases)
        EXPECT_EQ(product.ChatPackBytes(c.Tag), *c.Expected) << c.Tag;
    // An unknown, blank or too short tag gives an empty string. The provider does not fall back to
    // another pack here.
    for (const char* tag : {"fr", "", "  ", "d"})
        EXPECT_EQ(product.ChatPackBytes(tag), "") << tag;
}

TEST(HelpProvider, TextsGiveTheirVariantsInOrder)
{
    UI::TVelmoraHelpProduct product;
    EXPECT_EQ(product.Texts(velHelp::vtThanks), (std::vector<std::string>{"Gern geschehen!", "Immer wieder gern."}));
    EXPECT_EQ(product.Texts(velHelp::vtLearned),
        (std::vector<std::string>{"Danke – das merke ich mir für ähnliche Fragen."}));
    EXPECT_EQ(product.Texts(velHelp::vtGreetExamples).at(0),
        "Frag in deinen eigenen Worten – zum Beispiel „Konto einrichten“, „Termin anlegen“ oder „E-Mail beantworten“.");
    // For this text only the number of variants is fixed, not their wording.
    EXPECT_EQ(product.Texts(velHelp::vtNotFound).size(), 2u);
    // The five document texts are left empty by this product, so code that picks a variant from
    // them must be ready for an empty list.
    for (auto id : {velHelp::vtDocFact, velHelp::vtDocMissing, velHelp::vtDocSummary, velHelp::vtDocAllOk,
             velHelp::vtDocWarnings})
        EXPECT_TRUE(product.Texts(id).empty()) << velHelp::HelpTextName(id);
    // Every other text has at least one variant.
    for (int32_t id = velHelp::vtGreetNight; id < velHelp::vtDocFact; ++id)
        EXPECT_FALSE(product.Texts(static_cast<velHelp::TVelHelpText>(id)).empty())
            << velHelp::HelpTextName(static_cast<velHelp::TVelHelpText>(id));
    EXPECT_EQ(product.ProductName(), "Velmora");
    EXPECT_TRUE(product.Commands().empty());
}

TEST(HelpProvider, SharedConversationLivesUntilFreed)
{
    // Another test in the same process may have left a conversation behind. Freeing is allowed
    // whether or not one exists, as the second call at the end shows too.
    UI::FreeHelpConversation();
    EXPECT_FALSE(UI::HelpConversationExists());
    velHelp::TVelHelpConversation& first = UI::VelmoraHelpConversation();
    // Comparing addresses shows that the second call returns the existing object and does not
    // create another.
    EXPECT_EQ(&UI::VelmoraHelpConversation(), &first);
    EXPECT_EQ(first.LearnSource(), "hilfe");
    UI::FreeHelpConversation();
    EXPECT_FALSE(UI::HelpConversationExists());
    // Asking for the conversation creates it again, this time without turns: no greeting is added
    // by creation alone.
    EXPECT_TRUE(UI::VelmoraHelpConversation().Turns().empty());
    UI::FreeHelpConversation();
}

TEST(HelpProvider, OnlyOpenableLinksReachTheOpener)
{
    std::vector<std::string> opened;
    // The opener holds a reference to the local list, so it has to be taken out again before the
    // test returns.
    UI::SetHelpLinkOpener([&](const std::string& AUrl) { opened.push_back(AUrl); });
    auto& conversation = UI::VelmoraHelpConversation();
    for (const char* url : {"https://velmora.example/hilfe", "mailto:a@b.example", "file:///etc/passwd",
             "javascript:alert(1)", "http://", "https://a.example/\nx"})
        conversation.OnOpenUrl(url);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://velmora.example/hilfe", "mailto:a@b.example"}));
    UI::SetHelpLinkOpener(nullptr);
    UI::FreeHelpConversation();
}

// jq over a pack file; the filter's output, trimmed of the last line feed.
std::string HelpPackJq(const std::string& APack, const std::string& AFilter)
{
    // mkstemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/velhelp-pack-XXXXXX";
    int fd = ::mkstemp(pattern);
    EXPECT_GE(fd, 0);
    ::close(fd);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before jq reads it.
    std::ofstream(pattern, std::ios::binary) << APack;
    // The shell sees the filter between single quotes. Filters may contain double quotes and
    // dollar signs freely, but not a single quote.
    const std::string command = "jq -r '" + AFilter + "' " + pattern;
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t count;
        // Output longer than the buffer is collected over several reads, and count keeps a short
        // last read from adding stale bytes.
        while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, count);
        // A filter that jq rejects, or a missing jq, ends with a nonzero status and is reported
        // here with the filter text.
        EXPECT_EQ(::pclose(pipe), 0) << AFilter;
    }
    std::filesystem::remove(pattern);
    while (!output.empty() && output.back() == '\n')
        output.pop_back();
    return output;
}

TEST(HelpProvider, PacksHaveTheirFormatAndConsistentLinks)
{
    // Each comma-separated test yields one boolean, and the closing "all" folds the list into a
    // single "true". The has() group is compared with false, so a pack with one of those five keys
    // fails.
    const char* shape =
        "[.format == \"velHelp/chat-pack/1\", (.synonyme|length) == 6, (.fachbegriffe|length) == 3,"
        " (.fachbegriffe|all(length == 2)), (.stoppwoerter|type) == \"string\", (.grundwortschatz|type) == \"string\","
        " (has(\"wissen\") or has(\"fragen\") or has(\"wissensfragen\") or has(\"smalltalk\") or has(\"belegfragen\"))"
        " == false] | all";
    // Every "nach" and every "weiter" names an entry of the same pack, and ids are unique.
    const char* links = "[.plaudern[].id] as $ids | ($ids|length) == ($ids|unique|length) and"
                        " ([.plaudern[] | (.nach // empty), (.weiter // [])[]] | all(. as $x | $ids | index($x) != null))";
    for (const std::string& pack : {UI::GermanChatPackText(), UI::EnglishChatPackText()}) {
        EXPECT_EQ(HelpPackJq(pack, shape), "true");
        EXPECT_EQ(HelpPackJq(pack, links), "true");
    }
    const std::string german = UI::GermanChatPackText();
    EXPECT_EQ(HelpPackJq(german, ".synonyme[0:3] | join(\"|\")"),
        "mail email nachricht post|termin kalender besprechung|kontakt adresse person");
    EXPECT_EQ(HelpPackJq(german, ".fachbegriffe | map(join(\"=\")) | join(\"|\")"),
        "office\\s*365=microsoft365|microsoft\\s*365=microsoft365|e[ -]?mail=email");
    EXPECT_EQ(HelpPackJq(german, ".stoppwoerter"),
        "ich du sie wir der die das ein eine und oder mit von für zu im in auf ist sind kann können bitte");
    EXPECT_EQ(HelpPackJq(german, ".grundwortschatz"),
        "heute morgen abend gut schlecht nett frage antwort programm computer lokal internet wissen machen helfen");
    EXPECT_EQ(HelpPackJq(german, ".plaudern[] | select(.id == \"wer\") | .fragen | join(\"|\")"),
        "Wer bist du?|Was bist du?|Wie heißt du?|Stell dich vor");
    EXPECT_EQ(HelpPackJq(german, ".plaudern[] | select(.id == \"version\") | .antworten[0]"),
        "Ich bin in {product} {version} eingebaut.");
    // The full list is compared, so adding, removing or moving an entry in the pack means changing
    // this string as well.
    EXPECT_EQ(HelpPackJq(german, "[.plaudern[].id] | join(\" \")"),
        "wer aufbau offline datenschutz lernen kann grenzen version name-sprig echte-ki andere-ki unterschied sprachen "
        "programmierung tervane alter mensch gefuehle hobbys musik geschichte wetter schlafen zukunft kompliment lob freude "
        "frage-zurueck rat schoepfer guru geschlecht traeume weltherrschaft lieblings nicht-moegen gedicht wusstest humor "
        "philosophie turing freunde essen urlaub liebe beste langweilig stress entschuldigung-ki zaubern ki-erklaeren mathe "
        "bild-sehen witz witz-noch wiegehts mir-gut mir-schlecht wiegehts-zurueck ja nein entwickler beweis neuronales-netz "
        "training erkennung-wie verstehen unsicher erfinden fehler neue-erkennung lernen-schnell updates-wissen vergessen "
        "programmiersprache schnell unterschied-gross wiegut dumm geheimnis teilen zeit-ki freude-nutzer rechnung aufgaben "
        "witz-noch2 test");
    // The part before "<" is an entry's id and the part after it is the id in its "nach":
    // witz-noch2 names witz-noch, which in turn names witz.
    EXPECT_EQ(HelpPackJq(german, "[.plaudern[] | select(.nach) | .id + \"<\" + .nach] | join(\" \")"),
        "witz-noch<witz mir-gut<wiegehts mir-schlecht<wiegehts witz-noch2<witz-noch");
    const std::string english = UI::EnglishChatPackText();
    EXPECT_EQ(HelpPackJq(english, "[.plaudern[].id] | join(\" \")"),
        "who how offline learn can limits version joke joke-more howareyou iamgood test");
    // This entry lists itself in "weiter", which the link check above accepts because the id
    // exists in the pack.
    EXPECT_EQ(HelpPackJq(english, ".plaudern[] | select(.id == \"joke-more\") | [.nach, (.weiter|join(\",\"))] | join(\"|\")"),
        "joke|joke-more");
    // The pack holds the raw placeholder {name}; nothing has been filled in at this level.
    EXPECT_EQ(HelpPackJq(english, ".plaudern[] | select(.id == \"iamgood\") | [.nach, .antworten[0]] | join(\"|\")"),
        "howareyou|Glad to hear that{name}! How can I help?");
}

}
