// The design panel's scrolling of an element into view (the rule over rectangles and the
// scroll area over a laid-out report) and the multi-line text window driven with Qt Test
// offscreen: its texts, the variable box, inserting at the caret and the callback once
// however the window closes.

#include "../Painting/ReportGuiSupport.h"

#include "velReport/Designer/SurfaceFrame.h"
#include "velReport/Designer/SurfaceWidget.h"
#include "velReport/Designer/TextEditorForm.h"
#include "velReport/Document/Report.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>

using namespace velReport;

namespace {

// X and Y are the expected scroll position, the new left and top of the view; Name is printed when
// a case fails.
struct TEnsureVisibleCase {
    const char* Name;
    TvrSurfaceRect Element;
    TvrSurfaceRect View;
    bool Scrolls;
    double X;
    double Y;
};

} // namespace

TEST(SurfaceFrameRule, EnsureVisibleMovesOnlyWhatIsOutOfView)
{
    // The view is 400 x 300 at (100, 200) unless a case says otherwise.
    const TvrSurfaceRect view {100, 200, 500, 500};
    // An element that has to move ends up 16 px inside the view: top 250 gives 234 and top 800
    // gives 784. A top or left less than 20 px from the far edge counts as out of view, unless the
    // whole element is inside: 485 to 495 stays, 485 to 520 goes to 469. Each axis moves by
    // itself, so an element to the right keeps y at 200. Results below zero become 0, as 8 - 16
    // does.
    const TEnsureVisibleCase cases[] = {
        {"fully in view", {150, 250, 250, 300}, view, false, 100, 200},
        {"taller than the view, top inside", {150, 250, 250, 900}, view, true, 100, 234},
        {"below the view", {150, 800, 250, 830}, view, true, 100, 784},
        {"above the view", {150, 50, 250, 80}, view, true, 100, 34},
        {"fully inside, top within 20 px of the bottom", {150, 485, 250, 495}, view, false, 100, 200},
        {"top within 20 px of the bottom, bottom below", {150, 485, 250, 520}, view, true, 100, 469},
        {"right of the view", {700, 250, 760, 280}, view, true, 684, 200},
        {"above, left within 20 px of the right edge", {490, 150, 495, 180}, view, true, 474, 134},
        {"near the left edge, never negative", {8, 250, 60, 280}, view, true, 0, 200},
        {"near the top edge, never negative", {150, 10, 250, 40}, view, true, 100, 0},
        {"not laid out", {}, view, false, 100, 200},
        {"zero-width line of some height", {300, 900, 300, 960}, view, true, 100, 884},
    };
    for (const TEnsureVisibleCase& c : cases) {
        // Started at -1 so that a case without scrolling shows the function still writes the
        // view's present position, 100 and 200.
        double x = -1, y = -1;
        EXPECT_EQ(VrEnsureVisiblePosition(c.Element, c.View, x, y), c.Scrolls) << c.Name;
        EXPECT_DOUBLE_EQ(x, c.X) << c.Name;
        EXPECT_DOUBLE_EQ(y, c.Y) << c.Name;
    }
}

// Lays out a page with a 20 mm header, an 80 mm data band and a 20 mm footer in a frame of 400 x
// 300 px, so that the footer starts below the view and the text lies within it.
class SurfaceFrameView : public ::testing::Test {
protected:
    // This runs before a fixture object exists. SetUp would be too late, because the member Frame
    // is a widget and Qt needs its application object before the first widget is made.
    static void SetUpTestSuite() { PaintTesting::EnsureReportGui(); }
    void SetUp() override
    {
        Page = Report.AddPage();
        Report.GetPage(0)->AddBand(bkPageHeader, 20000);
        Data = Page->AddBand(bkMasterData, 80000);
        Footer = Page->AddBand(bkPageFooter, 20000);
        Text = Data->AddObject<TvrTextObject>();
        Text->SetBounds(2000, 2000, 40000, 6000);
        Frame.resize(400, 300);
        Frame.Surface().SetReport(&Report);
        Frame.show();
    }

    // Declared before Frame and therefore destroyed after it, since the frame's surface is given
    // this report's address.
    TvrReport Report;
    TvrPage* Page = nullptr;
    TvrBand* Data = nullptr;
    TvrBand* Footer = nullptr;
    TvrTextObject* Text = nullptr;
    TvrSurfaceFrame Frame;
};

TEST_F(SurfaceFrameView, ABandBelowScrollsItsBarSixteenPixelsBelowTheTopAndAnElementInViewStays)
{
    // A scroll bar limits its value to its range; were the widget short, the bar could not reach
    // the position expected below.
    ASSERT_GT(Frame.SurfaceWidget()->height(), 1000) << "the surface sizes its widget, the scrolled extent";
    const TvrSurfaceRect bar = Frame.Surface().ElementBounds(Footer);
    // Makes sure the footer really starts out of view, so the scroll cannot pass by standing
    // still.
    ASSERT_GT(bar.Top, 300 + 16);
    Frame.EnsureVisible(Footer);
    // The layout works in fractions of a pixel while the scroll bar holds whole ones, hence the
    // rounding.
    EXPECT_EQ(Frame.verticalScrollBar()->value(), static_cast<int>(std::lround(bar.Top - 16)));
    EXPECT_EQ(Frame.horizontalScrollBar()->value(), 0);
    // The footer is in view now: asking again moves nothing, nor does the last band's object
    // once it is in view.
    const int scrolled = Frame.verticalScrollBar()->value();
    Frame.EnsureVisible(Footer);
    EXPECT_EQ(Frame.verticalScrollBar()->value(), scrolled);

    Frame.verticalScrollBar()->setValue(0);
    Frame.EnsureVisible(Text);
    EXPECT_EQ(Frame.verticalScrollBar()->value(), 0) << "the data band's text is in the first 300 px";
}

TEST_F(SurfaceFrameView, AnElementNotLaidOutScrollsNothing)
{
    // A position other than 0 shows the difference between staying put and jumping to the start.
    Frame.verticalScrollBar()->setValue(120);
    TvrTextObject loose;  // in no band: what a deleted object's lookup finds
    Frame.EnsureVisible(&loose);
    // Null is accepted as well and leaves both bars alone.
    Frame.EnsureVisible(nullptr);
    EXPECT_EQ(Frame.verticalScrollBar()->value(), 120);
    EXPECT_EQ(Frame.horizontalScrollBar()->value(), 0);
}

// ---- The multi-line text window ---------------------------------------------------------

namespace {

// Accepted starts as true, so a test that expects a refusal passes just when the callback has
// really written false.
struct TTextWindowOutcome {
    int Calls = 0;
    bool Accepted = true;
    std::string Text;
};

// The callback keeps a reference to AOutcome, so the outcome has to live until the window has
// closed. The window comes back as a plain pointer, which the tests put into a QPointer because it
// deletes itself.
TvrTextEditorForm* TextWindowOpen(TTextWindowOutcome& AOutcome, const std::vector<std::string>& AItems = {})
{
    return TvrTextEditorForm::Edit("Text bearbeiten – Textfeld  text_1", "Sehr geehrte Damen und Herren,", AItems,
        [&AOutcome](bool AAccepted, const std::string& AText) {
            ++AOutcome.Calls;
            AOutcome.Accepted = AAccepted;
            AOutcome.Text = AText;
        });
}

std::vector<std::string> TextWindowItems(const QComboBox* ABox)
{
    std::vector<std::string> items;
    for (int i = 0; i < ABox->count(); ++i)
        items.push_back(ABox->itemText(i).toStdString());
    return items;
}

} // namespace

TEST(TextWindow, GermanTextsAndOnlyNewInsertItemsBehindTheTitle)
{
    PaintTesting::EnsureReportGui();
    // The fixed entries come first, behind the prompt. Of the three items passed in, [Page] is
    // among them already and the second [Kunden.Name] is a repeat, so one new entry is added at
    // the end.
    EXPECT_EQ(VrTextEditorVariables({"[Kunden.Name]", "[Page]", "[Kunden.Name]"}),
        (std::vector<std::string> {"einfügen …", "[Page]", "[TotalPages]", "[Date]", "[Time]", "[Title]", "[Kunden.Name]"}));

    TTextWindowOutcome outcome;
    QPointer<TvrTextEditorForm> form = TextWindowOpen(outcome, {"[Kunden.Name]", "[Page]"});
    EXPECT_EQ(form->VariableBox()->currentText().toStdString(), "einfügen …");
    EXPECT_EQ(TextWindowItems(form->VariableBox()),
        (std::vector<std::string> {"einfügen …", "[Page]", "[TotalPages]", "[Date]", "[Time]", "[Title]", "[Kunden.Name]"}));
    EXPECT_EQ(form->windowTitle().toStdString(), "Text bearbeiten – Textfeld  text_1");
    EXPECT_EQ(form->OkButton()->text().toStdString(), "Übernehmen");
    EXPECT_EQ(form->CancelButton()->text().toStdString(), "Abbrechen");
    // The label is looked up by its text among the window's children, so its place in the layout
    // does not matter.
    bool variableLabel = false;
    for (QLabel* label : form->findChildren<QLabel*>())
        variableLabel = variableLabel || label->text() == QStringLiteral("Variable:");
    EXPECT_TRUE(variableLabel);
    EXPECT_EQ(form->size(), QSize(480, 320));
    form->CancelButton()->click();
    // Cancelling closes the window as well, and the two together may report just once.
    EXPECT_EQ(outcome.Calls, 1);
    EXPECT_FALSE(outcome.Accepted);
}

TEST(TextWindow, ChosenVariableGoesToTheCaretAndThePromptComesBack)
{
    PaintTesting::EnsureReportGui();
    TTextWindowOutcome outcome;
    QPointer<TvrTextEditorForm> form = TextWindowOpen(outcome);
    // textCursor returns a copy; moving it has no effect on the memo until it is set back.
    QTextCursor cursor = form->Memo()->textCursor();
    cursor.setPosition(4);  // after "Sehr"
    form->Memo()->setTextCursor(cursor);
    // Index 0 is the prompt, followed by [Page], [TotalPages] and [Date].
    form->VariableBox()->setCurrentIndex(3);  // [Date]
    EXPECT_EQ(form->Memo()->toPlainText().toStdString(), "Sehr[Date] geehrte Damen und Herren,");
    // Position 4 plus the six characters of "[Date]".
    EXPECT_EQ(form->Memo()->textCursor().position(), 10) << "the caret behind the inserted text";
    // Going back to the prompt inserts nothing itself, and it lets the same variable be chosen
    // again, as that is then a change of index.
    EXPECT_EQ(form->VariableBox()->currentIndex(), 0);
    EXPECT_EQ(form->VariableBox()->currentText().toStdString(), "einfügen …");
    form->OkButton()->click();
    EXPECT_EQ(outcome.Calls, 1);
    EXPECT_TRUE(outcome.Accepted);
    EXPECT_EQ(outcome.Text, "Sehr[Date] geehrte Damen und Herren,");
    // Deletion on closing is a posted event. No event loop runs in the test, so it is delivered by
    // hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull()) << "the window deletes itself on closing";
}

TEST(TextWindow, TheTitleBarAndEscapeCallBackOnceNotAccepted)
{
    PaintTesting::EnsureReportGui();
    // Both ways of closing must end the same: one call, not accepted, with the memo's text.
    for (const bool escape : {false, true}) {
        TTextWindowOutcome outcome;
        QPointer<TvrTextEditorForm> form = TextWindowOpen(outcome);
        // A text unlike the one the window opened with proves that the callback gets the memo's
        // present content even when it is refused.
        form->Memo()->setPlainText("Neuer Text");
        if (escape)
            QTest::keyClick(form->Memo(), Qt::Key_Escape);
        else
            form->close();  // what the title bar's close button does
        // The QPointer is null if the window is already gone, so the second close touches just a
        // living one.
        if (form)
            form->close();  // closing again runs no second callback
        EXPECT_EQ(outcome.Calls, 1) << escape;
        EXPECT_FALSE(outcome.Accepted) << escape;
        EXPECT_EQ(outcome.Text, "Neuer Text") << escape;
        // Delivered within the round, while the outcome that the callback refers to still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
