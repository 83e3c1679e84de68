/*
 * Lays out, paints and drives a grid of attachment chips. The column count follows from the width
 * alone, and height, painting and hit testing share the same geometry functions, so a click lands
 * on the chip that was drawn there. The widget keeps a selected and a hovered index into its item
 * list and reports actions through optional callbacks, leaving the work of opening, deleting or
 * adding files to the host. A derived strip keeps the domain records beside the chips and maps the
 * selection back to them by id. The two panel functions at the end fill a strip and then size the
 * panel around it.
 */
#include "UI/Views/AttachmentStrip.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Text/Graphemes.h"
#include "UI/Views/ListText.h"
#include "UI/Views/UiLocalization.h"

#include <QtCore/QLocale>
#include <QtCore/QMimeData>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QFontMetricsF>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QLayout>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

namespace Velmora::UI {

namespace {

// Pixels. Columns repeat every 188 + 8 = 196 and rows every 48 + 8 = 56; Margin is the rim around
// the whole grid.
constexpr float ChipWidth = 188;
constexpr float ChipHeight = 48;
constexpr float Gap = 8;
constexpr float Margin = 2;

// The extension with its dot: from the last "." after the last path separator.
std::string_view ExtensionOf(std::string_view AFileName)
{
    // A dot before the last separator belongs to a folder: "a.b/readme" has no extension. A
    // leading dot counts, so ".profile" is all extension.
    const size_t separator = AFileName.find_last_of("/\\");
    const size_t dot = AFileName.rfind('.');
    if (dot == std::string_view::npos || (separator != std::string_view::npos && dot < separator))
        return {};
    return AFileName.substr(dot);
}

QFont StripFont(float APixelSize, bool ABold)
{
    // QFont takes fallback families as separate names, so the comma-separated list is split first.
    QFont font(QString::fromStdString(FontFamilyWithEmojiFallback("Tervane Sans")).split(QStringLiteral(", ")));
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(APixelSize))));
    font.setBold(ABold);
    return font;
}

}

// A row of n chips has only n - 1 gaps, so one Gap is added to the width before dividing by chip
// plus gap. Width 388 gives (384 + 8) / 196 = 2 columns, and 387 gives 1. The result is at least 1
// even for a zero width, which keeps the divisions by the column count valid.
int AttachmentColumnsForWidth(float AWidth)
{
    return std::max(1, static_cast<int>(std::floor((std::max(0.0f, AWidth - 2 * Margin) + Gap) / (ChipWidth + Gap))));
}

float AttachmentRequiredHeight(int ACount, float AWidth)
{
    if (ACount <= 0)
        return 0;
    const int columns = AttachmentColumnsForWidth(AWidth);
    // Division rounded up: 3 chips in 2 columns take 2 rows, which need 4 + 2 * 48 + 8 = 108
    // pixels.
    const int rows = (ACount + columns - 1) / columns;
    return 2 * Margin + rows * ChipHeight + (rows - 1) * Gap;
}

// Fills row by row. At width 400 there are 2 columns, so index 3 is column 1, row 1 and starts at
// x = 2 + 196 = 198, y = 2 + 56 = 58.
QRectF AttachmentChipRect(int AIndex, float AWidth)
{
    const int columns = AttachmentColumnsForWidth(AWidth);
    const int column = AIndex % columns;
    const int row = AIndex / columns;
    return QRectF(Margin + column * (ChipWidth + Gap), Margin + row * (ChipHeight + Gap), ChipWidth, ChipHeight);
}

std::string AttachmentBadgeText(std::string_view AFileName)
{
    std::string_view extension = ExtensionOf(AFileName);
    if (!extension.empty())
        extension.remove_prefix(1);
    // Upper-casing comes before the cut because it can lengthen the text, as "ß" becoming "SS"
    // does.
    const std::string upper = QLocale().toUpper(QString::fromUtf8(extension.data(), static_cast<qsizetype>(extension.size())))
                                  .toStdString();
    // Also reached for a name that ends in a dot, whose extension is the dot alone.
    if (upper.empty())
        return LocalizedText("attachments.badge.file", "DATEI");
    // Four whole characters: an emoji extension is never cut inside its sequence.
    size_t index = 0;
    for (int i = 0; i < 4 && index < upper.size(); ++i)
        HtmlViewer::ReadGraphemeCluster(upper, index);
    return upper.substr(0, index);
}

// The table is matched with the dot and in lower case, so new entries must be written that way.
// Unlisted and missing extensions share the grey at the end.
uint32_t AttachmentBadgeColor(std::string_view AFileName)
{
    const std::string_view extension = ExtensionOf(AFileName);
    const std::string lower
        = QLocale().toLower(QString::fromUtf8(extension.data(), static_cast<qsizetype>(extension.size()))).toStdString();
    static const std::pair<const char*, uint32_t> colors[] = { { ".pdf", 0xFFD24726 }, { ".doc", 0xFF2B579A },
        { ".docx", 0xFF2B579A }, { ".rtf", 0xFF2B579A }, { ".xls", 0xFF217346 }, { ".xlsx", 0xFF217346 },
        { ".csv", 0xFF217346 }, { ".ppt", 0xFFD24726 }, { ".pptx", 0xFFD24726 }, { ".zip", 0xFFB7791F },
        { ".7z", 0xFFB7791F }, { ".rar", 0xFFB7791F }, { ".jpg", 0xFF7B4EAB }, { ".jpeg", 0xFF7B4EAB },
        { ".png", 0xFF7B4EAB }, { ".gif", 0xFF7B4EAB }, { ".webp", 0xFF7B4EAB }, { ".msg", 0xFF2B579A },
        { ".eml", 0xFF2B579A } };
    for (const auto& [name, color] : colors)
        if (lower == name)
            return color;
    return 0xFF6B7785;
}

std::string AttachmentSizeText(int64_t ASizeBytes)
{
    const QLocale locale;
    // The unit is chosen before rounding, so 1048575 bytes still show as 1024 KB, with the
    // locale's grouping, and 1048576 as 1.0 MB. In the KB branch 1536 bytes round to 2 KB.
    if (ASizeBytes >= 1048576)
        return locale.toString(static_cast<double>(ASizeBytes) / 1048576.0, 'f', 1).toStdString() + " MB";
    if (ASizeBytes >= 1024)
        return locale.toString(static_cast<qlonglong>(std::llround(static_cast<double>(ASizeBytes) / 1024.0))).toStdString()
            + " KB";
    if (ASizeBytes <= 0)
        return {};
    return std::to_string(ASizeBytes) + " Bytes";
}

std::string FitAttachmentName(std::string_view AName, float AWidth, const std::function<float(std::string_view)>& AMeasure)
{
    if (AMeasure(AName) <= AWidth)
        return std::string(AName);
    // Byte offsets just after each whole character; these are the only places where the name may
    // be cut.
    std::vector<size_t> ends;
    for (size_t index = 0; index < AName.size();) {
        HtmlViewer::ReadGraphemeCluster(AName, index);
        ends.push_back(index);
    }
    // Widths only grow with the prefix: the longest that fits by binary search, at least one.
    size_t lo = 1;
    size_t hi = ends.size();
    while (lo < hi) {
        // Rounded up so that lo = mid always advances; rounded down, lo = 1 and hi = 2 would
        // repeat forever. With 10 characters of which 6 fit, mid runs 6, 8, 7 and the search ends
        // at 6.
        const size_t mid = lo + (hi - lo + 1) / 2;
        if (AMeasure(std::string(AName.substr(0, ends[mid - 1])) + "...") <= AWidth)
            lo = mid;
        else
            hi = mid - 1;
    }
    // An empty name leaves no cut positions, hence the test. The first character is kept even when
    // it does not fit with the dots.
    return std::string(AName.substr(0, ends.empty() ? 0 : ends[lo - 1])) + "...";
}

TMailAttachmentStrip::TMailAttachmentStrip(QWidget* AParent)
    : QWidget(AParent)
{
    SetDesignClassName(this, "TMailAttachmentStrip");
    // Strong focus lets the strip take keys after a click or Tab; mouse tracking delivers moves
    // with no button held, which hovering needs.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAcceptDrops(true);
}

void TMailAttachmentStrip::LayoutChanged()
{
    if (OnLayoutChanged)
        OnLayoutChanged();
}

// Resets the selection without calling OnSelectionChanged. The layout callback comes last, so a
// handler that asks for the height already sees an empty strip.
void TMailAttachmentStrip::Clear()
{
    FItems.clear();
    FSelectedIndex = -1;
    FHoveredIndex = -1;
    update();
    LayoutChanged();
}

// Inline items get no chip, so chip indexes can differ from positions in AItems. The first chip
// becomes selected directly, without OnSelectionChanged; the host hears of the new content through
// OnLayoutChanged.
void TMailAttachmentStrip::SetAttachments(const std::vector<TMailAttachmentStripItem>& AItems)
{
    FItems.clear();
    for (const auto& item : AItems)
        if (!item.IsInline)
            FItems.push_back(item);
    FHoveredIndex = -1;
    FSelectedIndex = FItems.empty() ? -1 : 0;
    update();
    LayoutChanged();
}

// With no selection the output is reset to an empty item, so no earlier content stays in it.
bool TMailAttachmentStrip::TryGetSelectedAttachment(TMailAttachmentStripItem& AItem) const
{
    if (FSelectedIndex < 0 || FSelectedIndex >= Count()) {
        AItem = {};
        return false;
    }
    AItem = FItems[static_cast<size_t>(FSelectedIndex)];
    return true;
}

// Colours are 0xAARRGGBB, with alpha in the top byte.
void TMailAttachmentStrip::ApplyPalette(uint32_t ASurfaceColor, uint32_t ATextColor, uint32_t AMutedTextColor,
    uint32_t ALineColor, uint32_t ASelectedColor, uint32_t AHoverColor)
{
    FSurfaceColor = ASurfaceColor;
    FTextColor = ATextColor;
    FMutedTextColor = AMutedTextColor;
    FLineColor = ALineColor;
    FSelectedColor = ASelectedColor;
    FHoverColor = AHoverColor;
    update();
}

// Clamps to -1 (none) up to the last chip, so the arrow keys can pass any sum. OnSelectionChanged
// fires only on a real change, after the index is stored.
void TMailAttachmentStrip::SetSelectedIndex(int AValue)
{
    const int index = FItems.empty() ? -1 : std::min(std::max(AValue, -1), Count() - 1);
    if (index == FSelectedIndex)
        return;
    FSelectedIndex = index;
    update();
    if (OnSelectionChanged)
        OnSelectionChanged();
}

// Returns -1 in the gaps and margins between chips.
int TMailAttachmentStrip::ChipAt(QPointF APoint) const
{
    for (int i = 0; i < Count(); ++i)
        if (AttachmentChipRect(i, static_cast<float>(width())).contains(APoint))
            return i;
    return -1;
}

void TMailAttachmentStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(FSurfaceColor));
    painter.setClipRect(rect());
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont badgeFont = StripFont(9, true);
    const QFont nameFont = StripFont(12, false);
    const QFont sizeFont = StripFont(10, false);
    // Measures with the very font the name is drawn in, so the shortened text matches what is
    // painted.
    const QFontMetricsF nameMetrics(nameFont);
    const float w = static_cast<float>(width());
    for (int i = 0; i < Count(); ++i) {
        const QRectF chip = AttachmentChipRect(i, w);
        if (chip.right() < 0 || chip.left() > width() || chip.bottom() < 0 || chip.top() > height())
            continue;
        const auto& item = FItems[static_cast<size_t>(i)];
        // Selection wins over hover when a chip is both.
        const uint32_t fill = i == FSelectedIndex ? FSelectedColor : i == FHoveredIndex ? FHoverColor : FSurfaceColor;
        painter.setPen(QPen(QColor::fromRgba(FLineColor), 1));
        painter.setBrush(QColor::fromRgba(fill));
        // The half-pixel inset centres the 1-pixel outline on whole pixels, which keeps it sharp
        // and inside the chip.
        painter.drawRoundedRect(chip.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
        const QRectF badge(QPointF(chip.left() + 6, chip.top() + 6), QPointF(chip.left() + 40, chip.bottom() - 6));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(AttachmentBadgeColor(item.FileName)));
        painter.drawRoundedRect(badge, 2, 2);
        painter.setFont(badgeFont);
        painter.setPen(Qt::white);
        painter.drawText(badge, Qt::AlignCenter | Qt::TextSingleLine, QString::fromStdString(AttachmentBadgeText(item.FileName)));
        // Leaves 188 - 48 - 6 = 134 pixels for the name, to the right of the badge.
        const QRectF name(QPointF(chip.left() + 48, chip.top() + 5), QPointF(chip.right() - 6, chip.top() + 27));
        const std::string fitted = FitAttachmentName(item.FileName, static_cast<float>(name.width()),
            [&](std::string_view AText) { return static_cast<float>(nameMetrics.horizontalAdvance(QString::fromUtf8(AText.data(), static_cast<qsizetype>(AText.size())))); });
        painter.setFont(nameFont);
        painter.setPen(QColor::fromRgba(FTextColor));
        painter.drawText(name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QString::fromStdString(fitted));
        const QRectF size(QPointF(chip.left() + 48, chip.top() + 25), QPointF(chip.right() - 6, chip.bottom() - 4));
        painter.setFont(sizeFont);
        painter.setPen(QColor::fromRgba(FMutedTextColor));
        painter.drawText(size, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            QString::fromStdString(AttachmentSizeText(item.SizeBytes)));
    }
}

void TMailAttachmentStrip::resizeEvent(QResizeEvent* AEvent)
{
    QWidget::resizeEvent(AEvent);
    update();
    // Only a width change can alter the wrapping. A host that answers OnLayoutChanged by setting a
    // new height causes another resize, and this test keeps that from being reported again.
    if (std::fabs(static_cast<float>(width()) - FLastLayoutWidth) > 0.5f) {
        FLastLayoutWidth = static_cast<float>(width());
        LayoutChanged();
    }
}

// Any button selects the chip, but only the left one opens it. Selecting comes first so that the
// open handler can ask for the selected attachment. A press beside the chips leaves the selection
// as it is.
void TMailAttachmentStrip::mousePressEvent(QMouseEvent* AEvent)
{
    const int chip = ChipAt(AEvent->position());
    if (chip < 0)
        return;
    setFocus(Qt::MouseFocusReason);
    SetSelectedIndex(chip);
    if (AEvent->button() == Qt::LeftButton && OnOpenAttachment)
        OnOpenAttachment();
}

void TMailAttachmentStrip::mouseMoveEvent(QMouseEvent* AEvent)
{
    const int chip = ChipAt(AEvent->position());
    // Moves within one chip stop here, sparing a repaint for each mouse step.
    if (chip == FHoveredIndex)
        return;
    FHoveredIndex = chip;
    if (chip >= 0)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    update();
}

void TMailAttachmentStrip::leaveEvent(QEvent* AEvent)
{
    QWidget::leaveEvent(AEvent);
    FHoveredIndex = -1;
    unsetCursor();
    update();
}

// Up and Down move by the current column count, and SetSelectedIndex clamps the result. With 5
// chips in 3 columns, Down from 3 asks for 6 and lands on 4, while Up from 1 asks for -2 and
// clears the selection.
void TMailAttachmentStrip::keyPressEvent(QKeyEvent* AEvent)
{
    const int columns = AttachmentColumnsForWidth(static_cast<float>(width()));
    switch (AEvent->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (FSelectedIndex >= 0 && OnOpenAttachment)
            OnOpenAttachment();
        break;
    case Qt::Key_Left:
        SetSelectedIndex(FSelectedIndex - 1);
        break;
    case Qt::Key_Right:
        SetSelectedIndex(FSelectedIndex + 1);
        break;
    case Qt::Key_Up:
        SetSelectedIndex(FSelectedIndex - columns);
        break;
    case Qt::Key_Down:
        SetSelectedIndex(FSelectedIndex + columns);
        break;
    case Qt::Key_Delete:
        // Only asks the host; the chip stays until the host sets new attachments.
        if (FSelectedIndex >= 0 && OnDeleteAttachment)
            OnDeleteAttachment();
        break;
    default:
        // Other keys go to the base class, and the return skips the accept below so that they can
        // still reach the parent.
        QWidget::keyPressEvent(AEvent);
        return;
    }
    AEvent->accept();
}

void TMailAttachmentStrip::dragEnterEvent(QDragEnterEvent* AEvent)
{
    // Without a drop handler the strip refuses drags. The move handler repeats the same test, so
    // both give the same answer.
    if (OnFilesDrop && AEvent->mimeData()->hasUrls()) {
        AEvent->setDropAction(Qt::CopyAction);
        AEvent->accept();
    } else {
        AEvent->ignore();
    }
}

void TMailAttachmentStrip::dragMoveEvent(QDragMoveEvent* AEvent)
{
    if (OnFilesDrop && AEvent->mimeData()->hasUrls()) {
        AEvent->setDropAction(Qt::CopyAction);
        AEvent->accept();
    } else {
        AEvent->ignore();
    }
}

void TMailAttachmentStrip::dropEvent(QDropEvent* AEvent)
{
    if (!OnFilesDrop || !AEvent->mimeData()->hasUrls())
        return;
    std::vector<std::string> files;
    // URLs may also be web links, so only local files are collected; if none remain, the handler
    // is not called.
    for (const QUrl& url : AEvent->mimeData()->urls())
        if (url.isLocalFile())
            files.push_back(url.toLocalFile().toStdString());
    if (files.empty())
        return;
    AEvent->acceptProposedAction();
    OnFilesDrop(files);
}

TVelmoraAttachmentStrip::TVelmoraAttachmentStrip(QWidget* AParent)
    : TMailAttachmentStrip(AParent)
{
    SetDesignClassName(this, "TVelmoraAttachmentStrip");
}

void TVelmoraAttachmentStrip::Clear()
{
    FDomainAttachments.clear();
    TMailAttachmentStrip::Clear();
}

// Hides the base method rather than overriding it, so the records are kept only when called
// through this type. They are stored before the base call because that fires OnLayoutChanged,
// whose handler may already read them.
void TVelmoraAttachmentStrip::SetAttachments(const std::vector<Domain::TMailAttachment>& AAttachments)
{
    FDomainAttachments = AAttachments;
    std::vector<TMailAttachmentStripItem> items;
    items.reserve(AAttachments.size());
    for (const auto& attachment : AAttachments)
        items.push_back({ attachment.Id, attachment.FileName, attachment.ContentType, attachment.SizeBytes, attachment.IsInline });
    TMailAttachmentStrip::SetAttachments(items);
}

bool TVelmoraAttachmentStrip::TryGetSelectedAttachment(Domain::TMailAttachment& AAttachment) const
{
    AAttachment = {};
    TMailAttachmentStripItem item;
    if (!TMailAttachmentStrip::TryGetSelectedAttachment(item))
        return false;
    // Looked up by id, not by index: the records include inline attachments, which have no chip.
    // If ids repeat, ignoring ASCII case, the first record wins.
    for (const auto& attachment : FDomainAttachments)
        if (Core::AsciiEqualsIgnoreCase(attachment.Id, item.Id)) {
            AAttachment = attachment;
            return true;
        }
    return false;
}

}

namespace Velmora::UI {

// The strip is filled before the panel is fitted, since the height depends on the chip count.
void ShowAttachmentsInPanel(QWidget* APanel, TVelmoraAttachmentStrip* AStrip, const std::vector<Domain::TMailAttachment>& AAttachments)
{
    if (AAttachments.empty())
        AStrip->Clear();
    else
        AStrip->SetAttachments(AAttachments);
    APanel->setVisible(!AAttachments.empty());
    FitAttachmentPanelHeight(APanel, AStrip);
}

// The panel must have a layout, as its margins are read unchecked. The width comes from the panel
// less its margins and is kept at 1 or more. Three chips in two columns with 8-pixel margins above
// and below give 108 + 16 + 2 = 126; the height never drops below 64.
void FitAttachmentPanelHeight(QWidget* APanel, const TMailAttachmentStrip* AStrip)
{
    const QMargins margins = APanel->layout()->contentsMargins();
    const int width = std::max(1, APanel->width() - margins.left() - margins.right());
    const int required = static_cast<int>(std::ceil(AStrip->RequiredHeightForWidth(static_cast<float>(width))));
    APanel->setFixedHeight(std::max(64, required + margins.top() + margins.bottom() + 2));
}

}
