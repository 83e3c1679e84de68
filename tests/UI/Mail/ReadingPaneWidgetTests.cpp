// The reading pane's widgets offscreen: header heights from the reading font size and
// the pane's position, copying a header value, and a message's scripts staying off.

#include "../Shell/ProgramRun.h"

#include "HtmlViewer/Control/HtmlViewer.h"
#include "HtmlViewer/Forms/FormModel.h"
#include "HtmlViewer/Forms/ScriptEventRuntime.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/MailPrep/PreparationPipeline.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"
#include "UI/Mail/ReadingPane.h"
#include "UI/Mail/ReadingPaneViewer.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

namespace Velmora::UI::ReadingPaneTesting {

TEST(ReadingPaneView, TheHeaderHeightFollowsTheReadingSizeThePositionAndTheCategoryLine)
{
    ShellTesting::EnsureApplication();
    TVelmoraReadingPane pane;
    pane.resize(600, 500);
    struct TCase {
        float Size;
        bool Bottom;
        bool Category;
        float StoredSize;
        int Height;
    };
    const TCase cases[] = {
        { 14, false, false, 14, 139 },
        { 14, true, false, 14, 111 },
        { 40, false, false, 32, 278 },
        { 4, false, false, 8, 97 },
        { 32, false, true, 32, 278 + 38 },
        { 14, false, true, 14, 139 + 20 },
    };
    for (const TCase& entry : cases) {
        SCOPED_TRACE(entry.Size);
        pane.ShowCategoryText(entry.Category ? "Rot" : "");
        pane.SetPaneAtBottom(entry.Bottom);
        pane.SetReadingFontSize(entry.Size);
        EXPECT_EQ(pane.ReadingFontSize(), entry.StoredSize);
        EXPECT_EQ(pane.MessageHeader()->height(), entry.Height);
    }
}

TEST(ReadingPaneView, CopyingAHeaderValueCopiesTheTextAsShown)
{
    ShellTesting::EnsureApplication();
    TVelmoraReadingPane pane;
    TReadingPaneHeaderTexts texts;
    texts.Subject = "Betreff";
    texts.Date = "Montag, 14. Dezember 2026 09:45";
    pane.ShowHeaderTexts(texts);
    ASSERT_TRUE(pane.CopyHeaderValue(pane.DateLabel()));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("Montag, 14. Dezember 2026 09:45"));
    QLabel other(QStringLiteral("anderes"));
    EXPECT_FALSE(pane.CopyHeaderValue(&other));
    EXPECT_FALSE(pane.CopyHeaderValue(nullptr));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("Montag, 14. Dezember 2026 09:45"));
}

// A language change puts the designed texts back into every label of the window; the
// header of the message shown keeps its subject, sender, recipient, date and categories.
TEST(ReadingPaneView, TheShownHeaderSurvivesALanguageChange)
{
    ShellTesting::EnsureApplication();
    TVelmoraReadingPane pane;
    TReadingPaneHeaderTexts texts;
    texts.Subject = "Re: Grundriss Obergeschoss";
    texts.Sender = "Jörg Weißenborn <joerg@example.test>";
    texts.Recipient = "An: Demo <demo@localhost>";
    texts.Date = "Dienstag, 15. Dezember 2026 06:30";
    pane.ShowHeaderTexts(texts);
    pane.ShowCategoryText("Projekt");
    for (QLabel* label : { pane.SubjectLabel(), pane.SenderLabel(), pane.DateLabel() })
        label->setText(QStringLiteral("Betreff"));
    pane.RefreshLocalization();
    EXPECT_EQ(pane.SubjectLabel()->text(), QString::fromStdString(texts.Subject));
    EXPECT_EQ(pane.SenderLabel()->text(), QString::fromStdString(texts.Sender));
    EXPECT_EQ(pane.DateLabel()->text(), QString::fromStdString(texts.Date));
}

// A subject or address wider than the pane is drawn shortened with "…" (it was cut off
// mid-letter); what is copied is the whole text. A short one is drawn as it is.
TEST(ReadingPaneView, LongHeaderLinesEndInAnEllipsisAndKeepTheirWholeText)
{
    ShellTesting::EnsureApplication();
    TVelmoraReadingPane pane;
    pane.resize(320, 500);
    pane.SetHeaderVisible(true);
    TReadingPaneHeaderTexts texts;
    texts.Subject = "Einladung zur Jahresversammlung des Vereins der Freunde und Förderer des Stadtmuseums";
    texts.Sender = "Geschäftsstelle des Fördervereins <geschaeftsstelle.foerderverein@stadtmuseum-beispiel.example>";
    texts.Recipient = "An: Demo";
    texts.Date = "Mo 09:45";
    pane.ShowHeaderTexts(texts);
    pane.show();
    QApplication::processEvents();
    for (QLabel* label : { pane.SubjectLabel(), pane.SenderLabel() }) {
        auto* line = dynamic_cast<TVelElidingLabel*>(label);
        ASSERT_NE(line, nullptr);
        const QString shown = line->ShownText();
        EXPECT_TRUE(shown.endsWith(QString::fromUtf8("…"))) << shown.toStdString();
        EXPECT_LE(line->fontMetrics().horizontalAdvance(shown), line->contentsRect().width());
    }
    EXPECT_EQ(pane.SubjectLabel()->text(), QString::fromStdString(texts.Subject));
    ASSERT_TRUE(pane.CopyHeaderValue(pane.SenderLabel()));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(texts.Sender));
    auto* recipient = dynamic_cast<TVelElidingLabel*>(pane.RecipientLabel());
    ASSERT_NE(recipient, nullptr);
    EXPECT_EQ(recipient->ShownText(), QStringLiteral("An: Demo"));
    EXPECT_FALSE(pane.CcLabel()->isVisible());

    // A long To line is cut at the pane's width; the Cc below it is seen whole, and each
    // line's tooltip holds it whole. The header grows by the Cc line and shrinks again.
    const int header = pane.RecipientLabel()->parentWidget()->height();
    texts.Recipient = "An: Demo User <demo@localhost>, Jörg Weber <joerg@example.test>, Kim Schneider <kim@example.test>, "
                      "Ole Hansen <ole@example.test>, Lena Schmidt <lena@example.test>";
    texts.Cc = "Cc: Ines <ines@example.test>";
    pane.ShowHeaderTexts(texts);
    QApplication::processEvents();
    EXPECT_TRUE(recipient->ShownText().endsWith(QString::fromUtf8("…"))) << recipient->ShownText().toStdString();
    EXPECT_EQ(recipient->toolTip(), QString::fromStdString(texts.Recipient));
    auto* cc = dynamic_cast<TVelElidingLabel*>(pane.CcLabel());
    ASSERT_NE(cc, nullptr);
    EXPECT_TRUE(cc->isVisible());
    EXPECT_EQ(cc->ShownText(), QString::fromStdString(texts.Cc));
    EXPECT_EQ(cc->toolTip(), QString::fromStdString(texts.Cc));
    EXPECT_GE(cc->geometry().top(), recipient->geometry().bottom());
    EXPECT_LT(cc->geometry().bottom(), pane.DateLabel()->geometry().top());
    EXPECT_EQ(pane.RecipientLabel()->parentWidget()->height(), header + cc->height());
    texts.Cc.clear();
    pane.ShowHeaderTexts(texts);
    QApplication::processEvents();
    EXPECT_FALSE(cc->isVisible());
    EXPECT_EQ(pane.RecipientLabel()->parentWidget()->height(), header);
}

}

namespace Velmora::UI::ReadingPaneTesting {

// A message is shown with the viewer's script engine off: whatever scripts it holds,
// the form state loads no listener, while the same page in a viewer with the engine on
// registers them.
TEST(ReadingPaneView, AMailsScriptsRegisterNoListeners)
{
    ShellTesting::EnsureApplication();
    const std::string page = "<form id=f><input id=a name=a><input type=submit></form><script>"
                             "document.getElementById('f').addEventListener('submit', (e) => { e.preventDefault(); });"
                             "document.getElementById('a').addEventListener('input', (e) => {"
                             " e.target.setCustomValidity('no'); });"
                             "</script>";
    QWidget parent;
    parent.resize(600, 400);
    TViewerReadingPaneBody body(&parent);
    HtmlViewer::THtmlPreparedDocument document;
    document.SourceHtml = page;
    document.PreparedHtml = page;
    document.Blocks = *HtmlViewer::BuildHtmlLayoutCached(page, 600);
    body.ShowPreparedHtml(document);
    EXPECT_EQ(body.Viewer()->Viewport()->FFormState->ScriptEventRuntime().ListenerCount(), 0);

    HtmlViewer::THtmlViewer scripted(&parent);
    scripted.SetEnableJavaScriptEngine(true);
    scripted.LoadPreparedHtml(document.PreparedHtml, document.Blocks, document.PreloadHints, document.SourceHtml);
    EXPECT_EQ(scripted.Viewport()->FFormState->ScriptEventRuntime().ListenerCount(), 2);
}

}
