/*
 * Checks how the story of a newsletter is told apart from the navigation, sharing links, teasers
 * and footer around it. StoryNewsletter builds a mail whose blocks each carry their own words, so
 * a test sees from the extracted text which blocks were kept. Other tests make the DOM step fail
 * through the pipeline's fault hook and collect the log lines, try the helpers for child ranges
 * and roles, and count style resolutions. The log and fault hooks are global, so the test that
 * sets them also resets them.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "Core/Exceptions.h"
#include "HtmlViewer/MailPrep/MailClassification.h"
#include "HtmlViewer/MailPrep/MailPrepareEntries.h"
#include "HtmlViewer/MailPrep/PreparationPipeline.h"
#include "HtmlViewer/MailPrep/PrimaryContent.h"
#include "HtmlViewer/MailPrep/StoryRanges.h"
#include "HtmlViewer/Text/ComponentLog.h"

using namespace HtmlViewer;

namespace {

// Guards StoryTraceLines. The sink takes it for every line, so a test must not hold it while it
// runs an extraction.
std::mutex StoryTraceLock;
std::vector<std::string> StoryTraceLines;
void CollectStoryTrace(const std::string&, const std::string& AText)
{
    std::lock_guard lock(StoryTraceLock);
    StoryTraceLines.push_back(AText);
}
bool StoryTraceOn() { return true; }

// Holds an escaped ampersand, which lets a test see whether the extraction writes character
// references back as they were or decodes them.
const std::string Sentence = "The city council approved the new tram line on Tuesday &amp; work starts in May. ";

std::string Paragraph(int AIndex)
{
    return "<p class=\"text\" style=\"margin:0 0 12px\">Paragraph " + std::to_string(AIndex) + ". " + Sentence + Sentence
        + "</p>";
}

// A newsletter as MJML and Inky write them: nested presentation tables, a navigation
// bar, a hero, the story, a sharing row, related teasers and a footer.
std::string StoryNewsletter(int AStoryParagraphs, int ATeasers = 3)
{
    // The two parameters scale separate parts, the story and the related links, so the work test
    // can grow both by the same factor. Hidden text appears in two ways: by an inline style and by
    // a class that the style element in the head hides.
    std::string html = "<!doctype html><html><head><style>.mj-column-per-100{width:100%!important}"
                       ".hidden-mobile{display:none}</style></head><body style=\"margin:0\">"
                       "<script>track()</script>"
                       "<div class=\"preheader\" style=\"display:none\">Hidden preheader text</div>";
    html += "<table role=\"presentation\" width=\"100%\"><tr><td class=\"header-nav\">"
            "<nav class=\"menu\"><a href=\"https://n/1\">Home</a> | <a href=\"https://n/2\">Politics</a> | "
            "<a href=\"https://n/3\">Sports</a> | <a href=\"https://n/4\">Weather</a> | <a href=\"https://n/5\">Jobs</a></nav>"
            "</td></tr></table>";
    html += "<div class=\"wrapper\" style=\"max-width:600px;margin:0 auto\"><table role=\"presentation\" width=\"100%\">"
            "<tr><td><div class=\"article-body\">"
            "<h1 class=\"headline\">Council approves tram line</h1>";
    for (int i = 0; i < AStoryParagraphs; ++i)
        html += Paragraph(i);
    html += "<span class=\"hidden-mobile\">Mobile only promo</span></div></td></tr></table>";
    html += "<div class=\"social-share\"><a href=\"https://s/f\">Facebook</a> <a href=\"https://s/t\">Twitter</a> "
            "<a href=\"https://s/m\">Mail</a> <a href=\"https://s/l\">LinkedIn</a></div>";
    html += "<div class=\"related\">";
    for (int i = 0; i < ATeasers; ++i)
        html += "<div class=\"teaser\"><a href=\"https://r/" + std::to_string(i) + "\">Related headline " + std::to_string(i)
            + "</a></div>";
    html += "</div></div>";
    html += "<footer class=\"footer\"><p><a href=\"https://u/\">Unsubscribe</a> | <a href=\"https://p/\">Privacy</a> | "
            "<a href=\"https://i/\">Imprint</a> | <a href=\"https://c/\">Contact</a></p></footer></body></html>";
    return html;
}

}

TEST(MailPrepStory, NewsletterYieldsTheStoryOnly)
{
    const std::string story = ExtractPrimaryContent(StoryNewsletter(5));
    for (int i = 0; i < 5; ++i)
        EXPECT_NE(story.find("Paragraph " + std::to_string(i) + "."), std::string::npos) << story;
    EXPECT_NE(story.find("Council approves tram line"), std::string::npos);
    for (const char* chrome : { "Politics", "Facebook", "Unsubscribe", "Related headline", "track()", "preheader",
             "Mobile only promo", "<style", "<script" })
        EXPECT_EQ(story.find(chrome), std::string::npos) << chrome << " in " << story;
    // Text goes out as the source wrote it: character references stay escaped.
    EXPECT_NE(story.find("Tuesday &amp; work"), std::string::npos);
    EXPECT_EQ(story.find("Tuesday & work"), std::string::npos);
    // Kept elements keep their attributes.
    EXPECT_NE(story.find("<p class=\"text\" style=\"margin:0 0 12px\">"), std::string::npos);
}

TEST(MailPrepStory, LenientPreparationShowsTheStory)
{
    // The check below uses rfind with position 0, which can match only at the very start, so it
    // tests the prefix without searching the whole document.
    const std::string prepared = PrepareViewerHtmlLenient(StoryNewsletter(4), false);
    // The document keeps the standards mode of the newsletter's doctype.
    EXPECT_EQ(prepared.rfind("<!DOCTYPE html><html><head><meta charset=\"utf-8\">", 0), 0u);
    EXPECT_NE(prepared.find("Paragraph 3."), std::string::npos);
    EXPECT_EQ(prepared.find("Unsubscribe"), std::string::npos) << prepared;
}

TEST(MailPrepStory, MainElementWinsOverItsWrapper)
{
    // The class is unquoted here and quoted in the result: tags on the path are written anew from
    // the tree and not copied from the source.
    const std::string html = "<body><div class=wrap><main><p>" + std::string(200, 'w') + "</p></main></div></body>";
    // The path from the body down to the content node is written with it.
    EXPECT_EQ(ExtractPrimaryContent(html), "<div class=\"wrap\"><main><p>" + std::string(200, 'w') + "</p></main></div>");
}

TEST(MailPrepStory, ShortMailHasNoPrimaryContent)
{
    // The answer for too little text is an empty string, not the body as it stands, so a caller
    // can tell that no story was found.
    EXPECT_EQ(ExtractPrimaryContent("<body><div>" + std::string(50, 's') + "</div></body>"), "");
}

TEST(MailPrepStory, DomFailureWritesItsTraceLineAndTheMainElementIsTaken)
{
    {
        // The inner block frees the mutex before the extractions start. The sink locks the same
        // mutex, which is not recursive, so holding it any longer would block the test forever.
        std::lock_guard lock(StoryTraceLock);
        StoryTraceLines.clear();
    }
    ComponentLogSink.store(CollectStoryTrace);
    ComponentLogEnabledPredicate.store(StoryTraceOn);
    // Throws at the DOM step alone; the other steps run as usual, so the results below come from
    // the fallback.
    SetPreparationPipelineFault([](TPreparationPipelineStep AStep, const std::string&) {
        if (AStep == ppsPrimaryContentDom)
            throw Velmora::Core::EInvalidOperation("tree broke");
    });
    // The fallback returns what is inside the main element, without its tags and without the
    // spaces around the paragraph. Five letters of story are enough on this road.
    const std::string result = ExtractPrimaryContent("<body><nav>menu</nav><main>  <p>Story</p> </main></body>");
    const std::string article = ExtractPrimaryContent("<body><article><p>Only an article</p></article></body>");
    // All three hooks are reset before the checks, since the ASSERT below can leave the test early
    // and later tests would then run with the fault still set.
    SetPreparationPipelineFault(nullptr);
    ComponentLogSink.store(nullptr);
    ComponentLogEnabledPredicate.store(nullptr);
    EXPECT_EQ(result, "<p>Story</p>");
    EXPECT_EQ(article, "<p>Only an article</p>");
    std::lock_guard lock(StoryTraceLock);
    // One line for each of the two extractions. It is an ASSERT because the next line reads
    // element 0.
    ASSERT_EQ(StoryTraceLines.size(), 2u);
    EXPECT_EQ(StoryTraceLines[0], "lenient DOM primary-content extraction skipped: tree broke");
}

TEST(MailPrepStory, MergingRangesOnlyJoinsTouchingOnes)
{
    THtmlMailChildRange range;
    MergeChildRange(range, false, 1, 2);
    EXPECT_FALSE(range.Found);
    MergeChildRange(range, true, 3, 4);
    MergeChildRange(range, true, 6, 7); // a gap of one: ignored
    EXPECT_EQ(range.Last, 4);
    MergeChildRange(range, true, 5, 5); // touching: joins
    // The same range that was ignored above is now accepted: the last child was 4 then and is 5
    // now, so 6 touches it and the range becomes 3 to 7.
    MergeChildRange(range, true, 6, 7);
    EXPECT_EQ(range.First, 3);
    EXPECT_EQ(range.Last, 7);
}

TEST(MailPrepStory, StoryRolesGoTogetherExceptMeta)
{
    EXPECT_TRUE(AreStoryRolesCompatible("story-card", "story-flow"));
    // Roles are compared without regard to case, and meta goes with itself only.
    EXPECT_TRUE(AreStoryRolesCompatible("meta", "META"));
    EXPECT_FALSE(AreStoryRolesCompatible("story-main", "meta"));
    EXPECT_FALSE(AreStoryRolesCompatible("", "story-main"));
}

// The extraction resolves each element's style a bounded number of times: four times
// the mail is at most about four times the work.
TEST(MailPrepStory, ExtractionWorkGrowsLinearly)
{
    // The counter is never reset, so the work is the difference around one call. The check inside
    // is an EXPECT because an ASSERT returns without a value and would not compile in a lambda
    // that returns one.
    auto work = [](int AParagraphs, int ATeasers) {
        const uint64_t before = MailExtractionStyleResolutions();
        EXPECT_FALSE(ExtractPrimaryContent(StoryNewsletter(AParagraphs, ATeasers)).empty());
        return MailExtractionStyleResolutions() - before;
    };
    const uint64_t small = work(300, 60);
    const uint64_t large = work(1200, 240); // about 5,000 elements
    EXPECT_GT(small, 0u);
    // Both parts grow fourfold, so linear work gives a factor of about 4 and quadratic work about
    // 16; the limit of 6 lies between them and leaves room for fixed costs.
    EXPECT_LT(large, small * 6) << small << " " << large;
}
