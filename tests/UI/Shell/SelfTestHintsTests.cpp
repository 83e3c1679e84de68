// The dialog self-test's hint coverage over a small window: which controls count, the walk
// order of the missing list, the file's form with and without missing hints, and the
// compose page read from its variable.

#include "UI/Shell/DialogSmoke.h"
#include "UI/Shell/SelfTestHints.h"
#include "velRibbon/Button/RibbonButton.h"

#include "ProgramRun.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTimeEdit>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

using namespace Velmora::UI;

namespace {

// Builds small trees of real Qt controls and checks what the hint walk counts, in which order it
// reports controls without a hint, and how the result is written as text. The helper template
// gives a control its parent, object name and tooltip in one call; the parent owns it, and the
// order of the calls fixes the order of the walk. The later tests cover the dialog self-test's
// plain decisions, which take values and need no window.
template <typename TWidget>
TWidget* HintTestControl(QWidget* AParent, const char* AName, const char* AHint)
{
    auto* widget = new TWidget(AParent);
    widget->setObjectName(QString::fromLatin1(AName));
    widget->setToolTip(QString::fromUtf8(AHint));
    return widget;
}

}

TEST(SelfTestHints, CountsNamedActionableControlsDepthFirstAndListsThoseWithoutHint)
{
    ShellTesting::EnsureApplication();
    QWidget form;
    form.setObjectName(QStringLiteral("Form"));
    auto* panel = new QWidget(&form);
    panel->setObjectName(QStringLiteral("Panel"));
    HintTestControl<QPushButton>(panel, "OkButton", "Übernehmen");
    // A hint of blanks only counts as missing, just like an empty one.
    HintTestControl<QLineEdit>(panel, "NameEdit", "   ");
    // This container has no name, yet the controls inside it are still found: the name decides
    // whether a control counts, not whether the walk goes on below it.
    auto* inner = new QWidget(panel);
    HintTestControl<QCheckBox>(inner, "FlagCheck", "");
    HintTestControl<QRadioButton>(inner, "DailyRadio", "Täglich");
    HintTestControl<QComboBox>(panel, "KindCombo", "");
    HintTestControl<QDateEdit>(&form, "StartDate", "Beginn");
    HintTestControl<QTimeEdit>(&form, "StartTime", "");
    HintTestControl<QToolButton>(&form, "MoreButton", "Mehr");
    // Ribbon buttons carry their hint through SetHint and not through the tooltip the helper sets,
    // so the walk has to ask them separately.
    auto* ribbon = new velRibbon::TVelRibbonButton(&form);
    ribbon->setObjectName(QStringLiteral("ReplyButton"));
    auto* hinted = new velRibbon::TVelRibbonButton(&form);
    hinted->setObjectName(QStringLiteral("ForwardButton"));
    hinted->SetHint(QStringLiteral("Weiterleiten"));
    // Not counted: no name, or not a control one acts on.
    HintTestControl<QPushButton>(&form, "", "");
    HintTestControl<QLabel>(&form, "CaptionLabel", "");
    // Nor the inner parts of Qt's own controls: a tab bar's scroll buttons.
    auto* tabs = new QTabBar(&form);
    tabs->setObjectName(QStringLiteral("PageTabs"));
    tabs->setUsesScrollButtons(true);
    for (int i = 0; i < 12; ++i)
        tabs->addTab(QStringLiteral("Seite %1").arg(i));
    // Twelve tabs do not fit into 80 pixels, so the bar really needs its scroll buttons.
    tabs->resize(80, 30);

    TVelHintCoverage coverage;
    CollectHintCoverage(&form, coverage);
    // Ten named controls: eight made by the helper and two ribbon buttons. Five have a usable
    // hint, which leaves five missing.
    EXPECT_EQ(coverage.Actionable, 10);
    // The order is that of creation, with each subtree finished first: FlagCheck lies deeper than
    // KindCombo but comes before it, because its container was created earlier. Class names appear
    // without their namespace.
    EXPECT_EQ(coverage.Missing, (std::vector<std::string> { "QLineEdit.NameEdit", "QCheckBox.FlagCheck", "QComboBox.KindCombo",
                                    "QTimeEdit.StartTime", "TVelRibbonButton.ReplyButton" }));
    // The text starts with the UTF-8 byte order mark, ends its lines with CR LF and puts an empty
    // line between the three counts and the list.
    EXPECT_EQ(HintCoverageText(coverage),
        "\xEF\xBB\xBF" "actionable=10\r\nwith-hint=5\r\nmissing=5\r\n\r\nQLineEdit.NameEdit\r\nQCheckBox.FlagCheck\r\n"
        "QComboBox.KindCombo\r\nQTimeEdit.StartTime\r\nTVelRibbonButton.ReplyButton\r\n");

    // Only shown windows count for the open-window walk.
    const int before = CollectOpenWindowHintCoverage().Actionable;
    form.show();
    // Compared with the count taken before, because other windows of this process may be open. The
    // difference is exactly this form, which was hidden until now.
    EXPECT_EQ(CollectOpenWindowHintCoverage().Actionable, before + 10);
}

TEST(SelfTestHints, WithEveryControlHintedTheFileHasThreeLines)
{
    TVelHintCoverage coverage;
    coverage.Actionable = 7;
    // The number with a hint is actionable minus missing, here 7 - 0. Without missing controls the
    // empty separator line is left out too.
    EXPECT_EQ(HintCoverageText(coverage), "\xEF\xBB\xBF" "actionable=7\r\nwith-hint=7\r\nmissing=0\r\n");
}

TEST(SelfTestHints, PromptOrderAndRecipientChecks)
{
    struct TOrderCase {
        bool OkDefault, CancelIsCancel;
        int OkLeft, CancelLeft;
        bool Fine;
    };
    // Only the first row passes: OK is the default, Cancel cancels, and OK stands strictly to the
    // left. Equal positions, 300 and 300, fail.
    const TOrderCase orders[] = { { true, true, 300, 412, true }, { true, true, 412, 300, false }, { false, true, 300, 412, false },
        { true, false, 300, 412, false }, { true, true, 300, 300, false } };
    for (const TOrderCase& entry : orders)
        EXPECT_EQ(DialogSmokePromptOrderOk(entry.OkDefault, entry.CancelIsCancel, entry.OkLeft, entry.CancelLeft), entry.Fine)
            << entry.OkLeft << " " << entry.CancelLeft;
    const std::string set = "a@selftest.velmora.invalid; b@selftest.velmora.invalid";
    EXPECT_TRUE(DialogSmokeRecipientsPreserved(set, set));
    // The same two addresses with a comma instead of the semicolon already count as changed, so
    // the text is compared and not the parsed list.
    EXPECT_FALSE(DialogSmokeRecipientsPreserved(set, "a@selftest.velmora.invalid, b@selftest.velmora.invalid"));
    EXPECT_TRUE(DialogSmokeRecipientsCommitted(""));
    EXPECT_FALSE(DialogSmokeRecipientsCommitted("b@selftest.velmora.invalid"));
}

TEST(SelfTestHints, ComposePageIsClampedAndZeroForNoNumber)
{
    // Numbers are clamped to 0 through 4, so 9 gives 4 and -3 gives 0. Blanks around a number are
    // ignored, but "2x" is no number. The long row of nines does not fit an integer and gives 0,
    // not the upper limit.
    const std::pair<const char*, int> cases[] = { { "9", 4 }, { "-3", 0 }, { "a", 0 }, { "", 0 }, { " 2 ", 2 }, { "3", 3 },
        { "2x", 0 }, { "99999999999999999999", 0 } };
    for (const auto& [text, page] : cases)
        EXPECT_EQ(DialogSmokeComposePage(text), page) << text;
}
