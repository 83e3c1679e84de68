// The reading pane's widgets offscreen: header heights from the reading font size and
// the pane's position, and copying a header value.

#include "../Shell/ProgramRun.h"

#include "UI/Mail/ReadingPane.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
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

}
