/*
 * Checks the theme's metrics, palettes and change signal, and the tool button's widths, glyph
 * sources, group behaviour, clicks and painting. Mouse input goes through the helpers of
 * ToolBarTestSupport.h, which deliver events directly, so no window is shown. Painting is judged
 * by rendering a button into an image and reading its pixels. Widths that depend on a font are
 * computed in the test from the button's own font and not written down as numbers.
 */
#include "ToolBarTestSupport.h"

#include "velToolBar/Bar.h"
#include "velToolBar/ToolButton.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace velToolBar;
using namespace ToolBarTest;

namespace {

constexpr const char* Folder = "M3 7h6l2 2h10v10H3z";

TEST(ToolBarTheme, MetricsKeepTheirMinimumAndSignalOnlyChanges)
{
    TvelToolBarTheme theme;
    int changes = 0;
    theme.OnChange = [&](TvelToolBarTheme*) { ++changes; };
    // 8 is raised to the minimum 12 and 10 to the minimum 16; either call changes the stored value
    // and signals once.
    theme.SetButtonSize(8);
    EXPECT_EQ(theme.ButtonSize(), 12);
    theme.SetRowSize(10);
    EXPECT_EQ(theme.RowSize(), 16);
    EXPECT_EQ(changes, 2);
    // The value is compared after it is raised to the minimum, so neither setter sees a change and
    // the count stays at 2.
    theme.SetRowSize(16);
    theme.SetButtonSize(5); // raised to 12, its current value
    theme.SetFontFamily("");
    EXPECT_EQ(changes, 2);
    theme.SetAccent(theme.Accent()); // colours always signal
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(theme.Colour(9), theme.AccentText());
}

TEST(ToolBarTheme, CustomPaletteSurvivesRefreshUntilAModeIsChosen)
{
    TvelToolBarTheme theme;
    TvelToolBarPalette custom = LightToolBarPalette();
    custom.Accent = 0xFF112233;
    custom.Content = 0xFF445566;
    theme.ApplyPalette(custom);
    EXPECT_EQ(theme.Mode(), ttmCustom);
    // A refresh must not bring back the colours of a built-in palette while the mode is custom.
    // SetMode below is what replaces them.
    theme.Refresh();
    EXPECT_EQ(theme.Accent(), 0xFF112233u);
    EXPECT_EQ(theme.Palette().Content, 0xFF445566u);
    theme.SetMode(ttmLight);
    EXPECT_EQ(theme.Accent(), 0xFF1264A3u);
    theme.SetMode(ttmDark);
    EXPECT_EQ(theme.Header(), 0xFF4A4A4Au);
    EXPECT_TRUE(theme.IsDark());
    // Setting one colour leaves the mode alone, but IsDark follows the header: with a light header
    // it turns false although the mode is still ttmDark.
    theme.SetHeader(0xFFF7F9FB);
    EXPECT_FALSE(theme.IsDark());
    EXPECT_EQ(theme.Mode(), ttmDark);

    TvelToolBarTheme copy;
    // A value unlike the source's 10, so that the check below proves Assign copies the grip width
    // too.
    copy.SetGripWidth(7);
    theme.SetFontFamily("Sans");
    copy.Assign(theme);
    EXPECT_EQ(copy.Mode(), ttmDark);
    EXPECT_EQ(copy.Header(), 0xFFF7F9FBu);
    EXPECT_EQ(copy.GripWidth(), 10);
    EXPECT_EQ(copy.FontFamily(), "Sans");
}

// Gives the expected caption width for whatever font is installed: the text is measured at 12
// pixels and rounded up, as the button's result is compared exactly. The wide rectangle leaves
// room for the caption on one line.
float CaptionWidth(const TvelToolButton& AButton, const std::string& AText)
{
    QFont font = AButton.font();
    font.setPixelSize(12);
    return static_cast<float>(std::ceil(QFontMetricsF(font)
                                            .boundingRect(QRectF(0, 0, 10000, 100), Qt::TextSingleLine,
                                                QString::fromStdString(AText))
                                            .width()));
}

TEST(ToolButton, PreferredWidths)
{
    TvelToolButton button;
    EXPECT_EQ(button.PreferredWidth(), 26); // no glyph, no caption
    button.SetCaption("Datei");
    const float text = CaptionWidth(button, "Datei");
    // The caption is followed by 16 pixels of padding in total.
    EXPECT_EQ(button.PreferredWidth(), text + 16);
    QMenu menu;
    button.SetDropdownMenu(&menu);
    button.SetStyle(tbsMenu);
    // A menu button that shows its caption alone gets no arrow, so its width stays as it was.
    EXPECT_FALSE(button.HasArrow());
    EXPECT_EQ(button.PreferredWidth(), text + 16);

    TvelToolButton glyph;
    glyph.SetGlyphPath(Folder);
    glyph.SetStyle(tbsMenu);
    // Without a caption beside it the glyph keeps the arrow, which adds 13 to the square's 26.
    EXPECT_EQ(glyph.PreferredWidth(), 26 + 13);
    glyph.SetCaption("Datei");
    EXPECT_EQ(glyph.PreferredWidth(), 39); // the caption is not shown beside a glyph
    glyph.SetShowCaption(true);
    // Padding 16, glyph 16 and gap 5 come on top of the text. The arrow is gone again now that the
    // caption shows; the drop-down style below brings its 13 back.
    EXPECT_EQ(glyph.PreferredWidth(), text + 16 + 16 + 5);
    glyph.SetStyle(tbsDropDown);
    EXPECT_EQ(glyph.PreferredWidth(), text + 16 + 16 + 5 + 13);
    glyph.SetStyle(tbsSeparator);
    EXPECT_EQ(glyph.PreferredWidth(), 9);

    TvelToolButton broken;
    // The curve command lacks its coordinates, so the path does not parse and the button counts as
    // having no glyph.
    broken.SetGlyphPath("M1 1 Q");
    EXPECT_FALSE(broken.HasGlyph());
}

TEST(ToolButton, ImageListGlyphIsForgottenWhenTheListGoes)
{
    TvelToolButton button;
    // Created without an owner, because the test deletes the list itself while the button still
    // points to it.
    auto* images = new velRibbon::TVelImageList();
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    images->Add(red);
    button.SetImages(images);
    button.SetCaption("Bild");
    EXPECT_FALSE(button.HasGlyph()); // no index yet
    // The list holds one picture, at index 0. An index past its end must count as no glyph.
    button.SetImageIndex(1);
    EXPECT_FALSE(button.HasGlyph());
    button.SetImageIndex(0);
    EXPECT_TRUE(button.HasGlyph());
    EXPECT_FALSE(button.ShowsCaptionText());
    QImage image(26, 26, QImage::Format_ARGB32);
    image.fill(Qt::white);
    button.render(&image);
    EXPECT_EQ(image.pixel(13, 13), qRgb(255, 0, 0));
    // The button must notice the deletion by itself: its pointer becomes null and the caption
    // takes the place of the picture.
    delete images;
    EXPECT_EQ(button.Images(), nullptr);
    EXPECT_FALSE(button.HasGlyph());
    EXPECT_TRUE(button.ShowsCaptionText());
}

TEST(ToolButton, RadioGroupsAndAllowAllUp)
{
    QWidget parent;
    TvelToolButton* buttons[3];
    int clicks = 0;
    for (auto*& b : buttons) {
        // The shared parent makes these buttons siblings, and it also deletes them at the end.
        b = new TvelToolButton(&parent);
        b->SetStyle(tbsCheck);
        b->SetGroupIndex(1);
        b->OnClick = [&] { ++clicks; };
    }
    // Same parent but another group index, so clicks in group 1 must leave it down.
    auto* other = new TvelToolButton(&parent);
    other->SetStyle(tbsCheck);
    other->SetGroupIndex(2);
    other->SetDown(true);

    ClickAt(buttons[0], {5, 5});
    ClickAt(buttons[1], {5, 5});
    EXPECT_FALSE(buttons[0]->Down());
    EXPECT_TRUE(buttons[1]->Down());
    EXPECT_TRUE(other->Down());
    // A click on the button that is already down does not raise it, yet it still counts as a
    // click: three in all.
    ClickAt(buttons[1], {5, 5});
    EXPECT_TRUE(buttons[1]->Down());
    EXPECT_EQ(clicks, 3);
    // With AllowAllUp set, the same click may leave the whole group up.
    buttons[1]->SetAllowAllUp(true);
    ClickAt(buttons[1], {5, 5});
    EXPECT_FALSE(buttons[1]->Down());

    // An ungrouped check button toggles.
    TvelToolButton single;
    single.SetStyle(tbsCheck);
    ClickAt(&single, {5, 5});
    ClickAt(&single, {5, 5});
    EXPECT_FALSE(single.Down());
}

TEST(ToolButton, DropDownPartOpensTheMenuWithoutAClick)
{
    TvelToolButton button;
    button.SetGlyphPath(Folder);
    button.SetStyle(tbsDropDown);
    // Sized to its preferred width so that the arrow part ends at the right edge, where the first
    // click lands, 5 pixels in.
    button.resize(static_cast<int>(button.PreferredWidth()), 26);
    int clicks = 0;
    int drops = 0;
    button.OnClick = [&] { ++clicks; };
    // The button must still look pressed while the menu handler runs and be released once the
    // click is over.
    button.OnDropDown = [&] {
        ++drops;
        EXPECT_TRUE(button.IsPressed());
    };
    ClickAt(&button, {button.width() - 5.0, 10});
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(button.IsPressed());
    ClickAt(&button, {5, 10});
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(clicks, 1);

    // A press that leaves the button before release is no click; a menu button never clicks.
    Press(&button, {5, 10});
    // The point lies left of the button, so the release ends the press without calling OnClick.
    Release(&button, {-20, 10});
    EXPECT_EQ(clicks, 1);
    button.SetStyle(tbsMenu);
    ClickAt(&button, {5, 10});
    EXPECT_EQ(drops, 2);
    EXPECT_EQ(clicks, 1);
}

TEST(ToolButton, DisabledIgnoresClicksAndPaintsFaint)
{
    QWidget parent;
    auto* band = new TvelToolBar(&parent);
    band->OwnTheme().SetMode(ttmLight);
    int clicks = 0;
    TvelToolButton* button = band->AddButton(Folder, "Neu", [&] { ++clicks; });
    button->setEnabled(false);
    ClickAt(button, {5, 5});
    EXPECT_EQ(clicks, 0);
    // Calling Click from code must respect the disabled state just as the mouse does.
    button->Click();
    EXPECT_EQ(clicks, 0);

    // Returns the lowest red value found on a white ground, so a lower result means a stronger
    // drawing.
    auto darkest = [&](TvelToolButton* AButton) {
        QImage image(AButton->size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        AButton->render(&image);
        int best = 255;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                best = std::min(best, qRed(image.pixel(x, y)));
        return best;
    };
    const int faint = darkest(button);
    button->setEnabled(true);
    const int full = darkest(button);
    // The accent's red channel is 0x12: full strength reaches near it, 40% stays far lighter.
    EXPECT_GT(faint - full, 50);
    // At 40% on white the accent's red gives 255 - 0.4 x (255 - 18), about 160, which leaves some
    // room above this bound.
    EXPECT_GT(faint, 140);
}

TEST(ToolButton, SeparatorDrawsOnlyItsLine)
{
    TvelToolButton separator;
    separator.SetStyle(tbsSeparator);
    separator.resize(9, 26);
    QImage image(separator.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground keeps the widget's background out, so a pixel that
    // is not transparent belongs to the line.
    separator.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    int painted = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) {
                ++painted;
                // The middle of 9 pixels is 4.5; the neighbouring columns are allowed for a
                // smoothed line.
                EXPECT_TRUE(x == 5 || x == 4 || x == 6) << x;
                EXPECT_GE(y, 4);
                EXPECT_LE(y, 21);
            }
    // Without this an image left empty would pass, as the checks in the loop would never run.
    EXPECT_GT(painted, 10);
}

}
