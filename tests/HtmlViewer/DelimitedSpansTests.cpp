// The one-pass span replacement against the lazy expressions it stands for, and the
// comment steps of the markup clean-ups and the mail text on unclosed comments.

#include "HtmlViewer/Text/DelimitedSpans.h"

#include <gtest/gtest.h>

#include "Core/ScanWork.h"
#include "HtmlViewer/MailPrep/MailText.h"
#include "HtmlViewer/MailPrep/MarkupCleanups.h"
#include "HtmlViewer/Text/RegEx.h"

#include <cctype>
#include <functional>

using namespace HtmlViewer;

namespace {

std::string Repeat(std::string_view AText, size_t ATimes)
{
    std::string result;
    for (size_t i = 0; i < ATimes; ++i)
        result += AText;
    return result;
}

// Shared by both comparisons below, so a new row has to hold for plain and conditional comments
// alike. The rows cover empty comments, openers inside comments, upper case, line breaks and
// openers that never close, which must stay in the text.
const char* const CommentCases[] = {
    "",
    "no comment",
    "a<!-- b -->c",
    "a<!--b-->c<!--d-->e",
    "<!---->x<!-->y-->z",
    "a<!--b<!--c-->d-->e",
    "a<!--[if mso]>m<![endif]-->b<!--[IF x]>n<![ENDIF]-->",
    "a<!--[iffy]>c-->d<!--[ifx<![endif]-->e",
    "a<!-- open\nline -->b<!-- never closed <!-- again",
    "<!--a--><!--b--><!-",
    "a<!--[if",
};

}

TEST(DelimitedSpans, CommentsAsTheLazyExpressionReplacesThem)
{
    for (const char* text : CommentCases) {
        std::string scanned = text;
        // Follows the lazy expression even for "<!-->": in "<!---->x<!-->y-->z" the second comment
        // runs on to the "-->" after y, which gives " x z".
        ReplaceHtmlCommentsIn(scanned, " ");
        EXPECT_EQ(scanned, CachedRegExReplace(text, "(?is)<!--.*?-->", " ")) << text;
    }
}

TEST(DelimitedSpans, OpenerTestsStandForLookAheadsAndWordBoundaries)
{
    for (const char* text : CommentCases) {
        // What the markup clean-ups run, in their order.
        const std::string expected = CachedRegExReplace(
            CachedRegExReplace(text, "(?is)<!--\\[if\\b.*?<!\\[endif\\]-->", " "), "(?is)<!--(?!\\[if).*?-->", " ");
        // The clean-up reads "<!-->" and "<!--->" as whole comments (HTML §13.2.5.43 f.).
        const std::string standard = CachedRegExReplace(
            CachedRegExReplace(text, "(?is)<!--\\[if\\b.*?<!\\[endif\\]-->", " "), "(?is)<!--(?!\\[if)(?:-?>|.*?-->)", " ");
        const std::string cleaned = StripOfficeHtmlMarkup(text);
        // Both sides run the whole clean-up, so anything else it changes is the same on both and
        // only the handling of comments can differ.
        EXPECT_EQ(cleaned, StripOfficeHtmlMarkup(standard)) << text;
        std::string scanned = text;
        // Conditional comments go first, because the plain pass below skips openers followed by
        // "[if".
        ReplaceDelimitedSpansIn(scanned, "<!--[if", "<![endif]-->", " ", [](std::string_view AText, size_t AAt) {
            // The opener is 7 characters long, so this is the character after it. In "<!--[iffy]"
            // it is "f", no word boundary, and the opener is refused; at the end of the text a
            // blank stands in, which counts as a boundary.
            const char c = AAt + 7 < AText.size() ? AText[AAt + 7] : ' ';
            return !(std::isalnum(static_cast<unsigned char>(c)) || c == '_');
        });
        ReplaceDelimitedSpansIn(scanned, "<!--", "-->", " ", [](std::string_view AText, size_t AAt) {
            // The expression ignores case; the rows spell the word only as "[if" or "[IF", so
            // these two comparisons cover them.
            return AText.substr(AAt + 4, 3) != "[if" && AText.substr(AAt + 4, 3) != "[IF";
        });
        EXPECT_EQ(scanned, expected) << text;
    }
}

TEST(DelimitedSpans, UnclosedCommentsCostWorkLinearInTheMail)
{
    // Every opener without an end: the lazy expressions scanned the rest of the mail from
    // each of them.
    const auto mail = [](size_t ACount) { return "<html><body><p>a</p>" + Repeat("<!--x ", ACount) + "</body></html>"; };
    const auto conditional = [](size_t ACount) { return "<p>a</p>" + Repeat("<!--[if mso]>x ", ACount); };
    const std::function<void(const std::string&)> steps[] = {
        [](const std::string& AHtml) { StripOfficeHtmlMarkup(AHtml); },
        [](const std::string& AHtml) { RemoveOfficeNoise(AHtml); },
        [](const std::string& AHtml) { BuildFallbackHtmlDocument(AHtml); },
        [](const std::string& AHtml) {
            std::string text = AHtml;
            ReplaceHtmlCommentsIn(text, " ");
        },
    };
    for (const auto& step : steps) {
        for (const auto& shape : { std::function<std::string(size_t)>(mail), std::function<std::string(size_t)>(conditional) }) {
            const std::string small = shape(4000);
            const std::string large = shape(8000);
            // Counted work instead of time, so the result does not depend on the machine's speed.
            const uint64_t once = Velmora::Core::MeasureScanWork([&] { step(small); });
            const uint64_t twice = Velmora::Core::MeasureScanWork([&] { step(large); });
            // Without any counted work the ratio below would divide by zero and prove nothing.
            ASSERT_GT(once, 0u);
            // Twice the openers should cost about twice the work; a rescan of the rest from each
            // opener would come to about four times.
            EXPECT_LE(static_cast<double>(twice) / static_cast<double>(once), 2.2);
        }
    }
    // The comment pass alone steps over each byte about once.
    std::string text = mail(8000);
    // Taken before the pass, which edits the text in place: 20 + 8000 * 6 + 14 = 48034 bytes, so
    // the limit is 96068.
    const size_t size = text.size();
    EXPECT_LE(Velmora::Core::MeasureScanWork([&] { ReplaceHtmlCommentsIn(text, " "); }), 2 * size);
}
