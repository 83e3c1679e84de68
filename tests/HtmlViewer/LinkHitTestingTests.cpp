// Links under the pointer, searched through hand-made scenes (overlapping items, table
// cells in paint order, text tokens, nested HTML at its content box, hidden items and
// blank links), the activation record with the anchor's download attribute, and a click
// on a download link in a viewer control reaching the host's link events.

#include "ViewerWidgetTestSupport.h"

#include "HtmlViewer/Control/HtmlViewer.h"
#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Viewport/LayerGeometry.h"
#include "HtmlViewer/Viewport/SceneServices.h"
#include "HtmlViewer/Viewport/ViewerLinks.h"

#include <QMouseEvent>

using namespace HtmlViewer;

namespace {

class ViewportLinkHitTest : public HtmlViewerTests::TViewerWidgetTest {
protected:
    void SetUp() override
    {
        HtmlViewerTests::TViewerWidgetTest::SetUp();
        if (!IsSkipped())
            FViewportOwner = std::make_unique<THtmlViewerViewport>();
    }
    void TearDown() override
    {
        FViewportOwner.reset();
        HtmlViewerTests::TViewerWidgetTest::TearDown();
    }
    struct THit {
        std::string Href;
        uint64_t Node = 0;
    };
    THit At(float AX, float AY)
    {
        THit hit;
        FViewportOwner->TryGetLinkUrlAtPoint({ AX, AY }, FItems, hit.Href, hit.Node);
        return hit;
    }
    std::unique_ptr<THtmlViewerViewport> FViewportOwner;
    std::vector<THtmlPaintItem> FItems;
};

THtmlPaintItem Box(float ALeft, float ATop, float ARight, float ABottom, const std::string& AUrl, uint64_t ANode)
{
    THtmlPaintItem item;
    item.Kind = mpiContainer;
    item.Rect = { ALeft, ATop, ARight, ABottom };
    item.Url = AUrl;
    item.SourceNodeId = ANode;
    return item;
}

THtmlLayoutRun LinkRun(uint64_t ANode, const std::string& ALink)
{
    THtmlLayoutRun run;
    run.Text = "x";
    run.SourceNodeId = ANode;
    run.LinkHref = ALink;
    return run;
}

TEST_F(ViewportLinkHitTest, TopmostItemsCellsAndTokensWinAndHiddenOrBlankLinksNeverDo)
{
    FItems.push_back(Box(0, 0, 200, 200, "https://below.test/", 1));
    FItems.push_back(Box(50, 50, 150, 150, "https://above.test/", 2));
    EXPECT_EQ(At(60, 60).Href, "https://above.test/");
    EXPECT_EQ(At(60, 60).Node, 2u);
    EXPECT_EQ(At(10, 10).Href, "https://below.test/");
    // Hidden on top, or only white space: the item below answers.
    FItems[1].VisibilityHidden = true;
    EXPECT_EQ(At(60, 60).Href, "https://below.test/");
    FItems[1].VisibilityHidden = false;
    FItems[1].Url = "   ";
    EXPECT_EQ(At(60, 60).Href, "https://below.test/");

    // A table: the cell painted last is asked first; a cell without a link lets the
    // point fall through to the cell below it and then to the table's own link.
    THtmlPaintItem table = Box(300, 0, 500, 100, "https://table.test/", 3);
    table.Kind = mpiTableGroup;
    THtmlLayoutCell linked;
    linked.LinkHref = "https://cell.test/";
    linked.Runs = { LinkRun(40, ""), LinkRun(41, "https://cell.test/") };
    THtmlLayoutCell plain;
    plain.Runs = { LinkRun(42, "") };
    THtmlLayoutCell hidden;
    hidden.LinkHref = "https://hidden.test/";
    hidden.VisibilityHidden = true;
    table.MutableTable().CellItems = { linked, plain, hidden };
    table.MutableTable().CellRects = { { 300, 0, 400, 100 }, { 350, 0, 450, 100 }, { 300, 0, 500, 100 } };
    table.MutableTable().CellPaintOrder = { 0, 1, 2 };
    FItems.push_back(table);
    // The node of a cell link is that of a run carrying the same link.
    EXPECT_EQ(At(360, 50).Href, "https://cell.test/");
    EXPECT_EQ(At(360, 50).Node, 41u);
    EXPECT_EQ(At(420, 50).Href, "https://table.test/");
    EXPECT_EQ(At(480, 50).Href, "https://table.test/");
    // With the plain cell painted first, the linked one is on top.
    FItems.back().MutableTable().CellPaintOrder = { 1, 0, 2 };
    EXPECT_EQ(At(360, 50).Href, "https://cell.test/");

    // Text tokens of a text item.
    THtmlPaintItem text = Box(0, 300, 300, 340, "", 5);
    text.Kind = mpiText;
    THtmlTextLayoutToken word;
    word.Text = "word";
    word.Rect = { 10, 300, 60, 320 };
    word.LinkHref = "https://token.test/";
    word.SourceNodeId = 77;
    text.TextTokens = { word };
    FItems.push_back(text);
    EXPECT_EQ(At(20, 310).Href, "https://token.test/");
    EXPECT_EQ(At(20, 310).Node, 77u);
    EXPECT_EQ(At(100, 310).Href, "");
    EXPECT_FALSE(FViewportOwner->TryGetLinkUrlAtPoint({ 700, 700 }, FItems, word.Text, word.SourceNodeId));
    EXPECT_EQ(word.Text, "");
    EXPECT_EQ(word.SourceNodeId, 0u);
}

TEST_F(ViewportLinkHitTest, ALinkInsideNestedHtmlIsFoundAtTheContentBox)
{
    const std::string nestedHtml = "<div style='margin:0'><a href='https://nested.test/'>nested link text</a></div>";
    THtmlPaintItem container = Box(100, 100, 400, 300, "", 9);
    container.NestedHtml = nestedHtml;
    container.PaddingLeft = 40;
    container.PaddingTop = 30;
    FItems.push_back(container);
    const TRectF content = GetPaintItemContentRect(container);
    ASSERT_NEAR(content.Left, 140, 0.01);
    const THtmlSharedSceneEntry nested = BuildNestedHtmlScene(nestedHtml, content.Width(), FViewportOwner.get());
    ASSERT_TRUE(nested);
    TRectF token;
    bool found = false;
    for (const THtmlPaintItem& item : nested->Items)
        for (const THtmlTextLayoutToken& each : item.TextTokens)
            if (!found && each.LinkHref == "https://nested.test/") {
                token = each.Rect;
                found = true;
            }
    ASSERT_TRUE(found);
    const float x = (token.Left + token.Right) / 2;
    const float y = (token.Top + token.Bottom) / 2;
    EXPECT_EQ(At(content.Left + x, content.Top + y).Href, "https://nested.test/");
    // Measured from the border box instead, the point misses the token's line.
    EXPECT_EQ(At(container.Rect.Left + x, container.Rect.Top + y - token.Height() * 2).Href, "");
}

// ---------------------------------------------------------------------------------------
// The activation record

uint64_t TextNodeIdIn(const std::string& AHtml, int AAnchorIndex)
{
    const std::unique_ptr<THtmlDomDocument> document = THtmlDomDocument::Parse(AHtml);
    int anchors = 0;
    uint64_t id = 0;
    WalkPreOrder(document->Root(), [&](THtmlNode* ANode) {
        if (ANode->IsTag("a") && anchors++ == AAnchorIndex && ANode->Children.Count() > 0)
            id = ANode->Children[0]->NodeId;
        return true;
    });
    return id;
}

TEST(LinkActivation, DownloadAttributeOfTheAnchor)
{
    THtmlViewerLinkActivation link;
    EXPECT_FALSE(TryBuildLinkActivation("<a href=x>x</a>", "  ", 0, link));
    EXPECT_EQ(link.Href, "");
    // Without a document the href alone is the record.
    ASSERT_TRUE(TryBuildLinkActivation("", " https://a.test/ ", 0, link));
    EXPECT_EQ(link.Href, "https://a.test/");
    EXPECT_FALSE(link.HasDownloadAttribute);
    // One anchor with the href: found without a source node; a download without a value.
    ASSERT_TRUE(TryBuildLinkActivation(
        "<p><a href=' https://f.test/r.pdf ' download>r</a></p>", "https://f.test/r.pdf", 0, link));
    EXPECT_TRUE(link.HasDownloadAttribute);
    EXPECT_EQ(link.SuggestedFileName, "");
    // Letter case of the href counts.
    ASSERT_TRUE(
        TryBuildLinkActivation("<a href=https://f.test/R.pdf download=r.pdf>r</a>", "https://f.test/r.pdf", 0, link));
    EXPECT_FALSE(link.HasDownloadAttribute);
    // Two anchors with one href: only the source node inside one of them decides.
    const std::string two = "<p><a href=https://d.test/f download=one.txt>1</a> <a href=https://d.test/f "
                            "download=' two.txt '>2</a></p>";
    ASSERT_TRUE(TryBuildLinkActivation(two, "https://d.test/f", 0, link));
    EXPECT_FALSE(link.HasDownloadAttribute);
    const uint64_t second = TextNodeIdIn(two, 1);
    ASSERT_NE(second, 0u);
    ASSERT_TRUE(TryBuildLinkActivation(two, "https://d.test/f", second, link));
    EXPECT_TRUE(link.HasDownloadAttribute);
    EXPECT_EQ(link.SuggestedFileName, "two.txt");
    // An href that no anchor carries (a cell's link, say) still activates.
    ASSERT_TRUE(TryBuildLinkActivation(two, "https://other.test/", second, link));
    EXPECT_EQ(link.Href, "https://other.test/");
    EXPECT_FALSE(link.HasDownloadAttribute);
}

TEST_F(ViewportLinkHitTest, AClickOnADownloadLinkGivesTheHostTheRecordThenTheHref)
{
    THtmlViewer viewer;
    viewer.resize(600, 400);
    const std::string html = "<body style='margin:0'><p>See <a href=' https://files.test/report.pdf ' "
                             "download='report 2026.pdf'>the report</a> today.</p></body>";
    viewer.LoadPreparedHtml(html, *BuildHtmlLayoutCached(html, viewer.Viewport()->GetDocumentViewportWidth()));
    std::vector<std::string> events;
    THtmlViewerLinkActivation received;
    viewer.SetOnLinkActivate([&](QObject*, const THtmlViewerLinkActivation& ALink) {
        events.push_back("activate");
        received = ALink;
    });
    viewer.SetOnLinkClick([&](QObject*, const std::string& AHref) { events.push_back("click " + AHref); });
    THtmlViewerLinkActivation first;
    TPointF point;
    ASSERT_TRUE(viewer.Viewport()->TryGetFirstLinkActivation(first, point));
    QWidget* canvas = viewer.Viewport()->Canvas();
    const QPointF at(point.X, point.Y);
    QMouseEvent press(
        QEvent::MouseButtonPress, at, canvas->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &press);
    QMouseEvent release(
        QEvent::MouseButtonRelease, at, canvas->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &release);
    EXPECT_EQ(events, std::vector<std::string>({ "activate", "click https://files.test/report.pdf" }));
    EXPECT_EQ(received.Href, "https://files.test/report.pdf");
    EXPECT_TRUE(received.HasDownloadAttribute);
    EXPECT_EQ(received.SuggestedFileName, "report 2026.pdf");
}

}
