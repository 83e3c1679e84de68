// The recipient editor: the pending text cut into chips (quotes, angle brackets, commas
// only after an address), keys, the whole text written and read, and chip geometry.

#include "UI/Views/MailRecipientEdit.h"

#include "ViewsTestSupport.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

using namespace Velmora::UI;

namespace {

// Delivers the press straight to the line edit through sendEvent, so it is handled before the call
// returns and needs neither focus nor a shown window. The character goes in as AText beside the
// key code, because a line edit inserts an event's text, not its key.
void Type(QLineEdit* AEdit, int AKey, const QString& AText, Qt::KeyboardModifiers AModifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, AKey, AModifiers, AText);
    QApplication::sendEvent(AEdit, &press);
}

using V = std::vector<std::string>;

}

TEST(RecipientEdit, PendingTextIsCutIntoChips)
{
    ViewsTest::EnsureWidgetApplication();
    struct TCase {
        const char* Pasted;
        V Chips;
        const char* Pending;
    } cases[] = {
        { "anna@example.org, bernd@example.org", { "anna@example.org" }, "bernd@example.org" },
        { "Müller, Anna <anna@example.org>; ", { "Müller, Anna <anna@example.org>" }, "" },
        { "\"Team; Nord\" <team@example.org>; x", { "\"Team; Nord\" <team@example.org>" }, "x" },
        { "Anna, Bernd", {}, "Anna, Bernd" },
        { "a@x.de;A@X.DE;  b@x.de", { "a@x.de" }, "b@x.de" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Pasted);
        // A fresh edit for each case, so no chip of an earlier case can hide a duplicate or add to
        // the list.
        TMailRecipientEdit edit;
        edit.Editor()->setText(QString::fromUtf8(c.Pasted));
        EXPECT_EQ(edit.Recipients(), c.Chips);
        EXPECT_EQ(edit.PendingText(), c.Pending);
    }
}

TEST(RecipientEdit, KeysCommitAndRemove)
{
    ViewsTest::EnsureWidgetApplication();
    TMailRecipientEdit edit;
    int changes = 0;
    edit.OnChangeTracking = [&](QObject*) { ++changes; };
    edit.Editor()->setText(QStringLiteral("Anna"));
    Type(edit.Editor(), Qt::Key_Comma, QStringLiteral(","));
    // A comma after a mere name stays text, as in "Müller, Anna"; the semicolon below cuts the
    // same name into a chip.
    EXPECT_EQ(edit.PendingText(), "Anna,");
    edit.Editor()->setText(QStringLiteral("Anna"));
    Type(edit.Editor(), Qt::Key_Semicolon, QStringLiteral(";"));
    EXPECT_EQ(edit.Recipients(), V { "Anna" });
    EXPECT_EQ(edit.PendingText(), "");
    edit.Editor()->setText(QStringLiteral("b@x.de"));
    Type(edit.Editor(), Qt::Key_Comma, QStringLiteral(","));
    EXPECT_EQ(edit.Recipients(), (V { "Anna", "b@x.de" }));
    // Ctrl+Enter goes to the edit; Enter commits.
    edit.Editor()->setText(QStringLiteral("c@x.de"));
    Type(edit.Editor(), Qt::Key_Return, QString(), Qt::ControlModifier);
    EXPECT_EQ(edit.Recipients().size(), 2u);
    Type(edit.Editor(), Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(edit.Recipients().size(), 3u);
    // Backspace in an empty pending text removes the last chip.
    Type(edit.Editor(), Qt::Key_Backspace, QString());
    EXPECT_EQ(edit.Recipients(), (V { "Anna", "b@x.de" }));
    EXPECT_GT(changes, 0);
}

TEST(RecipientEdit, TheWholeTextAndTheChipWidths)
{
    ViewsTest::EnsureWidgetApplication();
    TMailRecipientEdit edit;
    edit.resize(600, 28);
    int changes = 0;
    edit.OnChangeTracking = [&](QObject*) { ++changes; };
    edit.SetText("a; bernd@x.de");
    EXPECT_EQ(edit.Text(), "a; bernd@x.de");
    // Setting the whole text reports one change, however many chips it makes, and setting the same
    // text again reports none.
    EXPECT_EQ(changes, 1);
    edit.SetText("a; bernd@x.de");
    EXPECT_EQ(changes, 1);
    edit.SetText("a; bernd@x.de; c");
    EXPECT_EQ(changes, 2);
    edit.SetText("a; BERND@x.de; A");
    // The last "A" differs from "a" only in case and is dropped, while "BERND" shows that the new
    // spelling replaces the one set before.
    EXPECT_EQ(edit.Recipients(), (V { "a", "BERND@x.de" }));
    edit.SetText("a; abcdefghij");
    ASSERT_EQ(edit.ChipRects().size(), 2u);
    EXPECT_EQ(edit.ChipRects()[0].width(), 70);
    EXPECT_GE(edit.ChipRects()[1].width(), 104);
    // A chip is never narrower than its text: the room left of the close mark holds it.
    edit.SetText("Demo <demo@localhost>; joerg@example.test; WWWWWWWWWW");
    QFont chipFont = edit.Editor()->font();
    chipFont.setPixelSize(14);
    const QFontMetricsF metrics(chipFont);
    const V recipients = edit.Recipients();
    ASSERT_EQ(edit.ChipRects().size(), recipients.size());
    // Of each chip's width 26 is not available to the text, so a chip of 70 leaves 44. The half
    // unit allows for fractional text widths against whole chip widths.
    for (size_t i = 0; i < recipients.size(); ++i)
        EXPECT_GE(edit.ChipRects()[i].width() - 26, metrics.horizontalAdvance(QString::fromStdString(recipients[i])) - 0.5)
            << recipients[i];
    // Many chips scroll left so the edit keeps 84 units.
    edit.resize(200, 28);
    edit.SetText("eins@example.org; zwei@example.org; drei@example.org");
    edit.LayoutChips();
    EXPECT_GE(edit.Editor()->width(), 84);
    EXPECT_LT(edit.ChipRects()[0].left(), 0);
    // The leading spaces of the pending text do not reach the whole text, which joins it to the
    // chips with "; ".
    edit.SetPendingText("  vier");
    EXPECT_EQ(edit.Text(), "eins@example.org; zwei@example.org; drei@example.org; vier");
}
