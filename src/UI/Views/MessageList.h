#pragma once

// The self-painted, virtual message list of the mail module. The rows, their order, the
// selection and the snapshots live in TMessageListModel; this widget paints the visible
// rows, turns mouse, keyboard and wheel input into model operations, starts message drags
// and couples an external scroll bar.

#include "UI/Views/MessageListModel.h"
#include "UI/Views/UiLocalization.h"

#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QWidget>

#include <functional>

class QMimeData;
class QPainter;


namespace Velmora::UI {

struct TMessageListPalette {
    uint32_t SurfaceColor = 0xFFFFFFFF;
    uint32_t GroupColor = 0xFFF2F2F2;
    uint32_t TextColor = 0xFF222222;
    uint32_t MutedTextColor = 0xFF666666;
    uint32_t LineColor = 0xFFE1E1E1;
    uint32_t SelectedColor = 0xFFCFE8F6;
    uint32_t HoverColor = 0xFFE5F3FB;
    uint32_t AccentColor = 0xFF2B88D8;
};

// A text colour that stays readable on a fill: the colour itself, or white when white
// contrasts more with the fill (a dark selection fill).
uint32_t ReadableTextColor(uint32_t AFill, uint32_t AText);

class TVelmoraMessageList : public QWidget, public IVelLocalizedView {
public:
    // The MIME type of a message drag; its data names the list the messages come from.
    static constexpr const char* DragMimeType = "application/x-velmora-message-list";

    explicit TVelmoraMessageList(QWidget* AParent = nullptr);
    ~TVelmoraMessageList() override;

    TMessageListModel& Model() { return FModel; }

    // Keeps the catalogue for the painted captions, rebuilds the rows at once, repaints.
    void ApplyLocalization(const Core::TVelmoraLocalizationCatalog* ACatalog) override;
    void ApplyPalette(const TMessageListPalette& APalette);
    const TMessageListPalette& Palette() const { return FPalette; }

    void ApplySnapshot(const std::vector<Domain::TMailMessage>& AMessages, const std::vector<std::string>& ACategoryTexts,
        bool ARequestMoreIfNeeded, const Core::TEntityId& AFallbackSelectionId)
    {
        FModel.ApplySnapshot(AMessages, ACategoryTexts, ARequestMoreIfNeeded, AFallbackSelectionId);
    }
    void ApplySnapshot(std::vector<Domain::TMailMessage>&& AMessages, std::vector<std::string>&& ACategoryTexts,
        bool ARequestMoreIfNeeded, const Core::TEntityId& AFallbackSelectionId)
    {
        FModel.ApplySnapshot(std::move(AMessages), std::move(ACategoryTexts), ARequestMoreIfNeeded, AFallbackSelectionId);
    }
    void ApplyDigestedSnapshot(std::vector<Domain::TMailMessage>&& AMessages, std::vector<uint64_t>&& ADigests,
        bool ARequestMoreIfNeeded, const Core::TEntityId& AFallbackSelectionId)
    {
        FModel.ApplyDigestedSnapshot(std::move(AMessages), std::move(ADigests), ARequestMoreIfNeeded, AFallbackSelectionId);
    }
    void SetMessageRead(int32_t AMessageIndex, bool AIsRead) { FModel.SetMessageRead(AMessageIndex, AIsRead); }
    void SetMessageFlagged(int32_t AMessageIndex, bool AIsFlagged) { FModel.SetMessageFlagged(AMessageIndex, AIsFlagged); }

    // The settings the host persists raise OnViewChanged when they change.
    void SetSortField(TVelmoraSortField AValue);
    void SetSortDescending(bool AValue);
    void SetGroupMessages(bool AValue);
    void SetShowConversations(bool AValue);
    void SetTightSpacing(bool AValue);
    void SetColumns(TVelmoraMessageColumns AValue);
    void ToggleColumn(TVelmoraMessageColumn AColumn);
    void SetViewMode(TVelmoraMessageViewMode AValue);
    void SetPreviewLines(int32_t AValue);
    void SetUnreadOnly(bool AValue);
    void SetFontSize(float AValue);
    // The subject and preview fonts together; one repaint when anything changed.
    void SetFonts(std::string_view AFamily, float ASize, std::string_view APreviewFamily, float APreviewSize);
    void ApplyColumnWidths(float ASender, float AReceived, float ASize, float ACategory);

    void SetSelectedIndex(int32_t AIndex) { FModel.SelectSingle(AIndex); }
    void OpenSelectedMessage();
    void SetScrollBar(QScrollBar* AScrollBar);
    QScrollBar* ScrollBar() const { return FScrollBar.data(); }
    bool KeyboardNavigationActive() const { return FKeyboardNavigationActive; }
    int32_t HoveredIndex() const { return FHoveredIndex; }
    TColumnResizeTarget ColumnResizeTarget() const { return FColumnResizeTarget; }

    // The hover buttons of a row rectangle.
    static QRectF FlagButtonRect(const QRectF& ARow);
    static QRectF DeleteButtonRect(const QRectF& ARow);

    // The image a drag of the pressed row would show (at most 440 × 96); null when none.
    QImage DragImage();
    // The data of a drag of this list's selected messages: the list's own MIME type with
    // the number that finds the list again.
    QMimeData* CreateDragData() const;
    // The list a message drag came from, when it is still alive.
    static TVelmoraMessageList* DragSource(const QMimeData* AData);
    // Starts the drag; the default runs a QDrag. Tests replace it.
    std::function<void(const QImage&)> DragStarter;

    std::function<void()> OnSelectionChanged;
    std::function<void()> OnKeyboardNavigationFinished;
    std::function<void()> OnOpenMessage;
    std::function<void(int32_t)> OnFlagClick;
    std::function<void(int32_t)> OnDeleteClick;
    std::function<void()> OnViewChanged;
    std::function<void()> OnLoadMore;
    std::function<void(TVelmoraMessageBoundary, bool&)> OnNavigateBoundary;

    QSize sizeHint() const override { return { 800, 480 }; }

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void leaveEvent(QEvent* AEvent) override;
    void wheelEvent(QWheelEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    void keyReleaseEvent(QKeyEvent* AEvent) override;

private:
    struct TPaintContext;
    void HandlePress(QMouseEvent* AEvent);
    void ViewChanged();
    void StartDrag();
    void UpdateScrollBarRange();
    void PaintHeader(TPaintContext& AContext);
    void PaintGroupRow(TPaintContext& AContext, const TMessageListModel::TRenderRow& ARow, float ATop);
    void PaintMessageRow(TPaintContext& AContext, const TMessageListModel::TRenderRow& ARow, float ATop);
    void PaintColumnRow(TPaintContext& AContext, int32_t AIndex, const QRectF& AContent, bool ASelected);
    void PaintStackedRow(TPaintContext& AContext, int32_t AIndex, const QRectF& AContent, bool AHovered, bool ASelected);
    void DrawAvatar(TPaintContext& AContext, const Domain::TMailMessage& AMessage, const QRectF& AContent);
    void DrawRowGlyphs(TPaintContext& AContext, const Domain::TMailMessage& AMessage, const QRectF& AContent, uint32_t AMuted);
    void DrawHeaderCaption(TPaintContext& AContext, const QRectF& ARect, const std::string& AText, bool ASorted);
    void DrawColumnSeparator(TPaintContext& AContext, float AX, TColumnResizeTarget ATarget);

    TMessageListModel FModel;
    TMessageListPalette FPalette;
    QPointer<QScrollBar> FScrollBar;
    QMetaObject::Connection FScrollBarConnection;
    bool FUpdatingScrollBar = false;
    bool FKeyboardNavigationActive = false;
    int32_t FHoveredIndex = -1;
    int32_t FDragCandidateIndex = -1;
    QPointF FDragOrigin;
    int32_t FDeferredSingleSelectIndex = -1;
    TColumnResizeTarget FColumnResizeTarget = crtNone;
    TColumnResizeTarget FHotColumnResizeTarget = crtNone;
    int FRegistryId = 0;
};

}
