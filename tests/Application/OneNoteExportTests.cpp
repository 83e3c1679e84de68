/*
 * Checks the title and the HTML page that the OneNote export builds from a mail message. Message()
 * supplies a filled message, and the tests change single fields of their own copy to reach the
 * fallbacks for title, sender, date and body. One test compares the whole page, while the others
 * search it for fragments.
 */
#include "Application/Outlook/OneNoteExport.h"

#include "Core/DateTime.h"

#include <gtest/gtest.h>

namespace {

using namespace Velmora;
using namespace Velmora::Application;

// Outer whitespace and HTML special characters are placed in several fields on purpose, so that
// trimming and escaping both show in the page.
Domain::TMailMessage Message()
{
    Domain::TMailMessage m;
    m.Subject = "  Angebot <Q3> & mehr ";
    m.FromName = "Jörg \"JM\" Müller";
    m.FromAddress = " joerg@example.com ";
    m.ToAddresses = " anna@example.org; Bob <bob@example.net>";
    m.BodyText = "Zeile 1\r\n</div><script>x</script>\n";
    m.BodyHtml = "<p>unused</p>";
    m.ReceivedUtc = Core::TDateTime::Encode(2024, 3, 9, 7, 5, 0, 250);
    m.SentUtc = Core::TDateTime::Encode(2024, 3, 8);
    return m;
}

TEST(OneNotePage, WholePageIsByteExact)
{
    // The recipient list keeps its leading blank, hence two spaces after the An label, while
    // subject and sender address are trimmed. The body keeps its inner CR LF but loses the final
    // line feed, and BodyHtml is ignored because BodyText has content.
    EXPECT_EQ(BuildOneNotePageHtml(Message()),
        "<!DOCTYPE html><html><head><title>Angebot &lt;Q3&gt; &amp; mehr</title>"
        "<meta name=\"created\" content=\"2024-03-09T07:05:00.250Z\" /></head><body>"
        "<h1>Angebot &lt;Q3&gt; &amp; mehr</h1>"
        "<p><b>Von:</b> Jörg &quot;JM&quot; Müller &lt;joerg@example.com&gt;"
        "<br/><b>An:</b>  anna@example.org; Bob &lt;bob@example.net&gt;"
        "<br/><b>Datum:</b> 2024-03-09T07:05:00.250Z</p><hr/>"
        "<div style=\"white-space:pre-wrap\">Zeile 1\r\n&lt;/div&gt;&lt;script&gt;x&lt;/script&gt;</div></body></html>");
}

TEST(OneNotePage, Title)
{
    Domain::TMailMessage m = Message();
    m.Subject = " \t ";
    EXPECT_EQ(BuildOneNotePageTitle(m), "E-Mail");
    EXPECT_NE(BuildOneNotePageHtml(m).find("<title>E-Mail</title>"), std::string::npos);
    EXPECT_NE(BuildOneNotePageHtml(m).find("<h1>E-Mail</h1>"), std::string::npos);
    m.Subject = std::string(300, 'a');
    EXPECT_EQ(BuildOneNotePageTitle(m), std::string(255, 'a'));
    // Counted in characters, and trimmed again after the cut.
    m.Subject = std::string(250, 'x') + "     " + std::string(45, 'y');
    // The cut at 255 leaves 250 x and the five blanks, which the second trim removes.
    EXPECT_EQ(BuildOneNotePageTitle(m), std::string(250, 'x'));
    std::string umlauts;
    for (int i = 0; i < 300; ++i)
        umlauts += "ä";
    m.Subject = umlauts;
    // Each umlaut takes two bytes in UTF-8, so 255 characters are 510 bytes; counting bytes would
    // give a shorter title.
    EXPECT_EQ(BuildOneNotePageTitle(m).size(), 255u * 2);
}

TEST(OneNotePage, SenderForms)
{
    struct TCase {
        const char* Name;
        const char* Address;
        const char* Expected;
    } cases[] = {
        { "Anna", "anna@example.org", "<b>Von:</b> Anna &lt;anna@example.org&gt;<br/>" },
        { "<b>Chef</b>", "c@example.org", "<b>Von:</b> &lt;b&gt;Chef&lt;/b&gt; &lt;c@example.org&gt;<br/>" },
        { "", "only@example.org", "<b>Von:</b> only@example.org<br/>" },
        { "Nur Name", "", "<b>Von:</b> Nur Name<br/>" },
        { "", "", "<b>Von:</b> <br/>" },
    };
    for (const auto& c : cases) {
        Domain::TMailMessage m = Message();
        m.FromName = c.Name;
        m.FromAddress = c.Address;
        EXPECT_NE(BuildOneNotePageHtml(m).find(c.Expected), std::string::npos) << c.Expected;
    }
}

TEST(OneNotePage, DateFallsBackToSentThenNow)
{
    Domain::TMailMessage m = Message();
    m.ReceivedUtc = {};
    EXPECT_NE(BuildOneNotePageHtml(m).find("<b>Datum:</b> 2024-03-08T00:00:00.000Z</p>"), std::string::npos);
    m.SentUtc = {};
    const Core::TDateTime before = Core::TDateTime::Now();
    const std::string page = BuildOneNotePageHtml(m);
    // Only the ten characters of the date are compared, because the clock moves on between Now()
    // and the building of the page.
    const std::string expectedPrefix = "content=\"" + before.ToIso8601().substr(0, 10);
    EXPECT_NE(page.find(expectedPrefix), std::string::npos) << page;
}

TEST(OneNotePage, BodyFallsBackToHtmlTextThenPreview)
{
    Domain::TMailMessage m = Message();
    // Blanks alone count as no text, so the HTML body is used next, reduced to its text without
    // the tags.
    m.BodyText = "   ";
    m.BodyHtml = "<p>Hallo <b>Welt</b></p>";
    std::string page = BuildOneNotePageHtml(m);
    EXPECT_NE(page.find("pre-wrap\">Hallo Welt"), std::string::npos) << page;
    EXPECT_EQ(page.find("<b>Welt"), std::string::npos);
    m.BodyHtml = " ";
    m.Preview = " Vorschau ";
    EXPECT_NE(BuildOneNotePageHtml(m).find("pre-wrap\">Vorschau</div>"), std::string::npos);
    m.Preview.clear();
    EXPECT_NE(BuildOneNotePageHtml(m).find("pre-wrap\"></div></body></html>"), std::string::npos);
}

}
