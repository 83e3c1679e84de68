// The attachment strip: chip layout, badges, size texts, name fitting at whole
// characters, selection by mouse and keys, and the domain records behind the chips.

#include "UI/Views/AttachmentStrip.h"

#include "HtmlViewer/Text/Graphemes.h"
#include "ViewsTestSupport.h"

#include <QtCore/QLocale>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace Velmora;
using namespace Velmora::UI;

namespace {

// Fields other than these four keep their defaults. The id is taken as written, letter case
// included, and the selection test relies on that.
Domain::TMailAttachment Attachment(const char* AId, const char* AName, int64_t ASize, bool AInline = false)
{
    Domain::TMailAttachment attachment;
    attachment.Id = AId;
    attachment.FileName = AName;
    attachment.SizeBytes = ASize;
    attachment.IsInline = AInline;
    return attachment;
}

}

TEST(AttachmentStrip, ChipsWrapIntoRows)
{
    // 388 is the narrowest width for two columns: 2 + 188 + 8 + 188 + 2. One unit less gives one
    // column, and width 0 still gives one rather than none.
    EXPECT_EQ(AttachmentColumnsForWidth(388), 2);
    EXPECT_EQ(AttachmentColumnsForWidth(400), 2);
    EXPECT_EQ(AttachmentColumnsForWidth(387), 1);
    EXPECT_EQ(AttachmentColumnsForWidth(0), 1);
    // A row is 48 high with 8 between rows and 2 at top and bottom, so two rows take 2 + 48 + 8 +
    // 48 + 2 = 108 and three take 164.
    EXPECT_EQ(AttachmentRequiredHeight(3, 400), 108);
    EXPECT_EQ(AttachmentRequiredHeight(3, 200), 164);
    EXPECT_EQ(AttachmentRequiredHeight(0, 400), 0);
    // Index 3 is the second chip of the second row: x = 2 + 188 + 8 = 198, y = 2 + 48 + 8 = 58.
    EXPECT_EQ(AttachmentChipRect(3, 400), QRectF(198, 58, 188, 48));
}

TEST(AttachmentStrip, BadgesAndSizes)
{
    // The badge is the part after the last dot in upper case, at most four characters, so "jsonl"
    // becomes JSON. Without an extension it is DATEI, and a dot in a folder name does not count as
    // one.
    const struct {
        const char* Name;
        const char* Badge;
        uint32_t Color;
    } badges[] = {
        { "README", "DATEI", 0xFF6B7785 },
        { "archive.tar.gz", "GZ", 0xFF6B7785 },
        { "photo.JPEG", "JPEG", 0xFF7B4EAB },
        { "data.jsonl", "JSON", 0xFF6B7785 },
        { "Angebot.PDF", "PDF", 0xFFD24726 },
        { "ordner.d/datei", "DATEI", 0xFF6B7785 },
        // An extension of emoji is cut after whole characters only.
        { "gruss.\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80",
            "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 0xFF6B7785 },
    };
    for (const auto& b : badges) {
        EXPECT_EQ(AttachmentBadgeText(b.Name), b.Badge) << b.Name;
        EXPECT_EQ(AttachmentBadgeColor(b.Name), b.Color) << b.Name;
    }
    // The default locale is process-wide and supplies the separators expected below, so it is set
    // back at the end of the test.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(AttachmentSizeText(0), "");
    EXPECT_EQ(AttachmentSizeText(1023), "1023 Bytes");
    EXPECT_EQ(AttachmentSizeText(1024), "1 KB");
    // The unit is picked from the byte count before rounding: 1048575 is still below 1024 * 1024,
    // so it shows as 1.024 KB and not as 1,0 MB.
    EXPECT_EQ(AttachmentSizeText(1048575), "1.024 KB");
    EXPECT_EQ(AttachmentSizeText(1048576), "1,0 MB");
    QLocale::setDefault(QLocale::c());
}

TEST(AttachmentStrip, NamesAreShortenedAtWholeCharacters)
{
    // Every character is 10 wide.
    auto measure = [](std::string_view AText) {
        size_t index = 0;
        float width = 0;
        while (index < AText.size()) {
            // The call moves index past one whole character; the loop ends because of that.
            HtmlViewer::ReadGraphemeCluster(AText, index);
            width += 10;
        }
        return width;
    };
    // Eight characters are exactly 80 wide, and a name that just fits is left alone.
    EXPECT_EQ(FitAttachmentName("kurz.pdf", 80, measure), "kurz.pdf");
    // The dots take 30 of the 80, which leaves room for five characters.
    EXPECT_EQ(FitAttachmentName("Rechnung.pdf", 80, measure), "Rechn...");
    // The first character stays even when nothing fits, so the result may be wider than the limit.
    EXPECT_EQ(FitAttachmentName("Rechnung.pdf", 5, measure), "R...");
    // Each emoji is four bytes but one character. Three of them plus the dots fill the 60 exactly;
    // a cut by bytes could split one.
    const std::string emoji = "\xF0\x9F\x8E\x89\xF0\x9F\x8E\x89\xF0\x9F\x8E\x89\xF0\x9F\x8E\x89.png";
    EXPECT_EQ(FitAttachmentName(emoji, 60, measure), "\xF0\x9F\x8E\x89\xF0\x9F\x8E\x89\xF0\x9F\x8E\x89...");
}

TEST(AttachmentStrip, SelectionOpenAndKeys)
{
    ViewsTest::EnsureWidgetApplication();
    TVelmoraAttachmentStrip strip;
    strip.resize(400, 108);
    int layouts = 0;
    int selections = 0;
    int opened = 0;
    int deleted = 0;
    strip.OnLayoutChanged = [&] { ++layouts; };
    strip.OnSelectionChanged = [&] { ++selections; };
    strip.OnOpenAttachment = [&] { ++opened; };
    strip.OnDeleteAttachment = [&] { ++deleted; };
    // Inline attachments get no chip, yet the layout callback still runs once.
    strip.SetAttachments({ Attachment("A1", "inline.png", 10, true) });
    EXPECT_EQ(strip.Count(), 0);
    EXPECT_EQ(strip.SelectedIndex(), -1);
    EXPECT_EQ(strip.RequiredHeightForWidth(400), 0);
    EXPECT_EQ(layouts, 1);

    strip.SetAttachments({ Attachment("a1", "Angebot.pdf", 200000), Attachment("A1", "Kopie.pdf", 10),
        Attachment("b2", "Foto.jpg", 3000000) });
    // A new list selects its first chip without calling OnSelectionChanged.
    EXPECT_EQ(strip.SelectedIndex(), 0);
    EXPECT_EQ(selections, 0);
    Domain::TMailAttachment selected;
    ASSERT_TRUE(strip.TryGetSelectedAttachment(selected));
    EXPECT_EQ(selected.FileName, "Angebot.pdf");
    strip.SetSelectedIndex(1);
    ASSERT_TRUE(strip.TryGetSelectedAttachment(selected));
    // Ids that differ in letter case only: the first kept attachment.
    EXPECT_EQ(selected.FileName, "Angebot.pdf");

    // The index itself was 1 although the lookup by id gave the first attachment, so Right leads
    // to 2.
    QTest::keyClick(&strip, Qt::Key_Right);
    EXPECT_EQ(strip.SelectedIndex(), 2);
    const int before = selections;
    QTest::keyClick(&strip, Qt::Key_Right);
    EXPECT_EQ(strip.SelectedIndex(), 2);
    EXPECT_EQ(selections, before);
    // Up moves by one row, which is two chips at this width: from 2 to 0.
    QTest::keyClick(&strip, Qt::Key_Up);
    EXPECT_EQ(strip.SelectedIndex(), 0);
    // Left from the first chip clears the selection, and Delete then has nothing to act on.
    QTest::keyClick(&strip, Qt::Key_Left);
    EXPECT_EQ(strip.SelectedIndex(), -1);
    EXPECT_EQ(selections, before + 2);
    QTest::keyClick(&strip, Qt::Key_Delete);
    EXPECT_EQ(deleted, 0);

    // A left press selects and opens; a right press only selects.
    QTest::mouseClick(&strip, Qt::LeftButton, Qt::NoModifier, AttachmentChipRect(1, 400).center().toPoint());
    EXPECT_EQ(strip.SelectedIndex(), 1);
    EXPECT_EQ(opened, 1);
    QTest::mouseClick(&strip, Qt::RightButton, Qt::NoModifier, AttachmentChipRect(2, 400).center().toPoint());
    EXPECT_EQ(strip.SelectedIndex(), 2);
    EXPECT_EQ(opened, 1);
    // x = 194 lies in the gap between the first chip, which ends at 190, and the second, which
    // starts at 198. The selection stays.
    QTest::mouseClick(&strip, Qt::LeftButton, Qt::NoModifier, QPoint(194, 20));
    EXPECT_EQ(strip.SelectedIndex(), 2);

    const int layoutsBefore = layouts;
    strip.resize(401, 108);
    // The strip is not shown, and Qt holds back resize events of hidden widgets, so the event is
    // sent by hand.
    QResizeEvent resized(QSize(401, 108), QSize(400, 108));
    QCoreApplication::sendEvent(&strip, &resized);
    EXPECT_GT(layouts, layoutsBefore);
    const QImage image = strip.grab().toImage();
    // The point lies in the badge of the first chip, which starts at (2, 2), so it has the PDF
    // colour.
    EXPECT_EQ(image.pixel(10, 10), 0xFFD24726u);
}
