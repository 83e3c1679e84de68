#pragma once

// The visible code editor: a focusable painted widget with its own scroll bars that shows
// a document with syntax colours, a line-number gutter, the selection, the caret line, an
// error line and breakpoint dots, and turns keys, mouse and wheel into document operations.

#include "velCodingEditor/Document.h"
#include "velCodingEditor/Lexer.h"
#include "velCodingEditor/Theme.h"

#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QScrollBar;

namespace velCodingEditor {

// One key press as the editor's key table sees it: a key code or a typed character (one of
// them cleared once the editor has used it) and the modifiers held.
struct KeyInput {
    int key = 0;
    QChar ch;
    Qt::KeyboardModifiers mods;
    bool handled = false;
};

// Texts the editor shows go through the program's catalogue once one is set.
void SetCodeEditorTextLookup(std::function<std::string(std::string_view, std::string_view)> lookup);
QString CodeEditorText(std::string_view key, std::string_view fallback);

class TvelCodingEditor : public QWidget {
public:
    static constexpr int ScrollBarExtent = 14;

    explicit TvelCodingEditor(QWidget* parent = nullptr);
    ~TvelCodingEditor() override;

    TvelCodeDocument& Document() { return *FDocument; }
    const TvelCodeDocument& Document() const { return *FDocument; }
    TvelCodeLanguage& Language() { return *FLanguage; }
    TvelCodeTheme& Theme() { return FTheme; }

    QString Text() const { return FDocument->Text(); }
    void SetText(const QString& value);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value);
    bool ShowGutter() const { return FShowGutter; }
    void SetShowGutter(bool value);

    void ApplyPalette(const TvelCodePalette& palette);
    void SetHostNames(const QStringList& names);
    void GoToLine(int line, int col);
    void MarkError(int line, const QString& text);
    void ClearError();
    int ErrorLine() const { return FErrorLine; }
    void ToggleBreakpoint(int line);
    std::vector<int> BreakpointLines() const { return FBreakpoints; }
    void FormatCode();
    void SelectAll() { FDocument->SelectAll(); }
    void Undo() { FDocument->Undo(); }
    void Redo() { FDocument->Redo(); }
    bool EnsureRoutine(const QString& name, const QString& params);
    QStringList RoutineNames() const;
    QString StatusText() const;

    void CopySelection();
    void PasteClipboard();
    void CutSelection();

    // The key table; exposed so that a key can be fed without a window system.
    void KeyDown(KeyInput& input);

    // Geometry, in device-independent pixels.
    qreal GutterExtent() const;
    qreal TextLeft() const { return GutterExtent() + 4; }
    int VisibleLineCount();
    int VisibleColumnCount();
    int TopLine() const { return FTopLine; }
    int LeftCol() const { return FLeftCol; }
    qreal CharWidth();
    qreal LineHeight();
    TvelCodePos PosFromPoint(QPointF point);
    QScrollBar* VerticalBar() const { return FVScroll; }
    QScrollBar* HorizontalBar() const { return FHScroll; }
    bool CaretVisiblePhase() const { return FCaretOn; }
    const TvelCodeLineStateCache& LineStateCache() const { return FStates; }

    std::function<void()> OnChange;
    std::function<void()> OnCaretMove;
    std::function<void(int line)> OnGutterClick;
    // Keys the table leaves (F1, F9, ...) reach this before the parent widget.
    std::function<void(KeyInput&)> OnKeyDown;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    QSize sizeHint() const override { return {480, 240}; }

private:
    void ThemeChanged();
    void DocumentChanged();
    void CaretChanged();
    void ScrollBarChanged();
    void BlinkCaret();
    void UpdateMetrics();
    void UpdateScrollBars();
    void LayoutScrollBars();
    void ScrollToCaret();
    QFont CodeFont(bool bold) const;

    std::unique_ptr<TvelCodeLanguage> FLanguage;
    std::unique_ptr<TvelCodeDocument> FDocument;
    TvelCodeTheme FTheme;
    QScrollBar* FVScroll = nullptr;
    QScrollBar* FHScroll = nullptr;
    QTimer FTimer;
    bool FCaretOn = false;
    int FTopLine = 0;
    int FLeftCol = 0;
    qreal FCharWidth = 0;
    qreal FLineHeight = 0;
    bool FMetricsOk = false;
    bool FMouseDown = false;
    bool FReadOnly = false;
    int FErrorLine = -1;
    QString FErrorText;
    std::vector<int> FBreakpoints;
    bool FShowGutter = true;
    bool FSyncingBars = false;

    // Line states of the last paint.
    TvelCodeLineStateCache FStates;
};

}
