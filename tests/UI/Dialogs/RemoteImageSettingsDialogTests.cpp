// The settings dialog for automatic downloads: the flags and counts it shows from the
// consent store, what OK writes, "Liste leeren" with its question, and the reading pane's
// images menu that opens it.

#include "../ViewsTestSupport.h"
#include "../../Infrastructure/Net/TestPeers.h"

#include "HtmlViewer/MailPrep/RemoteImageConsent.h"
#include "UI/Dialogs/RemoteImageSettingsDialog.h"
#include "UI/Mail/MailFrame.h"
#include "UI/Mail/ReadingPane.h"
#include "UI/Views/UiLocalization.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <vector>

using namespace Velmora;
using namespace Velmora::UI;
namespace Peers = Velmora::Infrastructure::Testing;

namespace {

// A test starts with a path for the store and nothing written to it by the fixture. The same path
// goes to the dialog and to the free functions of HtmlViewer, so what the dialog shows or writes
// can be compared with the store itself.
class RemoteImageSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt needs its application object before the first widget is constructed, and the tests
        // build dialogs and frames directly in their bodies.
        ViewsTest::EnsureWidgetApplication();
        // The expected texts are the German ones, whatever an earlier test switched to.
        InitializeLocalization("Languages", "de");
        FStore = FFolder.File("profile.vmp");
    }
    Peers::TTempFolder FFolder;
    std::string FStore;
};

TEST_F(RemoteImageSettings, WithoutAStoreBothAreTickedAndOkWritesWhatIsTicked)
{
    TVelRemoteImageSettingsDialog dialog;
    dialog.Prepare(FStore);
    EXPECT_TRUE(dialog.BlockCheck()->isChecked());
    EXPECT_TRUE(dialog.PermitCheck()->isChecked());
    EXPECT_EQ(dialog.SummaryLabel()->text(), QString::fromUtf8("0 sichere Absender, 0 sichere Domänen"));
    EXPECT_FALSE(dialog.ClearButton()->isEnabled());
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Einstellungen für automatischen Download"));
    // open() returns at once, unlike exec(), so the test can go on to press the buttons itself.
    dialog.open();
    ASSERT_TRUE(dialog.isVisible());
    // QWidget::focusWidget() names the child that last took the focus inside this dialog, so the
    // check does not depend on the window being active.
    EXPECT_EQ(dialog.focusWidget(), dialog.BlockCheck());
    dialog.BlockCheck()->click();
    EXPECT_FALSE(dialog.BlockCheck()->isChecked());
    dialog.OkButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Reading the flags past the dialog shows that OK wrote them to the store and did not merely
    // keep them in the check boxes.
    const HtmlViewer::TRemoteImagePolicyFlags flags = HtmlViewer::ReadRemoteImagePolicyFlags(FStore);
    EXPECT_FALSE(flags.BlockAutomaticDownloads);
    EXPECT_TRUE(flags.PermitTrustedSenders);
    // Shown again, the dialog reads what was written.
    dialog.Prepare(FStore);
    // The stored pair is now false and true, so mixing up the two flags on writing or reading
    // would fail here.
    EXPECT_FALSE(dialog.BlockCheck()->isChecked());
    EXPECT_TRUE(dialog.PermitCheck()->isChecked());
}

TEST_F(RemoteImageSettings, CancelWritesNothing)
{
    TVelRemoteImageSettingsDialog dialog;
    dialog.Prepare(FStore);
    dialog.open();
    // Both boxes are flipped away from their initial ticks, so a write of either flag would show
    // in the values read below.
    dialog.BlockCheck()->click();
    dialog.PermitCheck()->click();
    dialog.CancelButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    const HtmlViewer::TRemoteImagePolicyFlags flags = HtmlViewer::ReadRemoteImagePolicyFlags(FStore);
    EXPECT_TRUE(flags.BlockAutomaticDownloads);
    EXPECT_TRUE(flags.PermitTrustedSenders);
}

TEST_F(RemoteImageSettings, ClearAsksFirstAndEmptiesBothListsButLeavesTheFlags)
{
    HtmlViewer::TRemoteImagePolicyFlags written;
    // The flag is stored as false, the opposite of what is read without a store. If clearing reset
    // the flags to their defaults, the last check of this test would see true.
    written.PermitTrustedSenders = false;
    ASSERT_TRUE(HtmlViewer::WriteRemoteImagePolicyFlags(FStore, written));
    // Two senders against one domain give the summary different numbers, so swapped counts cannot
    // pass.
    ASSERT_TRUE(HtmlViewer::AddRemoteImageSafeSender(FStore, "bank@bank.test"));
    ASSERT_TRUE(HtmlViewer::AddRemoteImageSafeSender(FStore, "shop@shop.test"));
    ASSERT_TRUE(HtmlViewer::AddRemoteImageSafeDomain(FStore, "news@zeitung.test"));
    TVelRemoteImageSettingsDialog dialog;
    std::vector<std::string> questions;
    bool answer = false;
    // The handler captures answer by reference, so the same handler says no to the first click and
    // yes to the second.
    dialog.Presenter().Confirm = [&](const std::string&, const std::string& AText) {
        questions.push_back(AText);
        return answer;
    };
    dialog.Prepare(FStore);
    EXPECT_FALSE(dialog.PermitCheck()->isChecked());
    EXPECT_EQ(dialog.SummaryLabel()->text(), QString::fromUtf8("2 sichere Absender, 1 sichere Domänen"));
    ASSERT_TRUE(dialog.ClearButton()->isEnabled());
    dialog.open();
    // "No" keeps both lists.
    dialog.ClearButton()->click();
    // The size is asserted before questions[0] is read, because an index into an empty vector is
    // undefined behaviour.
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "Sollen alle sicheren Absender und Domänen entfernt werden?");
    EXPECT_EQ(HtmlViewer::CountRemoteImageSafeEntries(FStore).Senders, 2);
    EXPECT_TRUE(dialog.ClearButton()->isEnabled());
    // "Yes" empties them at once, even when the dialog is then cancelled.
    answer = true;
    dialog.ClearButton()->click();
    // No second Prepare runs in between, so the dialog itself must refresh the label and the
    // button after clearing.
    EXPECT_EQ(dialog.SummaryLabel()->text(), QString::fromUtf8("0 sichere Absender, 0 sichere Domänen"));
    EXPECT_FALSE(dialog.ClearButton()->isEnabled());
    EXPECT_FALSE(dialog.PermitCheck()->isChecked());
    // Cancel discards changes to the check boxes, but the cleared lists stay cleared: the counts
    // read next are 0 and 0.
    dialog.CancelButton()->click();
    const HtmlViewer::TRemoteImageSafeEntryCounts counts = HtmlViewer::CountRemoteImageSafeEntries(FStore);
    EXPECT_EQ(counts.Senders, 0);
    EXPECT_EQ(counts.Domains, 0);
    const HtmlViewer::TRemoteImagePolicyFlags flags = HtmlViewer::ReadRemoteImagePolicyFlags(FStore);
    EXPECT_TRUE(flags.BlockAutomaticDownloads);
    EXPECT_FALSE(flags.PermitTrustedSenders);
}

TEST_F(RemoteImageSettings, TheReadingPanesImagesMenuOpensTheDialogOnTheFramesStore)
{
    TVelmoraFrame frame;
    std::vector<std::string> opened;
    bool answer = false;
    // The runner takes the place of the dialog. It records the store it is given, and its return
    // value must come back out of RemoteImageSettingsClick().
    frame.RemoteImageSettingsRunner = [&](const std::string& AStore) {
        opened.push_back(AStore);
        return answer;
    };
    // The bar's arrow opens the images menu with the settings entry.
    QToolButton* button = frame.ReadingPaneView()->RemoteImageSettingsButton();
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->menu(), nullptr);
    QAction* item = frame.ReadingPaneView()->RemoteImageSettingsAction();
    ASSERT_TRUE(button->menu()->actions().contains(item));
    EXPECT_EQ(item->text(), QString::fromUtf8("Einstellungen für den automatischen Download ändern..."));
    EXPECT_EQ(button->toolTip(), item->text());
    item->trigger();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_FALSE(frame.RemoteImageSettingsClick());
    answer = true;
    EXPECT_TRUE(frame.RemoteImageSettingsClick());
    // One call came from the triggered menu entry and two from calling the click method directly,
    // which makes three.
    EXPECT_EQ(opened.size(), 3u);
}

}

namespace {

TEST_F(RemoteImageSettings, AnsichtImBrowserWithoutADisplayedMessageShowsTheReasonAndOpensNothing)
{
    TVelmoraFrame frame;
    std::vector<std::string> opened;
    std::vector<std::string> errors;
    // Both outcomes are recorded, the opener and the error handler, so the test can require
    // exactly one message and no opened view.
    frame.BrowserViewOpener = [&](const std::string& AId, const std::string&, const std::vector<std::string>&) {
        opened.push_back(AId);
    };
    frame.BrowserViewError = [&](const std::string& AText) { errors.push_back(AText); };
    QAction* item = frame.ReadingPaneView()->ViewInBrowserAction();
    ASSERT_NE(item, nullptr);
    // The entry sits in the same menu as the settings entry, behind the arrow button of the images
    // bar.
    ASSERT_TRUE(frame.ReadingPaneView()->RemoteImageSettingsButton()->menu()->actions().contains(item));
    EXPECT_EQ(item->text(), QStringLiteral("Ansicht im Browser"));
    item->trigger();
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Fuer diese Nachricht ist keine Browseransicht verfuegbar.");
}

}
