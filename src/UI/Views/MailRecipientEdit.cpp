/*
 * Holds the finished recipients as strings and leaves the unfinished text to an inner line edit.
 * Typing, pasting and SetText all go through SplitPending, which moves complete pieces from the
 * editor into the list, while CommitPending also takes the remainder. LayoutChips then rebuilds
 * one rectangle per recipient, in the same order, and puts the editor after the last; painting and
 * the close-mark test look chips up by that shared index. FUpdating keeps the field's own writes
 * to the editor from being handled as typing.
 */
#include "UI/Views/MailRecipientEdit.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QLineEdit>

#include <algorithm>
#include <cmath>

namespace Velmora::UI {

namespace {

std::string TrimRecipientControls(const std::string& AText)
{
    size_t start = 0;
    size_t end = AText.size();
    // Compared as unsigned so that UTF-8 bytes from 128 up are not mistaken for control
    // characters.
    while (start < end && static_cast<unsigned char>(AText[start]) <= 32)
        ++start;
    while (end > start && static_cast<unsigned char>(AText[end - 1]) <= 32)
        --end;
    return AText.substr(start, end - start);
}

}

TMailRecipientEdit::TMailRecipientEdit(QWidget* AParent)
    : QWidget(AParent)
{
    setObjectName(QStringLiteral("RecipientEdit"));
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves would arrive only while a button is held and the close marks could
    // not react to hovering.
    setMouseTracking(true);
    resize(240, 28);
    FEditor = new QLineEdit(this);
    FEditor->setObjectName(QStringLiteral("RecipientInnerEdit"));
    FEditor->setProperty("styleLookup", QStringLiteral("velmorarecipientinneredit"));
    FEditor->setFrame(false);
    FEditor->setFocusPolicy(Qt::ClickFocus);
    FEditor->setStyleSheet(QStringLiteral("background:transparent"));
    connect(FEditor, &QLineEdit::textChanged, this, [this] { EditChangeTracking(); });
    // The filter lets this widget see the editor's keys and its loss of focus before the editor
    // handles them.
    FEditor->installEventFilter(this);
    LayoutChips();
}

std::string TMailRecipientEdit::Text() const
{
    std::string text;
    for (const auto& recipient : FRecipients) {
        if (!text.empty())
            text += "; ";
        text += recipient;
    }
    const std::string pending = TrimRecipientControls(PendingText());
    if (!pending.empty()) {
        if (!FRecipients.empty())
            text += "; ";
        text += pending;
    }
    return text;
}

void TMailRecipientEdit::SetEditText(const QString& AText)
{
    // setText emits textChanged at once; the flag makes EditChangeTracking ignore it. SplitPending
    // does nothing while the flag is set, so it has to be called after this method, not within it.
    FUpdating = true;
    FEditor->setText(AText);
    FUpdating = false;
}

void TMailRecipientEdit::SetText(const std::string& AValue)
{
    const std::string old = Text();
    FRecipients.clear();
    SetEditText(QString::fromStdString(AValue));
    SplitPending();
    AddRecipient(FEditor->text().toStdString());
    SetEditText(QString());
    LayoutChips();
    update();
    if (Text() != old)
        FireChangeTracking();
}

std::string TMailRecipientEdit::PendingText() const { return FEditor->text().toStdString(); }

// Puts the text in the editor as it is; separators in it are not split until the next edit or
// commit.
void TMailRecipientEdit::SetPendingText(const std::string& AValue)
{
    const QString value = QString::fromStdString(AValue);
    if (value == FEditor->text())
        return;
    SetEditText(value);
    FEditor->setCursorPosition(static_cast<int>(value.size()));
    LayoutChips();
    update();
    FireChangeTracking();
}

int TMailRecipientEdit::CaretPosition() const { return FEditor->cursorPosition(); }

void TMailRecipientEdit::SetCaretPosition(int AValue)
{
    // The position counts UTF-16 units of the pending text; values outside it are moved to the
    // nearest end.
    FEditor->setCursorPosition(std::clamp(AValue, 0, static_cast<int>(FEditor->text().size())));
}

void TMailRecipientEdit::AddRecipient(const std::string& AText)
{
    const std::string text = TrimRecipientControls(AText);
    if (text.empty())
        return;
    const QString candidate = QString::fromStdString(text);
    if (std::any_of(FRecipients.begin(), FRecipients.end(),
            [&](const std::string& R) { return QString::fromStdString(R).compare(candidate, Qt::CaseInsensitive) == 0; }))
        return;
    FRecipients.push_back(text);
}

void TMailRecipientEdit::RemoveRecipient(int AIndex)
{
    // An index of -1 is a normal case: a click that hits no close mark arrives here with it.
    if (AIndex < 0 || AIndex >= static_cast<int>(FRecipients.size()))
        return;
    FRecipients.erase(FRecipients.begin() + AIndex);
    // The chips behind the removed one move up, so the old hover index could highlight the wrong
    // close mark.
    FHoverCloseIndex = -1;
    LayoutChips();
    update();
    FireChangeTracking();
}

void TMailRecipientEdit::SplitPending()
{
    if (FUpdating)
        return;
    const QString t = FEditor->text();
    int depth = 0;
    bool inQuotes = false;
    qsizetype start = 0;
    for (qsizetype p = 0; p < t.size(); ++p) {
        const QChar c = t[p];
        if (c == u'"') {
            inQuotes = !inQuotes;
        } else if (!inQuotes) {
            // Brackets inside quotes do not count, and a stray ">" cannot push the depth below
            // zero.
            if (c == u'<')
                ++depth;
            else if (c == u'>' && depth > 0)
                --depth;
        }
        if (inQuotes || depth != 0)
            continue;
        const QString piece = t.mid(start, p - start);
        if (c == u';' || (c == u',' && piece.contains(u'@'))) {
            AddRecipient(piece.toStdString());
            start = p + 1;
        }
    }
    // No separator was found, so the editor and its caret stay untouched; rewriting the text would
    // throw the caret to the end while the user types in the middle.
    if (start == 0)
        return;
    QString rest = t.mid(start);
    // Only leading blanks go. A trailing one is kept, since the user may be about to type the next
    // word of a name.
    qsizetype blanks = 0;
    while (blanks < rest.size() && rest[blanks].unicode() <= 32)
        ++blanks;
    rest = rest.mid(blanks);
    SetEditText(rest);
    FEditor->setCursorPosition(static_cast<int>(rest.size()));
}

// Whatever SplitPending leaves becomes one chip, even with an unclosed quote. The owner is
// notified even when nothing was pending.
void TMailRecipientEdit::CommitPending()
{
    SplitPending();
    AddRecipient(FEditor->text().toStdString());
    SetEditText(QString());
    LayoutChips();
    update();
    FireChangeTracking();
}

// Reached for changes made in the editor itself, so a pasted list turns into chips at once.
void TMailRecipientEdit::EditChangeTracking()
{
    if (FUpdating)
        return;
    SplitPending();
    LayoutChips();
    update();
    FireChangeTracking();
}

void TMailRecipientEdit::FireChangeTracking()
{
    if (OnChangeTracking)
        OnChangeTracking(this);
}

void TMailRecipientEdit::ApplyPalette(uint32_t ABackground, uint32_t AText, uint32_t ABorder, uint32_t AChip, uint32_t AChipText)
{
    FBackgroundColor = ABackground;
    FTextColor = AText;
    FBorderColor = ABorder;
    FChipColor = AChip;
    FChipTextColor = AChipText;
    // The editor paints its own text and would not follow FTextColor without this.
    QPalette palette = FEditor->palette();
    palette.setColor(QPalette::Text, QColor::fromRgba(AText));
    FEditor->setPalette(palette);
    update();
}

void TMailRecipientEdit::LayoutChips()
{
    // At a height of 28 the chips are 24 high, with 2 units above and below.
    const float h = std::max(20.0f, static_cast<float>(height()) - 4);
    float x = 2;
    FChipRects.clear();
    const QFontMetricsF metrics(ChipFont());
    for (const auto& recipient : FRecipients) {
        const QString text = QString::fromStdString(recipient);
        const float characters = static_cast<float>(text.size());
        // Seven units a character, but never narrower than the text drawn in it: the
        // text room is the chip less 26 units (8 before it, 18 for the close mark).
        const float measured = static_cast<float>(std::ceil(metrics.horizontalAdvance(text))) - 8;
        const float w = std::max({ 7 * characters, 36.0f, measured }) + 16 + 18;
        FChipRects.emplace_back(x, 2, w, h);
        x += w + 4;
    }
    // Keeps at least 84 units for typing plus a margin of 2 by moving the chips left. With chips
    // ending at x = 300 in a width of 240 the shift is 146, so the editor starts at 154 and is 84
    // wide; the first chips leave the view.
    const float shift = std::max(0.0f, x + 84 + 2 - static_cast<float>(width()));
    for (auto& rect : FChipRects)
        rect.translate(-shift, 0);
    const float left = std::max(2.0f, x - shift);
    const float editWidth = std::max(84.0f, static_cast<float>(width()) - left - 2);
    FEditor->setGeometry(static_cast<int>(left), 0, static_cast<int>(editWidth), height());
}

int TMailRecipientEdit::CloseIndexAt(QPointF APoint) const
{
    for (size_t i = 0; i < FChipRects.size(); ++i) {
        const QRectF& r = FChipRects[i];
        // The same 18 units in which paintEvent draws the mark; change both together.
        if (QRectF(r.right() - 18, r.top(), 18, r.height()).contains(APoint))
            return static_cast<int>(i);
    }
    return -1;
}

QFont TMailRecipientEdit::ChipFont() const
{
    QFont font = FEditor->font();
    // Integer arithmetic gives 14 pixels. LayoutChips measures with this font and paintEvent draws
    // with it, so texts fit their chips.
    font.setPixelSize(11 * 4 / 3);
    return font;
}

void TMailRecipientEdit::paintEvent(QPaintEvent*)
{
    // Brings the rectangles in line with the current recipients and editor font before they are
    // used as indexes into FRecipients.
    LayoutChips();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor::fromRgba(FBackgroundColor));
    painter.setPen(QPen(QColor::fromRgba(FBorderColor), 1));
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    QFont font = ChipFont();
    for (size_t i = 0; i < FChipRects.size(); ++i) {
        const QRectF& r = FChipRects[i];
        // Chips moved wholly out of view by the layout's shift are skipped.
        if (r.right() <= 0 || r.left() >= width())
            continue;
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(FChipColor));
        painter.drawRoundedRect(r, 0.45 * r.height(), 0.45 * r.height());
        painter.setPen(QColor::fromRgba(FChipTextColor));
        // One font object serves all chips, so the bold set for a hovered close mark must be
        // undone before the next text.
        font.setBold(false);
        painter.setFont(font);
        painter.drawText(QRectF(r.left() + 8, r.top(), r.width() - 26, r.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            QString::fromStdString(FRecipients[i]));
        font.setBold(static_cast<int>(i) == FHoverCloseIndex);
        painter.setFont(font);
        painter.drawText(QRectF(r.right() - 18, r.top(), 18, r.height()), Qt::AlignCenter, QStringLiteral("×"));
    }
}

void TMailRecipientEdit::resizeEvent(QResizeEvent* AEvent)
{
    QWidget::resizeEvent(AEvent);
    LayoutChips();
    update();
}

void TMailRecipientEdit::mousePressEvent(QMouseEvent* AEvent)
{
    QWidget::mousePressEvent(AEvent);
    if (AEvent->button() == Qt::LeftButton)
        RemoveRecipient(CloseIndexAt(AEvent->position()));
    // The editor gets the focus wherever the click landed, so typing can go on after a chip is
    // removed.
    FEditor->setFocus();
}

void TMailRecipientEdit::mouseMoveEvent(QMouseEvent* AEvent)
{
    QWidget::mouseMoveEvent(AEvent);
    const int hover = CloseIndexAt(AEvent->position());
    // Repaints and changes the cursor only when the mouse enters or leaves a close mark, not on
    // each move.
    if (hover != FHoverCloseIndex) {
        FHoverCloseIndex = hover;
        setCursor(hover >= 0 ? Qt::PointingHandCursor : Qt::IBeamCursor);
        update();
    }
}

void TMailRecipientEdit::leaveEvent(QEvent* AEvent)
{
    QWidget::leaveEvent(AEvent);
    FHoverCloseIndex = -1;
    unsetCursor();
    update();
}

void TMailRecipientEdit::focusInEvent(QFocusEvent* AEvent)
{
    QWidget::focusInEvent(AEvent);
    // Focus given to the field, for instance with Tab, is passed on, since the editor is what
    // takes the typing.
    FEditor->setFocus();
}

bool TMailRecipientEdit::eventFilter(QObject* AObject, QEvent* AEvent)
{
    // Leaving the field finishes the pending recipient. The event is not consumed, so the editor
    // still handles its loss of focus.
    if (AObject == FEditor && AEvent->type() == QEvent::FocusOut)
        CommitPending();
    if (AObject != FEditor || AEvent->type() != QEvent::KeyPress)
        return QWidget::eventFilter(AObject, AEvent);
    auto* key = static_cast<QKeyEvent*>(AEvent);
    if (OnKeyDown && OnKeyDown(key))
        return true;
    // Shift is left out on purpose of this test, because some keyboard layouts need it to type a
    // separator.
    const bool plain = (key->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier)) == 0;
    const QString character = key->text();
    // A comma commits only once the pending text holds an @; before that it is typed normally, as
    // in "Lee, Ann". A separator that commits is consumed and does not appear in the editor.
    if (plain && (character == QStringLiteral(";") || (character == QStringLiteral(",") && FEditor->text().contains(u'@')))) {
        CommitPending();
        return true;
    }
    if (plain && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        CommitPending();
        return true;
    }
    // With text left in the editor, Backspace goes on to the editor and deletes there as usual.
    if (key->key() == Qt::Key_Backspace && FEditor->text().isEmpty() && !FRecipients.empty()) {
        RemoveRecipient(static_cast<int>(FRecipients.size()) - 1);
        return true;
    }
    return QWidget::eventFilter(AObject, AEvent);
}

}
