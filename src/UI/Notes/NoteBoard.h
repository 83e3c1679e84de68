#pragma once

// The note board: notes as coloured cards in a wrapping grid or as a list with subject,
// mailbox and change time. It never reads the store; the notes frame hands it the notes
// (filtered and sorted), links a vertical scroll bar and listens to its events. Geometry
// and texts are plain functions, so they are tested without painting.

#include "Core/Localization.h"
#include "Domain/PimEntities.h"
#include "UI/Views/UiLocalization.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QScrollBar;

namespace Velmora::UI {

enum TVelNoteViewMode : uint8_t { vnvmCards, vnvmList };

namespace NoteBoardGeometry {
// Card columns for a width: max(1, floor((W − 40 + 18) / 232)).
int CardColumns(float AWidth);
float ContentHeight(TVelNoteViewMode AMode, int ACount, float AWidth);
// Content coordinates (no scroll offset) of a note's card or list row.
void ItemBounds(TVelNoteViewMode AMode, int AIndex, float AWidth, float& ATop, float& ABottom, float& ALeft, float& ARight);
}

// Tab, line feed, carriage return and space runs become one space, the ends are dropped,
// at most 4 × AMaxLength characters of the source are read and the result has at most
// AMaxLength characters.
std::string CollapseWhitespace(std::string_view AText, int AMaxLength);
// The longest prefix (trailing blanks dropped) plus "…" that fits; the whole collapsed
// text when it fits. AMeasure gives a text's width.
std::string FitText(std::string_view AText, float AMaxWidth, const std::function<float(const QString&)>& AMeasure);
// The note's colour: 0 is yellow, a colour without an alpha byte is opaque.
uint32_t NoteColor(uint32_t AColor);
std::string NoteMailboxText(const Domain::TNote& ANote, const Core::TVelmoraLocalizationCatalog* ACatalog);

class TVelNoteBoard final : public QWidget, public IVelLocalizedView {
public:
    struct TNoteHit {
        int32_t NoteIndex = -1;
        QRectF Bounds;
    };

    explicit TVelNoteBoard(QWidget* AParent = nullptr);

    void ApplyPalette(uint32_t ASurface, uint32_t ASecondary, uint32_t AText, uint32_t AMutedText, uint32_t ALine,
        uint32_t ASelected, uint32_t AHover, uint32_t AAccent);
    void ApplyLocalization(const Core::TVelmoraLocalizationCatalog* ACatalog) override;
    void SetNotes(const std::vector<Domain::TNote>& ANotes);
    const std::vector<Domain::TNote>& Notes() const { return FNotes; }
    void SetViewMode(TVelNoteViewMode AMode);
    TVelNoteViewMode ViewMode() const { return FViewMode; }
    void SetSelectedIndex(int32_t AIndex);
    int32_t SelectedIndex() const { return FSelectedIndex; }
    int32_t HoveredIndex() const { return FHoveredIndex; }
    void SetScrollBar(QScrollBar* ABar);
    QScrollBar* ScrollBar() const;
    bool TryGetSelectedNote(Domain::TNote& ANote) const;
    void OpenSelectedNote();
    void ScrollTo(float AValue);
    float ScrollOffset() const { return FScrollOffset; }
    float ContentHeight() const;
    int32_t HitTest(QPointF APoint) const;
    const std::vector<TNoteHit>& Hits() const { return FHits; }

    std::function<void(QObject*)> OnSelectionChanged;
    std::function<void(QObject*)> OnOpenItem;

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
    void leaveEvent(QEvent* AEvent) override;
    void wheelEvent(QWheelEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;

private:
    std::string Text(std::string_view AKey, std::string_view AFallback) const;
    void UpdateScrollBar();
    void SyncScrollBarValue();
    void EnsureSelectedVisible();
    void PaintCards(class QPainter& APainter);
    void PaintList(class QPainter& APainter);

    std::vector<Domain::TNote> FNotes;
    TVelNoteViewMode FViewMode = vnvmCards;
    int32_t FSelectedIndex = -1;
    int32_t FHoveredIndex = -1;
    float FScrollOffset = 0;
    QPointer<QScrollBar> FScrollBar;
    bool FUpdatingScrollBar = false;
    mutable std::vector<TNoteHit> FHits;
    uint32_t FSurfaceColor = 0xFFFFFFFF;
    uint32_t FSecondaryColor = 0xFFF7F9FC;
    uint32_t FTextColor = 0xFF1F1F1F;
    uint32_t FMutedTextColor = 0xFF666666;
    uint32_t FLineColor = 0xFFE1E1E1;
    uint32_t FSelectedColor = 0xFFCFE8F6;
    uint32_t FHoverColor = 0xFFE5F3FB;
    uint32_t FAccentColor = 0xFF2B579A;
    const Core::TVelmoraLocalizationCatalog* FLocalizationCatalog = nullptr;
};

}
