// The prompt dialog in its six modes (each run modally, answered from inside the event
// loop), the shared instance behind the Prompt* routines, and the main window's folder
// prompts that reach it; and the window placement arithmetic and its stored sections.

#include "UI/Dialogs/PromptDialog.h"
#include "UI/Dialogs/WindowSizing.h"
#include "UI/Shell/MainFormFolderCommands.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Views/UiLocalization.h"
#include "UI/Views/VelComboBox.h"

#include "../ViewsTestSupport.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtGui/QFontMetrics>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

using namespace Velmora;
using namespace Velmora::UI;

namespace {

// Runs AStep once the dialog's event loop runs.
void WhenShown(std::function<void()> AStep) { QTimer::singleShot(0, qApp, std::move(AStep)); }

// Drops every carriage return, so a search for text joined with "\n" matches whichever line ending
// the file was written with. A file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const std::string& AFile)
{
    std::ifstream in(AFile);
    std::stringstream text;
    text << in.rdbuf();
    std::string result;
    for (char c : text.str())
        if (c != '\r')
            result += c;
    return result;
}

}

TEST(PromptDialog, TextIsReturnedAsTypedAndARequiredValueMustNotBeBlank)
{
    ViewsTest::EnsureWidgetApplication();
    FinalizeLocalization();
    TVelPromptDialog dialog;
    std::string value = "alt";
    bool stayedOpen = false;
    // Queued before the call that opens the dialog, because ExecuteText does not return until the
    // dialog is closed. The zero timer then fires inside the dialog's own loop. The captures by
    // reference hold because the step has run by the time the call returns.
    WhenShown([&] {
        EXPECT_EQ(dialog.DialogGlyphLabel()->text(), QStringLiteral(">"));
        EXPECT_EQ(dialog.InputEdit()->text(), QStringLiteral("alt"));
        // Three spaces count as blank for a required value, so this OK must leave the dialog open.
        // The second OK in the same step then ends the modal loop.
        dialog.InputEdit()->setText(QStringLiteral("   "));
        dialog.OkButton()->click();
        stayedOpen = dialog.isVisible();
        dialog.InputEdit()->setText(QStringLiteral("  Neuer Ordner  "));
        dialog.OkButton()->click();
    });
    ASSERT_TRUE(dialog.ExecuteText("Ordner", "Name:", value, true));
    EXPECT_TRUE(stayedOpen);
    // The blank check only decides whether OK may close. The spaces at both ends of the accepted
    // text must reach the caller untrimmed.
    EXPECT_EQ(value, "  Neuer Ordner  ");

    // Not required: an empty value closes with OK.
    WhenShown([&] {
        dialog.InputEdit()->clear();
        dialog.OkButton()->click();
    });
    EXPECT_TRUE(dialog.ExecuteText("Ordner", "Name:", value, false));
    EXPECT_EQ(value, "");
    // The step is queued before the value is set, which is harmless: it runs only once the
    // dialog's loop does, and by then the value is "bleibt". Cancel must leave the caller's string
    // as it was.
    WhenShown([&] { dialog.CancelButton()->click(); });
    value = "bleibt";
    EXPECT_FALSE(dialog.ExecuteText("Ordner", "Name:", value, false));
    EXPECT_EQ(value, "bleibt");
}

TEST(PromptDialog, ChoicePreselectsTheValueOrTheFirstEntry)
{
    ViewsTest::EnsureWidgetApplication();
    FinalizeLocalization();
    TVelPromptDialog dialog;
    // A value that is not in the list selects row 0, so a plain OK overwrites "nicht da" with
    // "Büro". The second run starts from "Privat", an entry that exists, and must return it rather
    // than the first one.
    std::string value = "nicht da";
    WhenShown([&] {
        EXPECT_EQ(dialog.ChoiceCombo()->currentIndex(), 0);
        EXPECT_TRUE(dialog.ChoiceCombo()->isVisible());
        EXPECT_FALSE(dialog.InputEdit()->isVisible());
        dialog.OkButton()->click();
    });
    ASSERT_TRUE(dialog.ExecuteChoice("Konto", "Wählen:", { "Büro", "Privat" }, value));
    EXPECT_EQ(value, "Büro");
    value = "Privat";
    WhenShown([&] { dialog.OkButton()->click(); });
    ASSERT_TRUE(dialog.ExecuteChoice("Konto", "Wählen:", { "Büro", "Privat" }, value));
    EXPECT_EQ(value, "Privat");
    // An empty list: OK cannot close, only Cancel.
    bool stayedOpen = false;
    // The click on Cancel is what ends this modal call. With no entry to return OK leaves the
    // dialog open, so a step that clicked only OK would keep the test waiting in ExecuteChoice.
    WhenShown([&] {
        dialog.OkButton()->click();
        stayedOpen = dialog.isVisible();
        dialog.CancelButton()->click();
    });
    EXPECT_FALSE(dialog.ExecuteChoice("Konto", "Wählen:", {}, value));
    EXPECT_TRUE(stayedOpen);
}

TEST(PromptDialog, QuestionsDraftsAndMessages)
{
    ViewsTest::EnsureWidgetApplication();
    FinalizeLocalization();
    TVelPromptDialog dialog;
    // One dialog object serves every mode in this test, so the captions, the glyph, its fill and
    // the visible buttons have to be set anew by each call. The later steps check that nothing is
    // carried over from the mode before.
    WhenShown([&] {
        EXPECT_EQ(dialog.OkButton()->text(), QStringLiteral("Ja"));
        EXPECT_EQ(dialog.CancelButton()->text(), QStringLiteral("Nein"));
        EXPECT_EQ(dialog.DialogGlyphLabel()->text(), QStringLiteral("?"));
        EXPECT_EQ(dialog.GlyphFill(), 0xFFE7A20Bu);
        EXPECT_TRUE(dialog.MessageMemo()->isVisible());
        EXPECT_EQ(dialog.MessageMemo()->toPlainText(), QStringLiteral("Zeile 1\nZeile 2"));
        EXPECT_EQ(dialog.height(), 220);
        dialog.OkButton()->click();
    });
    EXPECT_TRUE(dialog.Confirm("Löschen", "Zeile 1\nZeile 2"));

    WhenShown([&] {
        EXPECT_TRUE(dialog.DiscardButton()->isVisible());
        dialog.DiscardButton()->click();
    });
    // The draft question has three outcomes, so it returns a value of its own instead of a bool:
    // the discard button, a rejected dialog and OK are each run once and must stay distinct.
    EXPECT_EQ(dialog.AskSaveDraft("Entwurf", "Speichern?"), sdcDiscard);
    // Closing the window is a cancel.
    WhenShown([&] { dialog.reject(); });
    EXPECT_EQ(dialog.AskSaveDraft("Entwurf", "Speichern?"), sdcCancel);
    WhenShown([&] { dialog.OkButton()->click(); });
    EXPECT_EQ(dialog.AskSaveDraft("Entwurf", "Speichern?"), sdcSave);
    // The next question hides the discard button again.
    WhenShown([&] {
        EXPECT_FALSE(dialog.DiscardButton()->isVisible());
        dialog.CancelButton()->click();
    });
    EXPECT_FALSE(dialog.Confirm("Löschen", "Sicher?"));

    // An error offers no choice: the cancel button is hidden and OK alone closes the box. The
    // glyph and its fill must differ from those of the question shown just before.
    WhenShown([&] {
        EXPECT_EQ(dialog.DialogGlyphLabel()->text(), QStringLiteral("!"));
        EXPECT_EQ(dialog.GlyphFill(), 0xFFC83C32u);
        EXPECT_FALSE(dialog.CancelButton()->isVisible());
        dialog.OkButton()->click();
    });
    dialog.ShowError("Fehler", "Etwas ging schief.");
}

// A message longer than the memo's lines makes the box taller so that every line shows; a
// very long one is held at the tallest box and scrolls.
TEST(PromptDialog, ALongMessageMakesTheBoxTallerUntilItScrolls)
{
    ViewsTest::EnsureWidgetApplication();
    FinalizeLocalization();
    TVelPromptDialog dialog;
    // PrepareInfo fills and sizes the box without running it, so the heights can be read straight
    // after the call and no step has to be queued.
    dialog.PrepareInfo("Kurz", "Eine Zeile.");
    EXPECT_EQ(dialog.height(), 220);
    EXPECT_EQ(dialog.MessageMemo()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    const QString six = QStringLiteral("Konten: 2\nStatus: Verbunden\nDatenbank: /home/ines/.local/share/Velmora/profile.vmp\n"
                                       "DB-Schreibvorgänge: 1284 (UI 97, Hintergrund 1187)\nDB-Wartezeit gesamt/max.: 412/38 ms\n"
                                       "DB-Haltezeit gesamt/max.: 5630/211 ms");
    dialog.PrepareInfo("Velmora-Diagnose", six.toStdString());
    const QFontMetrics metrics(dialog.MessageMemo()->font());
    // The lower bound comes from the memo's own font, six lines times its line spacing, so the
    // check does not depend on which font the machine supplies.
    EXPECT_GE(dialog.MessageMemo()->height(), 6 * metrics.lineSpacing());
    // Whatever is not memo takes 220 - 92 = 128 pixels in the short box and must take the same
    // here, so all of the added height goes to the text.
    EXPECT_EQ(dialog.height() - dialog.MessageMemo()->height(), 220 - 92);
    EXPECT_EQ(dialog.MessageMemo()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // The buttons stay at the bottom of the taller box.
    EXPECT_EQ(dialog.findChild<QWidget*>(QStringLiteral("BottomBar"))->geometry().bottom() + 1, dialog.height());

    QString many;
    // Sixty lines are meant to need more than the 300 pixels the box may grow by. It stops at 520,
    // and only then may the scroll bar appear.
    for (int i = 0; i < 60; ++i)
        many += QStringLiteral("Zeile %1\n").arg(i);
    dialog.PrepareInfo("Lang", many.toStdString());
    EXPECT_EQ(dialog.height(), 220 + 300);
    EXPECT_EQ(dialog.MessageMemo()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);

    // Coming back from the tallest box, both the box and the memo must shrink to their base
    // heights. A size that could only grow would fail here.
    dialog.PrepareInfo("Kurz", "Wieder eine Zeile.");
    EXPECT_EQ(dialog.height(), 220);
    EXPECT_EQ(dialog.MessageMemo()->height(), 92);
}

// The window's folder prompts go to the shared dialog; without it they answer no.
TEST(PromptDialog, TheWindowsPromptsReachTheSharedDialog)
{
    ViewsTest::EnsureWidgetApplication();
    FinalizeLocalization();
    TVelWindowPrompts prompts(nullptr);
    // The answers without a shared dialog can be checked only while none exists, so this part is
    // skipped if one has been created already. For a draft the answer is sdcCancel, which neither
    // saves nor discards.
    if (SharedPromptDialog() == nullptr) {
        EXPECT_FALSE(PromptConfirm("Ordner löschen", "Sicher?"));
        std::string value = "x";
        EXPECT_FALSE(PromptText("T", "P", value, false));
        EXPECT_EQ(PromptSaveDraft("T", "P"), sdcCancel);
    }
    CreateApplicationDialogs();
    TVelPromptDialog* shared = SharedPromptDialog();
    ASSERT_NE(shared, nullptr);
    WhenShown([&] {
        EXPECT_EQ(shared->TitleLabel()->text(), QStringLiteral("Ordner löschen"));
        shared->OkButton()->click();
    });
    EXPECT_TRUE(prompts.Confirm("Ordner löschen", "Den Ordner „Alt“ löschen?"));
    WhenShown([&] {
        EXPECT_EQ(shared->DialogGlyphLabel()->text(), QStringLiteral("i"));
        shared->OkButton()->click();
    });
    prompts.Info("Ordnereigenschaften", "12 Nachrichten");
    // The shared dialogs go again, so that the windows of later tests start without them.
    DestroyApplicationDialogs();
}

TEST(WindowSizing, FittingAndClampingOnAWorkArea)
{
    const QRectF area(0, 0, 1920, 1040);
    int minWidth = 0, minHeight = 0;
    // Too large in both directions, so the size is cut to the area less 12 pixels on each side:
    // 1920 - 24 = 1896 and 1040 - 24 = 1016.
    EXPECT_EQ(FitRectToWorkArea(QRect(0, 0, 2000, 1200), area, minWidth, minHeight), QRect(12, 12, 1896, 1016));
    // A size that fits is kept and centred, whatever its old position: (1920 - 800) / 2 = 560 and
    // (1040 - 600) / 2 = 220.
    EXPECT_EQ(FitRectToWorkArea(QRect(0, 0, 800, 600), area, minWidth, minHeight), QRect(560, 220, 800, 600));
    // A narrow work area: at least 360 wide, never left of the area.
    EXPECT_EQ(FitRectToWorkArea(QRect(0, 0, 500, 300), QRectF(100, 0, 300, 1040), minWidth, minHeight).left(), 100);
    EXPECT_EQ(FitRectToWorkArea(QRect(0, 0, 500, 300), QRectF(100, 0, 300, 1040), minWidth, minHeight).width(), 360);
    // The minimum sizes are passed by reference and lowered when the area cannot hold them: 700 -
    // 24 = 676 replaces 800. The returned rectangle is of no interest here.
    minWidth = 800;
    FitRectToWorkArea(QRect(0, 0, 900, 600), QRectF(0, 0, 700, 1040), minWidth, minHeight);
    EXPECT_EQ(minWidth, 676);
    // Clamping moves before it cuts and knows no margin. 1700 + 400 would end at 2100, so the left
    // edge goes back to 1920 - 400 = 1520 with the size kept. In the next case 3000 is wider than
    // the area and is cut to 1920.
    EXPECT_EQ(ClampRectToWorkArea(QRect(1700, 100, 400, 300), area), QRect(1520, 100, 400, 300));
    EXPECT_EQ(ClampRectToWorkArea(QRect(-50, -20, 3000, 300), area), QRect(0, 0, 1920, 300));
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(3.5), 4);
}

TEST(WindowSizing, PlacementSectionsAreStoredTrimmedAndRestoredWithinLimits)
{
    ViewsTest::EnsureWidgetApplication();
    QTemporaryDir folder;
    InitializeWindowSettingsFile(folder.path().toStdString() + "/profil");
    const std::string file = WindowSettingsFile();
    {
        // A file that already holds other settings: the foreign section must survive the saving
        // below, and [Window.Message] has a size but no "Stored" entry.
        std::ofstream out(file);
        out << "[Appearance]\nStyle=Dark\n[Window.Message]\nWidth=100\nHeight=25000\n";
    }
    QWidget window;
    window.setGeometry(40, 50, 700, 500);
    // The spaces around the name must not reach the file. The section is [Window.Compose], and it
    // is restored further down under the trimmed name.
    SaveWindowPlacement(&window, " Compose ");
    SaveWindowPlacement(&window, "   ");
    const std::string text = ReadFile(file);
    SCOPED_TRACE(text);
    EXPECT_NE(text.find("[Window.Compose]\nStored=1\nLeft=40\nTop=50\nWidth=700\nHeight=500\nMaximized=0"), std::string::npos) << text;
    EXPECT_NE(text.find("[Appearance]\nStyle=Dark"), std::string::npos);
    // Without "Stored" nothing is restored.
    EXPECT_FALSE(RestoreWindowPlacement(&window, "Message"));
    {
        // Appended behind the settings code's back, after it has already written the file, so the
        // next restore must see what the file holds now.
        std::ofstream out(file, std::ios::app);
        out << "[Window.Small]\nStored=1\nLeft=10\nTop=10\nWidth=100\nHeight=100\n";
    }
    QWidget other;
    other.resize(900, 700);
    // A stored size of 100 x 100 is raised to the least size allowed, 320 x 240.
    ASSERT_TRUE(RestoreWindowPlacement(&other, "Small"));
    EXPECT_EQ(other.width(), 320);
    EXPECT_EQ(other.height(), 240);
    ASSERT_TRUE(RestoreWindowPlacement(&other, "Compose"));
    // Brought onto the (offscreen) display's work area.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The expected size is the smaller of the stored size and the display's work area, so the
    // check also holds on a display smaller than 700 x 500.
    EXPECT_EQ(other.size(), QSize(std::min(700, area.width()), std::min(500, area.height())));
    EXPECT_TRUE(area.contains(other.geometry()));
    EXPECT_FALSE(RestoreWindowPlacement(&other, ""));
    FinalizeWindowSettings();
    // The same section was restored a few lines above. After FinalizeWindowSettings the call must
    // report that nothing was restored.
    EXPECT_FALSE(RestoreWindowPlacement(&other, "Compose"));
}
