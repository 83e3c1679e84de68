// The image and link properties dialogs: the aspect ratio and its bounds, what is
// validated with and without the image's own size, the locale's number format, the page
// anchor, and which link addresses are accepted.

#include "UI/Dialogs/AddressBookDialog.h"
#include "UI/Dialogs/ImagePropertiesDialog.h"
#include "UI/Dialogs/LinkPropertiesDialog.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

using namespace Velmora::UI;
using ::velRichEditor::TVelEditorObjectAnchor;
using ::velRichEditor::TVelEditorObjectLayout;
using ::velRichEditor::TVelEditorTextWrap;

namespace {

// One text for all position and distance fields: the message does not say which of them was
// refused.
constexpr const char* kPixelError = "Bitte gültige Pixelwerte für Position und Abstände eingeben.";

// Each test gets a new dialog and a default image layout. The number locale is set to German
// explicitly, so that "12,5" parses alike whatever the machine's own locale is.
class ImagePropertiesDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FDialog = std::make_unique<TVelImagePropertiesDialog>();
        FDialog->SetNumberLocale(QLocale(QLocale::German, QLocale::Germany));
        FLayout = TVelEditorObjectLayout::CreateDefault(::velRichEditor::TVelEditorObjectKind::veokImage);
    }
    // Hands over FLayout as it stands at the call, so a test that needs another layout has to
    // change the member first. Calling it again on the same dialog starts a new edit, with the
    // earlier result and message reset.
    void Begin(int AWidth, int AHeight, bool AExplicit = true)
    {
        FDialog->BeginEdit(QStringLiteral("cid:bild"), QStringLiteral("Bild"), AWidth, AHeight, AExplicit, false, FLayout);
    }
    std::unique_ptr<TVelImagePropertiesDialog> FDialog;
    TVelEditorObjectLayout FLayout;
};

TEST_F(ImagePropertiesDialogTest, AspectRatioKeepsTheOtherSideInBounds)
{
    // The ratio is width / height as given to Begin. 600 x 400 gives 1.5, so a width of 300 makes
    // the height 300 / 1.5 = 200, and a height of 100 makes the width 150. For 1 x 50000 the
    // computed height is 50000, which is held at 32767.
    const struct {
        int Width, Height;
        bool TypeWidth;
        QString Typed;
        QString Expected;
    } cases[] = {
        { 600, 400, true, "300", "200" },
        { 600, 400, false, "100", "150" },
        { 1, 50000, true, "1", "32767" },
        // Height 0: ratio 1.
        { 80, 0, true, "55", "55" },
        // Width 0: the ratio is 0.0001.
        { 0, 50, true, "1", "10000" },
        // Halves go to the even neighbour: 5 / 2 = 2.5 and 7 / 2 = 3.5.
        { 2, 1, true, "5", "2" },
        { 2, 1, true, "7", "4" },
        // Not an integer above 0: the other side stays.
        { 600, 400, true, "abc", "400" },
        { 600, 400, true, "0", "400" },
    };
    for (const auto& each : cases) {
        Begin(each.Width, each.Height);
        QLineEdit* typed = each.TypeWidth ? FDialog->WidthEdit() : FDialog->HeightEdit();
        typed->clear();
        // Real key presses, so the other side is recomputed after each character. Typing 100 as
        // the height passes through 1 and 10, where the width becomes 2 and 15. The ratio has to
        // stay the one from Begin: taken again from 2 / 1, it would end at 200 instead of 150.
        QTest::keyClicks(typed, each.Typed);
        EXPECT_EQ((each.TypeWidth ? FDialog->HeightEdit() : FDialog->WidthEdit())->text(), each.Expected)
            << each.Width << "x" << each.Height << " typed " << each.Typed.toStdString();
    }
    // A side of 0 must not lead to a division by zero or a ratio of 0. The width of 0 is also
    // shown as 1, the smallest size that can be saved.
    Begin(0, 50);
    EXPECT_DOUBLE_EQ(FDialog->AspectRatio(), 0.0001);
    EXPECT_EQ(FDialog->WidthEdit()->text(), "1");
    Begin(80, 0);
    EXPECT_DOUBLE_EQ(FDialog->AspectRatio(), 1.0);
    // Without keep-aspect the other side is left alone.
    Begin(600, 400);
    FDialog->KeepAspectCheckBox()->setChecked(false);
    FDialog->WidthEdit()->setText("300");
    EXPECT_EQ(FDialog->HeightEdit()->text(), "400");
}

TEST_F(ImagePropertiesDialogTest, SizeIsValidatedOnlyForAnExplicitSize)
{
    Begin(600, 400, false);
    EXPECT_TRUE(FDialog->IntrinsicSizeCheckBox()->isChecked());
    EXPECT_FALSE(FDialog->WidthEdit()->isEnabled());
    // setText works on a disabled field too, so unusable text can be placed there. Saving must
    // accept it, because with the intrinsic size chosen the width and height are not looked at.
    FDialog->WidthEdit()->setText("nichts");
    FDialog->SaveButtonClick();
    EXPECT_EQ(FDialog->result(), QDialog::Accepted);
    EXPECT_FALSE(FDialog->UseExplicitSize());

    Begin(600, 400, true);
    EXPECT_TRUE(FDialog->WidthEdit()->isEnabled());
    // Switched off before the width changes. Otherwise 40000 and then 320 would recompute the
    // height, and the 400 expected at the end would be gone.
    FDialog->KeepAspectCheckBox()->setChecked(false);
    FDialog->WidthEdit()->setText("40000");
    FDialog->SaveButtonClick();
    // The first part of the test ended as Accepted, so 0 shows two things: BeginEdit cleared the
    // old result, and the refused save did not set a new one.
    EXPECT_EQ(FDialog->result(), 0);
    EXPECT_EQ(FDialog->StatusLabel()->text(), "Bitte Breite und Höhe zwischen 1 und 32767 Pixel eingeben.");
    // Corrected within the same edit, without another Begin: after a refusal the dialog must stay
    // usable. The spaces around the number are ignored.
    FDialog->WidthEdit()->setText(" 320 ");
    FDialog->SaveButtonClick();
    EXPECT_EQ(FDialog->result(), QDialog::Accepted);
    EXPECT_TRUE(FDialog->UseExplicitSize());
    EXPECT_EQ(FDialog->WidthPx(), 320);
    EXPECT_EQ(FDialog->HeightPx(), 400);
}

TEST_F(ImagePropertiesDialogTest, PositionAndDistancesInTheLocaleFormat)
{
    // Each row names its field through a pointer to the getter, so one loop covers them all.
    // Positions may be negative down to -32767, distances may not be negative at all, and an empty
    // field is an error, not a 0.
    const struct {
        QLineEdit* (TVelImagePropertiesDialog::*Field)() const;
        QString Text;
        bool Accepted;
    } cases[] = {
        { &TVelImagePropertiesDialog::PositionXEdit, "-40000", false },
        { &TVelImagePropertiesDialog::PositionXEdit, "-32767", true },
        { &TVelImagePropertiesDialog::PositionYEdit, "12,5", true },
        { &TVelImagePropertiesDialog::DistanceLeftEdit, "-1", false },
        // The English separator in a German locale does not parse.
        { &TVelImagePropertiesDialog::DistanceTopEdit, "1.5", false },
        { &TVelImagePropertiesDialog::DistanceTopEdit, " 1,5 ", true },
        { &TVelImagePropertiesDialog::DistanceBottomEdit, "", false },
        { &TVelImagePropertiesDialog::DistanceRightEdit, "inf", false },
    };
    for (const auto& each : cases) {
        // A new edit for each row. Without it a refused text from one row would still stand in its
        // field and spoil the rows after it.
        Begin(10, 10);
        (FDialog.get()->*each.Field)()->setText(each.Text);
        FDialog->SaveButtonClick();
        EXPECT_EQ(FDialog->result() == QDialog::Accepted, each.Accepted) << each.Text.toStdString();
        EXPECT_EQ(FDialog->StatusLabel()->text(), each.Accepted ? QString() : QString::fromUtf8(kPixelError)) << each.Text.toStdString();
    }
    // The table checks only what is accepted. This part checks that the numbers arrive in the
    // layout: 12,5 as 12.5 and 3 as 3.0.
    Begin(10, 10);
    FDialog->PositionYEdit()->setText("12,5");
    FDialog->DistanceRightEdit()->setText("3");
    FDialog->SaveButtonClick();
    EXPECT_FLOAT_EQ(FDialog->ObjectLayout().OffsetY, 12.5F);
    EXPECT_FLOAT_EQ(FDialog->ObjectLayout().DistanceRight, 3.0F);
    EXPECT_EQ(FDialog->result(), QDialog::Accepted);
}

TEST_F(ImagePropertiesDialogTest, APageAnchorIsShownAndSavedAsTheParagraph)
{
    // The list offers three anchors and the page is not among them, so the dialog falls back to
    // the paragraph and saving writes that back. The wrap and the object id must come through
    // unchanged, and the distance must appear with the German comma.
    FLayout.Anchor = TVelEditorObjectAnchor::veoaPage;
    FLayout.Wrap = TVelEditorTextWrap::vetwTopBottom;
    FLayout.DistanceLeft = 2.5F;
    Begin(10, 10);
    EXPECT_EQ(FDialog->AnchorCombo()->currentText(), "Am Absatz");
    EXPECT_EQ(FDialog->AnchorCombo()->count(), 3);
    EXPECT_EQ(FDialog->WrapCombo()->count(), 5);
    EXPECT_EQ(FDialog->WrapCombo()->currentText(), "Text nur oberhalb und unterhalb");
    EXPECT_EQ(FDialog->DistanceLeftEdit()->text(), "2,5");
    FDialog->SaveButtonClick();
    EXPECT_EQ(FDialog->ObjectLayout().Anchor, TVelEditorObjectAnchor::veoaParagraph);
    EXPECT_EQ(FDialog->ObjectLayout().Wrap, TVelEditorTextWrap::vetwTopBottom);
    EXPECT_EQ(FDialog->ObjectLayout().ObjectId, FLayout.ObjectId);
    // Enter is the save button, Escape cancels.
    EXPECT_TRUE(FDialog->SaveButton()->isDefault());
}

TEST(LinkPropertiesDialog, AddressesAndRemoval)
{
    TVelLinkPropertiesDialog dialog;
    dialog.BeginEdit(QStringLiteral("https://"), QString(), false, false);
    // The dialog is not shown in this test, so isVisible() would be false for every child.
    // isHidden() tells whether the button itself was hidden.
    EXPECT_TRUE(dialog.RemoveButton()->isHidden());
    EXPECT_FALSE(dialog.TitleEdit()->isEnabled());
    const std::vector<std::pair<QString, bool>> cases {
        { "#top", true },
        { "tel:123", true },
        { " https://example.test/a?b=c ", true },
        { "mailto:eva@example.test", true },
        { "https://example.test/a b", false },
        { "javascript:alert(1)", false },
        { "", false },
    };
    // Spaces around an address are tolerated, a space inside it is not. The message must be empty
    // exactly when the address is accepted.
    for (const auto& [address, accepted] : cases) {
        dialog.BeginEdit(address, QString(), false, false);
        dialog.SaveButtonClick();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, accepted) << address.toStdString();
        EXPECT_EQ(dialog.StatusLabel()->text().isEmpty(), accepted) << address.toStdString();
    }
    // Typing clears the message.
    dialog.AddressEdit()->setText(QStringLiteral("https://x.test"));
    EXPECT_TRUE(dialog.StatusLabel()->text().isEmpty());

    dialog.BeginEdit(QStringLiteral("https://x.test"), QStringLiteral("Titel"), true, true);
    EXPECT_FALSE(dialog.RemoveButton()->isHidden());
    EXPECT_TRUE(dialog.TitleEdit()->isEnabled());
    EXPECT_EQ(dialog.Href(), "https://x.test");
    EXPECT_EQ(dialog.Title(), "Titel");
    EXPECT_TRUE(dialog.UseTitle());
    dialog.UseTitleCheckBox()->setChecked(false);
    EXPECT_FALSE(dialog.TitleEdit()->isEnabled());
    // Removing a link also closes the dialog as Accepted, so the result alone cannot tell it from
    // a save: a caller has to ask RemoveRequested() as well. The next BeginEdit must reset that
    // flag, or a reused dialog would remove a link unasked.
    dialog.RemoveButtonClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.RemoveRequested());
    dialog.BeginEdit(QStringLiteral("https://x.test"), QString(), false, true);
    EXPECT_FALSE(dialog.RemoveRequested());
}

}

namespace {

// The texts of the three dialogs in the English program: each label, button and list
// entry that reads as in German is one of the names both languages share or one the
// English table keeps German on purpose.
TEST(PropertiesDialogsInEnglish, NoTextStaysGerman)
{
    // Collects the texts under the widgets' object names, which do not depend on the language, so
    // both runs can be compared key by key. The inner block destroys the dialogs before
    // FinalizeLocalization is called.
    auto texts = [](const char* ALanguage) {
        InitializeLocalization("Languages", ALanguage);
        std::map<QString, QString> result;
        {
            TVelImagePropertiesDialog image;
            TVelLinkPropertiesDialog link;
            TVelAddressBookDialog book;
            for (QDialog* dialog : std::initializer_list<QDialog*> { &image, &link, &book }) {
                const QString prefix = dialog->objectName() + QLatin1Char('.');
                result[prefix + QStringLiteral("title")] = dialog->windowTitle();
                for (QWidget* each : dialog->findChildren<QWidget*>()) {
                    // Widgets without a name would all share one key and overwrite each other, and
                    // names starting with "qt_" belong to parts that Qt creates itself.
                    if (each->objectName().isEmpty() || each->objectName().startsWith(QLatin1String("qt_")))
                        continue;
                    if (auto* label = qobject_cast<QLabel*>(each); label && !label->text().isEmpty())
                        result[prefix + each->objectName()] = label->text();
                    else if (auto* button = qobject_cast<QAbstractButton*>(each))
                        result[prefix + each->objectName()] = button->text();
                    else if (auto* combo = qobject_cast<QComboBox*>(each))
                        for (int i = 0; i < combo->count(); ++i)
                            result[prefix + each->objectName() + QString::number(i)] = combo->itemText(i);
                }
            }
            // The error text exists only after a refused save, so the sweep above cannot find it.
            // The size must be explicit, or the width of 0 would not be checked and no message
            // would appear.
            image.BeginEdit({}, {}, 10, 10, true, true, TVelEditorObjectLayout {});
            image.WidthEdit()->setText(QStringLiteral("0"));
            image.SaveButtonClick();
            result[QStringLiteral("size status")] = image.StatusLabel()->text();
        }
        FinalizeLocalization();
        return result;
    };
    const auto german = texts("de");
    const auto english = texts("en");
    const std::set<QString> shared { "OK", "X", "Y", "Name", "Position", "Verzeichnis suchen", "An ->", "Cc ->", "Bcc ->" };
    // Checked first because a text missing in one language would change the number of keys. A name
    // unknown to the German map would make at() throw in the loop.
    ASSERT_EQ(german.size(), english.size());
    for (const auto& [name, text] : english) {
        if (text == german.at(name)) {
            EXPECT_TRUE(shared.count(text)) << name.toStdString() << ": " << text.toStdString();
        }
    }
    // Fixed samples: the loop would also pass if both languages yielded some wrong but different
    // text.
    EXPECT_EQ(english.at("VelImagePropertiesDialog.AnchorCombo0"), "In line with text");
    EXPECT_EQ(english.at("size status"), "Enter a width and height between 1 and 32767 pixels.");
    EXPECT_EQ(german.at("size status"), "Bitte Breite und Höhe zwischen 1 und 32767 Pixel eingeben.");
}

}
