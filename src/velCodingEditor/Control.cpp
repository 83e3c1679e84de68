/*
 * Implements a code editor widget that draws its text on a fixed character grid and turns keys,
 * mouse and wheel into calls on a document object. The document holds text, caret and selection
 * and reports back through callbacks, which update the scroll bars, the view and then the host.
 * FTopLine and FLeftCol are the first visible line and column; painting and hit testing both count
 * from them. They are mirrored in two scroll bars, with FSyncingBars marking changes made by the
 * editor itself. Lines and columns count from 0 inside and from 1 where the user reads them.
 */
#include "velCodingEditor/Control.h"

#include <QtGui/QClipboard>
#include <QtGui/QFocusEvent>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cmath>

namespace velCodingEditor {

namespace {

std::function<std::string(std::string_view, std::string_view)>& CodeEditorLookupSlot()
{
    static std::function<std::string(std::string_view, std::string_view)> lookup;
    return lookup;
}

// Spaces and control characters up to code 32 count as blank, and so does an empty text.
bool IsCodeBlankText(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 32; });
}

QString CodeLeftStripped(const QString& text)
{
    int i = 0;
    while (i < text.size() && text.at(i).unicode() <= 32)
        ++i;
    return text.mid(i);
}

}

// The lookup is shared by all editors of the process. An empty function brings back the fallback
// texts.
void SetCodeEditorTextLookup(std::function<std::string(std::string_view, std::string_view)> lookup)
{
    CodeEditorLookupSlot() = std::move(lookup);
}

QString CodeEditorText(std::string_view key, std::string_view fallback)
{
    const auto& lookup = CodeEditorLookupSlot();
    if (!lookup)
        return QString::fromUtf8(fallback.data(), qsizetype(fallback.size()));
    return QString::fromStdString(lookup(key, fallback));
}

// The order matters: the document gets a plain pointer to the language, which the editor owns, so
// the language is made first. The scroll bars must exist before anything can reach
// UpdateScrollBars or ScrollToCaret. The closing UpdateScrollBars is needed because a hidden
// widget gets its resize event only when shown.
TvelCodingEditor::TvelCodingEditor(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::IBeamCursor);

    FTheme.OnChange = [this] { ThemeChanged(); };
    FLanguage = std::make_unique<TvelCodeLanguage>();
    FLanguage->UsePascalScript();
    FDocument = std::make_unique<TvelCodeDocument>(FLanguage.get());
    FDocument->SetTabWidth(FTheme.TabWidth());
    FDocument->OnChange = [this] { DocumentChanged(); };
    FDocument->OnCaretChange = [this] { CaretChanged(); };

    FVScroll = new QScrollBar(Qt::Vertical, this);
    // The bars take no focus, so a click on one leaves the keyboard and the caret with the text.
    FVScroll->setFocusPolicy(Qt::NoFocus);
    FVScroll->setCursor(Qt::ArrowCursor);
    connect(FVScroll, &QScrollBar::valueChanged, this, [this] { ScrollBarChanged(); });
    FHScroll = new QScrollBar(Qt::Horizontal, this);
    FHScroll->setFocusPolicy(Qt::NoFocus);
    FHScroll->setCursor(Qt::ArrowCursor);
    connect(FHScroll, &QScrollBar::valueChanged, this, [this] { ScrollBarChanged(); });

    // One tick switches the caret on or off, so a full blink takes a second. The timer runs only
    // while the editor has the focus.
    FTimer.setInterval(500);
    connect(&FTimer, &QTimer::timeout, this, [this] { BlinkCaret(); });

    resize(480, 240);
    UpdateScrollBars();
}

// The callbacks capture this. They are cut first so that nothing the members do while being
// destroyed can call into an editor that is half gone.
TvelCodingEditor::~TvelCodingEditor()
{
    FDocument->OnChange = nullptr;
    FDocument->OnCaretChange = nullptr;
    FTheme.OnChange = nullptr;
}

void TvelCodingEditor::ThemeChanged()
{
    // Only marks the cell size as stale; UpdateMetrics measures again when a size is next needed.
    FMetricsOk = false;
    FDocument->SetTabWidth(FTheme.TabWidth());
    update();
}

void TvelCodingEditor::DocumentChanged()
{
    // The bars are brought up to date first, so a host that reads or scrolls the editor in
    // OnChange meets ranges that fit the new text.
    UpdateScrollBars();
    update();
    if (OnChange)
        OnChange();
}

void TvelCodingEditor::CaretChanged()
{
    // Shows the caret at once after a move, whatever half of the blink it was in.
    FCaretOn = true;
    ScrollToCaret();
    update();
    if (OnCaretMove)
        OnCaretMove();
}

void TvelCodingEditor::ScrollBarChanged()
{
    // Setting one bar from code raises this signal while the other may still hold its old value.
    // Without the check, moving the vertical bar to a new FTopLine would overwrite FLeftCol with
    // the horizontal bar's old position.
    if (FSyncingBars)
        return;
    FTopLine = FVScroll->value();
    FLeftCol = FHScroll->value();
    update();
}

void TvelCodingEditor::BlinkCaret()
{
    FCaretOn = !FCaretOn;
    update();
}

void TvelCodingEditor::SetText(const QString& value)
{
    FDocument->SetText(value);
    FTopLine = 0;
    FLeftCol = 0;
    // The error mark belongs to the old text and goes with it. Breakpoints are kept on their line
    // numbers.
    FErrorLine = -1;
    FErrorText.clear();
    UpdateScrollBars();
    update();
}

// Blocks edits by key, paste, cut and FormatCode. SetText and EnsureRoutine still change the text,
// and moving, selecting and copying go on working.
void TvelCodingEditor::SetReadOnly(bool value)
{
    if (value == FReadOnly)
        return;
    FReadOnly = value;
    update();
}

void TvelCodingEditor::SetShowGutter(bool value)
{
    if (value == FShowGutter)
        return;
    FShowGutter = value;
    update();
}

void TvelCodingEditor::ApplyPalette(const TvelCodePalette& palette)
{
    FTheme.ApplyPalette(palette);
}

void TvelCodingEditor::SetHostNames(const QStringList& names)
{
    FLanguage->SetHostNames(names);
    // The cached line states were worked out with the old names, so they are dropped and built
    // again at the next paint.
    FStates.Clear();
    update();
}

void TvelCodingEditor::GoToLine(int line, int col)
{
    const TvelCodePos pos = FDocument->NormalizePos({line, col});
    FDocument->SetCaret(pos.Line, pos.Col, false);
    // Called directly as well, so the line comes into view even if the caret already stood there
    // and the document reports no move.
    ScrollToCaret();
    update();
}

void TvelCodingEditor::MarkError(int line, const QString& text)
{
    FErrorLine = line - 1;
    FErrorText = text;
    if (FErrorLine >= 0)
        GoToLine(FErrorLine, 0);
    else
        FErrorLine = -1;
    update();
}

void TvelCodingEditor::ClearError()
{
    FErrorLine = -1;
    FErrorText.clear();
    update();
}

// The line counts from 0, as the painting compares it. The list is unsorted and holds a line at
// most once, since a second call removes it.
void TvelCodingEditor::ToggleBreakpoint(int line)
{
    const auto it = std::find(FBreakpoints.begin(), FBreakpoints.end(), line);
    if (it != FBreakpoints.end())
        FBreakpoints.erase(it);
    else
        FBreakpoints.push_back(line);
    update();
}

void TvelCodingEditor::FormatCode()
{
    if (!FReadOnly)
        FDocument->FormatAll();
}

// Puts the caret into the body of the named routine and appends an empty one first if there is
// none. True means that text was added; an existing routine gives false although the caret moves.
bool TvelCodingEditor::EnsureRoutine(const QString& name, const QString& params)
{
    if (name.trimmed().isEmpty())
        return false;
    bool added = false;
    int header = FDocument->FindRoutine(name);
    if (header < 0) {
        QString text = FDocument->Text();
        // First ends an unfinished last line, then adds an empty line as a gap. Text "x" becomes
        // "x", an empty line and then the header; an empty document gets neither and starts with
        // the header.
        if (!text.isEmpty() && !text.endsWith(QStringLiteral("\r\n")))
            text += QStringLiteral("\r\n");
        if (!IsCodeBlankText(text))
            text += QStringLiteral("\r\n");
        text += QStringLiteral("procedure %1(%2);\r\n").arg(name, params);
        text += QStringLiteral("begin\r\n");
        text += QString(FTheme.TabWidth(), u' ') + QStringLiteral("\r\n");
        text += QStringLiteral("end;\r\n");
        // One change event, raised once the document is marked modified.
        FDocument->BeginUpdate();
        FDocument->SetText(text);
        FDocument->SetModified(true);
        FDocument->EndUpdate();
        added = true;
        header = FDocument->FindRoutine(name);
    }
    if (header >= 0)
        GoToLine(std::min(header + 2, FDocument->Count() - 1), FTheme.TabWidth());
    return added;
}

// Collects names in text order by looking at how each line begins. "Procedure Foo.Bar(x);" gives
// "Foo", since the name stops at the first character that is no letter, digit or underscore.
QStringList TvelCodingEditor::RoutineNames() const
{
    QStringList names;
    for (const QString& raw : FDocument->Lines()) {
        const QString line = CodeLeftStripped(raw);
        if (!line.startsWith(u"procedure ", Qt::CaseInsensitive) && !line.startsWith(u"function ", Qt::CaseInsensitive))
            continue;
        const QString rest = line.mid(line.indexOf(u' ') + 1).trimmed();
        int n = 0;
        while (n < rest.size() && (rest.at(n).isLetterOrNumber() || rest.at(n) == u'_'))
            ++n;
        if (n > 0)
            names.append(rest.left(n));
    }
    return names;
}

QString TvelCodingEditor::StatusText() const
{
    const TvelCodePos caret = FDocument->Caret();
    QString text = CodeEditorText("codeEditor.position", "Zeile %d, Spalte %d");
    text.replace(text.indexOf(QStringLiteral("%d")), 2, QString::number(caret.Line + 1));
    text.replace(text.indexOf(QStringLiteral("%d")), 2, QString::number(caret.Col + 1));
    if (!FErrorText.isEmpty())
        text += QStringLiteral("  -  ") + FErrorText;
    return text;
}

void TvelCodingEditor::CopySelection()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Without a selection the clipboard keeps what it had.
    if (clipboard == nullptr || !FDocument->HasSelection())
        return;
    clipboard->setText(FDocument->SelText());
}

void TvelCodingEditor::PasteClipboard()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (FReadOnly || clipboard == nullptr)
        return;
    const QString text = clipboard->text();
    if (!text.isEmpty())
        FDocument->InsertText(text);
}

void TvelCodingEditor::CutSelection()
{
    // In a read-only editor cutting thus works as copying.
    CopySelection();
    if (!FReadOnly)
        FDocument->DeleteSelection();
}

qreal TvelCodingEditor::GutterExtent() const
{
    return FShowGutter ? qreal(FTheme.GutterWidth()) : 0;
}

QFont TvelCodingEditor::CodeFont(bool bold) const
{
    QFont font;
    font.setFamilies({FTheme.FontFamily(), QStringLiteral("monospace")});
    font.setStyleHint(QFont::Monospace);
    // Qt accepts only pixel sizes above zero, hence the floor of 1; 13.6 is rounded to 14.
    font.setPixelSize(std::max(1, int(std::lround(FTheme.FontSize()))));
    font.setBold(bold);
    return font;
}

// Measures one cell of the grid, and only when the last result is stale. The width of "0" in the
// regular font stands for each character, bold keywords included. If the font reports no size, a
// font size of 10 gives cells 6 wide and 14 high.
void TvelCodingEditor::UpdateMetrics()
{
    if (FMetricsOk)
        return;
    const QFontMetricsF metrics(CodeFont(false), this);
    FCharWidth = metrics.horizontalAdvance(QStringLiteral("0"));
    if (FCharWidth <= 0)
        FCharWidth = FTheme.FontSize() * 0.6;
    const qreal height = metrics.height();
    FLineHeight = height > 0 ? height + FTheme.LineSpacing() : FTheme.FontSize() + 4;
    FMetricsOk = true;
}

qreal TvelCodingEditor::CharWidth()
{
    UpdateMetrics();
    return FCharWidth;
}

qreal TvelCodingEditor::LineHeight()
{
    UpdateMetrics();
    return FLineHeight;
}

int TvelCodingEditor::VisibleLineCount()
{
    UpdateMetrics();
    // Counts whole lines above the horizontal bar's strip, whether that bar shows or not. The
    // minimum of 1 keeps a very low window usable for the scrolling sums.
    return std::max(1, int((height() - ScrollBarExtent) / FLineHeight));
}

int TvelCodingEditor::VisibleColumnCount()
{
    UpdateMetrics();
    return std::max(10, int((width() - TextLeft() - ScrollBarExtent) / FCharWidth));
}

void TvelCodingEditor::LayoutScrollBars()
{
    FVScroll->setGeometry(width() - ScrollBarExtent, 0, ScrollBarExtent, height());
    FHScroll->setGeometry(0, height() - ScrollBarExtent, std::max(0, width() - ScrollBarExtent), ScrollBarExtent);
}

// Fits both bars to the text and the window. The vertical range ends at the last line's index, so
// that line can be scrolled to the top; the horizontal bar is hidden when the longest line fits.
void TvelCodingEditor::UpdateScrollBars()
{
    LayoutScrollBars();
    int longest = 0;
    for (const QString& line : FDocument->Lines())
        longest = std::max(longest, int(line.size()));
    const int vc = VisibleColumnCount();
    FSyncingBars = true;
    FHScroll->setHidden(!(vc < longest));
    const int vl = VisibleLineCount();
    FVScroll->setRange(0, std::max(0, FDocument->Count() - 1));
    FVScroll->setPageStep(std::min(vl, FDocument->Count()));
    FVScroll->setValue(FTopLine);
    FHScroll->setRange(0, longest + 2);
    FHScroll->setPageStep(vc);
    FHScroll->setValue(FLeftCol);
    FSyncingBars = false;
    // The bars limit what they are given, so the result is read back. If the text shrank to 20
    // lines while FTopLine was 50, both end at 19.
    FTopLine = FVScroll->value();
    FLeftCol = FHScroll->value();
}

void TvelCodingEditor::ScrollToCaret()
{
    const TvelCodePos caret = FDocument->Caret();
    const int vl = VisibleLineCount();
    const int vc = VisibleColumnCount();
    if (caret.Line < FTopLine)
        FTopLine = caret.Line;
    else if (caret.Line > FTopLine + vl - 1)
        FTopLine = caret.Line - vl + 1;
    // Sideways some columns are kept as context. Going left to column 30 from a view starting at
    // 40 sets 26; with 80 columns from 0, a caret at 79 sets 3.
    if (caret.Col < FLeftCol)
        FLeftCol = std::max(0, caret.Col - 4);
    else if (caret.Col > FLeftCol + vc - 2)
        FLeftCol = caret.Col - vc + 4;
    FTopLine = std::max(0, FTopLine);
    FLeftCol = std::max(0, FLeftCol);
    FSyncingBars = true;
    if (FVScroll->value() != FTopLine) {
        // The caret may lie past a range that has not been adjusted yet. The maximum is raised
        // first, or setValue would cut the position back.
        if (FTopLine > FVScroll->maximum())
            FVScroll->setMaximum(FTopLine);
        FVScroll->setValue(FTopLine);
    }
    if (FHScroll->value() != FLeftCol) {
        if (FLeftCol > FHScroll->maximum())
            FHScroll->setMaximum(FLeftCol);
        FHScroll->setValue(FLeftCol);
    }
    FSyncingBars = false;
}

TvelCodePos TvelCodingEditor::PosFromPoint(QPointF point)
{
    UpdateMetrics();
    // Rounding down matters above the widget: a drag to a third of a line over the top edge gives
    // -1, the line before FTopLine, where plain truncation would give 0.
    const int line = FTopLine + int(std::floor(point.y() / FLineHeight));
    // Rounds to the nearest gap between characters: 2.4 cells from the left is column 2, while 2.6
    // is column 3, behind the character clicked.
    const int col = FLeftCol + int(std::nearbyint((point.x() - TextLeft()) / FCharWidth));
    return FDocument->NormalizePos({line, col});
}

void TvelCodingEditor::paintEvent(QPaintEvent*)
{
    UpdateMetrics();
    const TvelCodePalette palette = FTheme.Palette();
    QPainter painter(this);
    const qreal w = width();
    const qreal h = height();
    const qreal g = GutterExtent();
    const qreal x0 = TextLeft();
    // With WA_OpaquePaintEvent Qt does not clear the background, so the whole area has to be
    // filled here. The later layers rely on this order.
    painter.fillRect(QRectF(0, 0, w, h), QColor::fromRgba(palette.Surface));

    const std::vector<TvelCodeLineState>& states = FStates.Update(FDocument->Lines(), *FLanguage);
    const QFont regular = CodeFont(false);
    const QFont bold = CodeFont(true);
    painter.setFont(regular);

    if (FShowGutter) {
        painter.fillRect(QRectF(0, 0, g, h), QColor::fromRgba(palette.Gutter));
        painter.setPen(QPen(QColor::fromRgba(palette.Border), 1));
        painter.drawLine(QPointF(g, 0), QPointF(g, h));
    }

    const bool focused = hasFocus();
    const bool selection = FDocument->HasSelection();
    const auto [selStart, selEnd] = FDocument->SelectionRange();
    const TvelCodePos caret = FDocument->Caret();
    const int vl = VisibleLineCount();
    // Goes one line past the whole visible ones, for the line cut off at the bottom edge.
    const int last = std::min(FDocument->Count() - 1, FTopLine + vl);
    for (int line = FTopLine; line <= last; ++line) {
        const qreal y = (line - FTopLine) * FLineHeight;
        const QString text = FDocument->GetLine(line);
        // The error colour wins over the current line's, since MarkError puts the caret on the
        // very line it marks.
        if (line == FErrorLine)
            painter.fillRect(QRectF(x0 - 2, y, w - (x0 - 2), FLineHeight), QColor::fromRgba(palette.ErrorLine));
        else if (line == caret.Line && focused)
            painter.fillRect(QRectF(x0 - 2, y, w - (x0 - 2), FLineHeight), QColor::fromRgba(palette.CurrentLine));

        if (selection && line >= selStart.Line && line <= selEnd.Line) {
            const int c1 = line == selStart.Line ? selStart.Col : 0;
            // One column past the text stands for the selected line break, so an empty line within
            // the selection still shows a bar one cell wide.
            const int c2 = line == selEnd.Line ? selEnd.Col : int(text.size()) + 1;
            const qreal left = x0 + (c1 - FLeftCol) * FCharWidth;
            const qreal right = x0 + (c2 - FLeftCol) * FCharWidth;
            if (right > left)
                painter.fillRect(QRectF(left, y, right - left, FLineHeight), QColor::fromRgba(palette.Selection));
        }

        if (FShowGutter) {
            if (std::find(FBreakpoints.begin(), FBreakpoints.end(), line) != FBreakpoints.end()) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(QColor::fromRgba(palette.Str));
                painter.setRenderHint(QPainter::Antialiasing, true);
                painter.drawEllipse(QRectF(4, y + 3, 10, 10));
                painter.setRenderHint(QPainter::Antialiasing, false);
                painter.setBrush(Qt::NoBrush);
            }
            painter.setPen(QColor::fromRgba(palette.GutterText));
            painter.drawText(QRectF(0, y, g - 6, FLineHeight), Qt::AlignRight | Qt::AlignVCenter, QString::number(line + 1));
        }

        // The stored state lets a line be split without reading the lines above it again. The
        // tokenizer works on a copy, so the cached entry stays as it is.
        TvelCodeLineState state = states[size_t(line)];
        const std::vector<TvelCodeToken> tokens = TokenizeCodeLine(text, *FLanguage, state);
        painter.save();
        // A token that starts left of the visible columns is drawn from its true start; the clip
        // keeps that part out of the gutter.
        painter.setClipRect(QRectF(x0 - 2, y, w - (x0 - 2), FLineHeight));
        for (const TvelCodeToken& token : tokens) {
            // Token starts count from 1: a token with Start 5 and Length 4 covers the string
            // indexes 4 to 7.
            const QString part = text.mid(token.Start - 1, token.Length);
            if (IsCodeBlankText(part))
                continue;
            const qreal x = x0 + (token.Start - 1 - FLeftCol) * FCharWidth;
            if (x > w)
                break;
            if (x0 > x + token.Length * FCharWidth)
                continue;
            painter.setFont(token.Kind == ctkKeyword ? bold : regular);
            painter.setPen(QColor::fromRgba(FTheme.TokenColor(token.Kind)));
            painter.drawText(QRectF(x, y, (token.Length + 1) * FCharWidth, FLineHeight),
                Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, part);
        }
        painter.restore();
    }
    painter.setFont(regular);

    if (focused && FCaretOn && !FReadOnly) {
        const qreal y = (caret.Line - FTopLine) * FLineHeight;
        const qreal x = x0 + (caret.Col - FLeftCol) * FCharWidth;
        // The caret can be scrolled out of view; this keeps it from being drawn over the gutter.
        if (y >= 0 && y < h && x >= x0 - 1) {
            painter.setPen(QPen(QColor::fromRgba(palette.Caret), 1));
            painter.drawLine(QPointF(x, y + 1), QPointF(x, y + FLineHeight - 1));
        }
    }
}

void TvelCodingEditor::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FMetricsOk = false;
    // The bars are placed by hand, without a layout, so a new size has to move them and renew
    // their page steps.
    UpdateScrollBars();
}

// Takes either a key code or a character. Editing keys run first and are then emptied and marked
// as handled; what is left over goes to OnKeyDown or, as a character, into the text. In a
// read-only editor the editing keys count as handled too, although nothing changes.
void TvelCodingEditor::KeyDown(KeyInput& input)
{
    const bool shift = input.mods.testFlag(Qt::ShiftModifier);
    const bool ctrl = input.mods.testFlag(Qt::ControlModifier);
    bool consumed = true;
    switch (input.key) {
    case Qt::Key_Backspace:
        if (!FReadOnly)
            FDocument->Backspace();
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (FReadOnly)
            break;
        if (shift || input.key == Qt::Key_Backtab)
            FDocument->IndentSelection(false);
        else if (FDocument->HasSelection())
            FDocument->IndentSelection(true);
        else
            FDocument->InsertText(QString(FTheme.TabWidth(), u' '));
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!FReadOnly)
            FDocument->NewLine();
        break;
    case Qt::Key_PageUp:
        FDocument->MoveUp(shift, VisibleLineCount() - 1);
        break;
    case Qt::Key_PageDown:
        FDocument->MoveDown(shift, VisibleLineCount() - 1);
        break;
    case Qt::Key_End:
        FDocument->MoveEnd(shift, ctrl);
        break;
    case Qt::Key_Home:
        FDocument->MoveHome(shift, ctrl);
        break;
    case Qt::Key_Left:
        FDocument->MoveLeft(shift, ctrl);
        break;
    case Qt::Key_Right:
        FDocument->MoveRight(shift, ctrl);
        break;
    case Qt::Key_Up:
        FDocument->MoveUp(shift, 1);
        break;
    case Qt::Key_Down:
        FDocument->MoveDown(shift, 1);
        break;
    case Qt::Key_Delete:
        if (FReadOnly)
            break;
        if (ctrl)
            FDocument->DeleteLine();
        else
            FDocument->DeleteChar();
        break;
    case Qt::Key_A:
    case Qt::Key_C:
    case Qt::Key_V:
    case Qt::Key_X:
    case Qt::Key_Y:
    case Qt::Key_Z:
        // Without Ctrl these letters are no commands and stay unhandled for the steps below.
        if (!ctrl) {
            consumed = false;
            break;
        }
        if (input.key == Qt::Key_A)
            FDocument->SelectAll();
        else if (input.key == Qt::Key_C)
            CopySelection();
        else if (input.key == Qt::Key_V)
            PasteClipboard();
        else if (input.key == Qt::Key_X)
            CutSelection();
        else if (input.key == Qt::Key_Y)
            FDocument->Redo();
        else
            FDocument->Undo();
        break;
    default:
        consumed = false;
        break;
    }
    if (consumed) {
        input.key = 0;
        input.ch = QChar();
        input.handled = true;
    }
    // Key input ends here. OnKeyDown is told of handled keys as well, then with key 0 and handled
    // set; for others the host can set handled itself. A typed character goes past this and is not
    // reported.
    if (input.key != 0 || input.ch.isNull()) {
        if (OnKeyDown)
            OnKeyDown(input);
        return;
    }
    if (!FReadOnly && input.ch.unicode() >= 32) {
        FDocument->InsertChar(input.ch);
        input.ch = QChar();
        input.handled = true;
    }
}

bool TvelCodingEditor::event(QEvent* event)
{
    // Tab and Backtab are keys of the editor, not focus moves.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QWidget::event(event);
}

void TvelCodingEditor::keyPressEvent(QKeyEvent* event)
{
    KeyInput input;
    input.mods = event->modifiers();
    const QString text = event->text();
    const bool command = input.mods.testFlag(Qt::ControlModifier) || input.mods.testFlag(Qt::MetaModifier);
    // Sorts the event into a character or a key. "a" becomes a character; Ctrl+C, Return (code 13)
    // and Delete (0x7F) go on as key codes.
    if (!command && text.size() == 1 && text.at(0).unicode() >= 32 && text.at(0) != QChar(0x7F))
        input.ch = text.at(0);
    else
        input.key = event->key();
    KeyDown(input);
    if (input.handled)
        event->accept();
    else
        event->ignore();
}

void TvelCodingEditor::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF point = event->position();
    if (FShowGutter && point.x() < GutterExtent()) {
        UpdateMetrics();
        // The host decides what a gutter click means. The line counts from 0 and is not limited to
        // the text, so a click below the last line gives a number past the end. The caret stays
        // put and no drag begins.
        if (OnGutterClick)
            OnGutterClick(FTopLine + int(std::floor(point.y() / FLineHeight)));
        return;
    }
    const TvelCodePos pos = PosFromPoint(point);
    FDocument->SetCaret(pos.Line, pos.Col, event->modifiers().testFlag(Qt::ShiftModifier));
    FMouseDown = true;
}

void TvelCodingEditor::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    if (!FMouseDown)
        return;
    const TvelCodePos pos = PosFromPoint(event->position());
    // Asks for a caret move only when the pointer reaches another position, so small movements
    // within a cell cause no work.
    if (pos != FDocument->Caret())
        FDocument->SetCaret(pos.Line, pos.Col, true);
}

void TvelCodingEditor::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    FMouseDown = false;
}

void TvelCodingEditor::mouseDoubleClickEvent(QMouseEvent* event)
{
    QWidget::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    if (FShowGutter && event->position().x() < GutterExtent())
        return;
    // With the drag flag off, moving the mouse before the release does not replace the word
    // selection.
    FMouseDown = false;
    FDocument->SelectWord();
}

void TvelCodingEditor::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    // One usual wheel step is 120, which makes 3 lines. Turning up gives a positive delta and so a
    // smaller FTopLine, held within the document.
    const int lines = delta / 40;
    FTopLine = std::clamp(FTopLine - lines, 0, std::max(0, FDocument->Count() - 1));
    // FTopLine is already set, so the bar only follows and its signal is ignored.
    FSyncingBars = true;
    FVScroll->setValue(FTopLine);
    FSyncingBars = false;
    update();
    event->accept();
}

void TvelCodingEditor::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    FTimer.start();
    // The caret shows as soon as the focus arrives and not only at the first tick.
    FCaretOn = true;
    update();
}

void TvelCodingEditor::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    FTimer.stop();
    FCaretOn = false;
    update();
}

}
