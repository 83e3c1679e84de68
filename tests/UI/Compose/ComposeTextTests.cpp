// The compose window's text routines as tables: the default body font in HTML, the
// spelling language, the match test of find and replace and what counts as a blank body.

#include "UI/Compose/ComposeSession.h"
#include "UI/Compose/ComposeText.h"

#include <gtest/gtest.h>

#include <QtCore/QString>

#include <set>

using namespace Velmora::UI;

namespace {

class TComposeFakeSpellChecker final : public IComposeSpellChecker {
public:
    explicit TComposeFakeSpellChecker(std::set<std::string> ASupported) : FSupported(std::move(ASupported)) {}
    bool IsLanguageSupported(const std::string& ALanguageTag) override
    {
        Asked.push_back(ALanguageTag);
        return FSupported.count(ALanguageTag) > 0;
    }
    std::vector<std::string> Asked;

private:
    std::set<std::string> FSupported;
};

}

TEST(ComposeDefaultFont, GoesIntoTheFirstDefaultParagraphOnly)
{
    const std::string first = "<p style=\"margin:0;line-height:1.18;font-family:'Tervane Sans';font-size:15px;color:#000000\">";
    struct TRow {
        const char* Html;
        const char* Family;
        float Size;
        uint32_t Color;
        std::string Expected;
    };
    const TRow rows[] = {
        { "", "Arial", 15, 0xFF000000, "<p style=\"margin:0;line-height:1.18\"></p>" },
        { "<p style=\"margin:0;line-height:1.18\"></p><p style=\"margin:0;line-height:1.18\"></p>", "Tervane Sans", 15, 0xFF000000,
            first + "</p><p style=\"margin:0;line-height:1.18\"></p>" },
        // Found without case; the family loses its quotes, an empty one is the default.
        { "<P STYLE=\"MARGIN:0;LINE-HEIGHT:1.18\">x</P>", "\"'", 15, 0x80000000, "<P " + first.substr(3) + "x</P>" },
        { "<p style=\"margin:0;line-height:1.18\"></p>", "Libe'ration \"Serif", 13.456F, 0x00A1B2C3,
            "<p style=\"margin:0;line-height:1.18;font-family:'Liberation Serif';font-size:13.46px;color:#A1B2C3\"></p>" },
        { "<p style=\"margin:0;line-height:1.18\"></p>", "Arial", 12.5F, 0xFF0000FF,
            "<p style=\"margin:0;line-height:1.18;font-family:'Arial';font-size:12.5px;color:#0000FF\"></p>" },
        { "<p>ohne Vorgabe</p>", "Arial", 15, 0xFF000000, "<p>ohne Vorgabe</p>" },
    };
    for (const TRow& row : rows)
        EXPECT_EQ(ApplyDefaultFontToHtml(row.Html, row.Family, row.Size, row.Color), row.Expected) << row.Html;
}

TEST(ComposeSpellLanguage, InterfaceThenSystemThenEnglishThenNothing)
{
    struct TRow {
        const char* Interface;
        const char* System;
        std::set<std::string> Supported;
        const char* Expected;
    };
    const TRow rows[] = {
        { "de", "fr", { "de-DE", "fr-FR", "en-US" }, "de-DE" },
        { "DE", "fr", { "de-DE" }, "de-DE" },
        { "de", "fr", { "fr-FR", "en-US" }, "fr-FR" },
        { "it", "es", { "en-US" }, "en-US" },
        { "mk", "pt-BR", { "mk", "en-US" }, "mk" },
        { "mk", "pt-BR", { "pt-BR" }, "pt-BR" },
        { "de", "fr", {}, "" },
        { "", "", { "en-US" }, "en-US" },
    };
    for (const TRow& row : rows) {
        TComposeFakeSpellChecker checker(row.Supported);
        EXPECT_EQ(DefaultSpellCheckLanguage(checker, row.Interface, row.System), row.Expected) << row.Interface << "/" << row.System;
    }
}

TEST(ComposeSearchMatch, WholeWordCaseAndSurrogatePairs)
{
    const QString pair = QString::fromUcs4(U"\U0001D400"); // MATHEMATICAL BOLD CAPITAL A, a letter
    const QString emoji = QString::fromUcs4(U"\U0001F600"); // a symbol, no word character
    struct TRow {
        QString Text;
        QString Search;
        int Position;
        bool MatchCase;
        bool WholeWord;
        bool Expected;
    };
    const TRow rows[] = {
        { "Hallo, Welt", "Hallo", 0, false, true, true },
        { "Hallos Welt", "Hallo", 0, false, true, false },
        { "Hallos Welt", "Hallo", 0, false, false, true },
        { "Hallo, Welt", "hallo", 0, false, false, true },
        { "Hallo, Welt", "hallo", 0, true, false, false },
        // Only A to Z fold: Ä and ä stay different without match case.
        { "Äpfel", "äpfel", 0, false, false, false },
        { "a_b", "b", 2, false, true, false },
        { "a b", "b", 2, false, true, true },
        { "x1y", "1", 1, false, true, false },
        { "Ende", "Ende", 1, false, false, false },
        { "Ende", "Ende", -1, false, false, false },
        { "Ende", "", 0, false, false, false },
        { "Ende", "Endet", 0, false, false, false },
        // A letter outside the basic plane before or after the match is one word character.
        { pair + "Wort", "Wort", 2, false, true, false },
        { "Wort" + pair, "Wort", 0, false, true, false },
        { emoji + "Wort" + emoji, "Wort", 2, false, true, true },
        // A combining mark after the match belongs to the word.
        { QString::fromUtf8("Cafe\xCC\x81"), "Cafe", 0, false, true, false },
    };
    for (const TRow& row : rows)
        EXPECT_EQ(SearchTextMatchesAt(row.Text, row.Search, row.Position, row.MatchCase, row.WholeWord), row.Expected)
            << row.Text.toStdString() << " / " << row.Search.toStdString() << " @" << row.Position;
}

TEST(ComposePlainText, EmptyParagraphsOfTheHtmlBodyBecomeEmptyLines)
{
    const QString nbsp(QChar(0x00A0));
    const std::vector<std::pair<QString, QString>> cases {
        { nbsp, QString() },
        { QStringLiteral(" ") + nbsp + QStringLiteral("\n") + nbsp, QString() },
        { QStringLiteral("Hallo\n") + nbsp + QStringLiteral("\nGruß"), QStringLiteral("Hallo\n\nGruß") },
        { QStringLiteral("Hallo\r\n") + nbsp + QStringLiteral("\r\nGruß"), QStringLiteral("Hallo\r\n\r\nGruß") },
        // A no-break space inside a line is text.
        { QStringLiteral("3,50") + nbsp + QStringLiteral("EUR\n  eingerückt"), QStringLiteral("3,50") + nbsp + QStringLiteral("EUR\n  eingerückt") },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ComposePlainTextFromDocumentText(text), expected) << text.toStdString();
}

TEST(ComposePlainText, TheNewLinePlaceholdersDoNotGoOut)
{
    const QString zwsp(QChar(0x200B));
    const std::vector<std::pair<QString, QString>> cases {
        { QStringLiteral("eins\r\n") + zwsp, QStringLiteral("eins\r\n") },
        { QStringLiteral("eins\r\n") + zwsp + QStringLiteral("\r\nzwei"), QStringLiteral("eins\r\n\r\nzwei") },
        { zwsp + QStringLiteral("a\n") + zwsp + zwsp + QStringLiteral("b"), QStringLiteral("a\nb") },
        // Inside a line it stays.
        { QStringLiteral("a") + zwsp + QStringLiteral("b | c"), QStringLiteral("a") + zwsp + QStringLiteral("b | c") },
        { QStringLiteral("Name | Menge\n  2 |  3"), QStringLiteral("Name | Menge\n  2 |  3") },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ComposePlainTextForSending(text), expected) << text.toStdString();
}

// A message holds something once a header field or its body text has more than blanks and
// no-break spaces (the text of an empty paragraph). The look is linear in the text: a long
// body of empty paragraphs is answered at once (each no-break space used to be replaced in
// place, moving the rest of the text, on every save and close).
TEST(ComposeContent, ABodyOfBlanksAndNoBreakSpacesHoldsNothingAtAnyLength)
{
    const std::string nbsp = "\xC2\xA0";
    std::string empties;
    for (int i = 0; i < 4 * 1024 * 1024; ++i)
        empties += i % 8 == 7 ? "\r\n" : nbsp;
    const std::vector<std::pair<std::string, bool>> cases {
        { "", false },
        { " \t\r\n", false },
        { nbsp, false },
        { "\r\n" + nbsp + " " + nbsp, false },
        { "a", true },
        { nbsp + "x" + nbsp, true },
        // A lead byte without its continuation is text of its own.
        { "\xC2", true },
        { "\xC2\xC2\xA0", true },
        { "\xE2\x80\x8B", true },
        { empties, false },
        { empties + "Gru\xC3\x9F", true },
    };
    TVelComposeSession session;
    for (const auto& [text, holds] : cases) {
        TComposeEditorContent content;
        content.BodyText = text;
        EXPECT_EQ(session.HasContent(content), holds) << text.substr(0, 40);
    }
}
