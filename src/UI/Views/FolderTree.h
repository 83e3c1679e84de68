#pragma once

// The self-painted folder tree at the left of the mail module. Rows, expanded state,
// selection and scroll model live in TFolderTreeModel; this widget paints the rows (a
// chevron, a name and an unread count; no icons), turns mouse, keys and wheel into model
// operations, couples an external scroll bar, and accepts message drags from the message
// list, expanding a collapsed folder the drag rests on after 650 ms.

#include "UI/Views/FolderTreeModel.h"
#include "UI/Views/ListText.h"
#include "UI/Views/UiLocalization.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QWidget>

#include <functional>

class QMimeData;
class QPainter;

namespace Velmora::UI {

struct TFolderTreePalette {
    // The default surface selects the cached gradient background instead of a solid fill.
    uint32_t SurfaceColor = 0xFFF3F3F3;
    uint32_t TextColor = 0xFF222222;
    uint32_t MutedTextColor = 0xFF666666;
    uint32_t LineColor = 0xFFD6D6D6;
    uint32_t SelectedColor = 0xFFDCDCDC;
    uint32_t HoverColor = 0xFFE8E8E8;
    uint32_t AccentColor = 0xFF0078D4;
};

class TVelmoraFolderTree : public QWidget, public IVelLocalizedView {
public:
    explicit TVelmoraFolderTree(QWidget* AParent = nullptr);
    ~TVelmoraFolderTree() override;

    TFolderTreeModel& Model() { return FModel; }

    void SetMailboxData(std::vector<Domain::TMailAccount> AAccounts, TVelmoraFolderGroups AFolderGroups,
        std::vector<Core::TEntityId> AFavoriteFolderIds);
    bool UpdateFolderData(const TVelmoraFolderGroups& AFolderGroups) { return FModel.UpdateFolderData(AFolderGroups); }
    void SelectFolder(const Core::TEntityId& AAccountId, const Core::TEntityId& AFolderId, bool ANotify)
    {
        FModel.SelectFolder(AAccountId, AFolderId, ANotify);
    }
    void SelectUnifiedInbox(bool ANotify) { FModel.SelectUnifiedInbox(ANotify); }
    std::string ExpandedKeysText() const { return FModel.ExpandedKeysText(); }
    void RestoreExpandedKeys(std::string_view AKeys) { FModel.RestoreExpandedKeys(AKeys); }
    bool TryGetSelected(Domain::TMailAccount& AAccount, Domain::TMailFolder& AFolder) const
    {
        return FModel.TryGetSelected(AAccount, AFolder);
    }

    void ApplyPalette(const TFolderTreePalette& APalette);
    const TFolderTreePalette& Palette() const { return FPalette; }
    void ApplyLocalization(const Core::TVelmoraLocalizationCatalog* ACatalog) override;
    void SetFontFamily(std::string_view AValue);
    const std::string& FontFamily() const { return FFontFamily; }
    void SetFontSize(float AValue);
    void SetScrollBar(QScrollBar* AScrollBar);
    QScrollBar* ScrollBar() const { return FScrollBar.data(); }

    // Painted texts and geometry of a row, for the painter and hit tests.
    std::string RowText(int32_t AIndex) const;
    int32_t RowUnreadCount(int32_t AIndex) const;
    QRectF RowRect(int32_t AIndex) const;
    QRectF ExpanderRect(int32_t AIndex) const;
    static float FolderTextLeft(int32_t ALevel) { return 16.0f * static_cast<float>(std::max(0, ALevel - 1)) + 28; }
    // Renders of the cached gradient background so far (a probe for tests).
    int BackgroundRenderCount() const { return FBackgroundRenders; }

    // The millisecond tick of the drag-expand delay; tests replace it.
    std::function<uint64_t()> TickSource;
    QTimer& DragExpandTimer() { return FDragExpandTimer; }

    std::function<void()> OnChange;
    std::function<void()> OnExpansionChanged;
    std::function<void(const Domain::TMailFolder&, const std::vector<Domain::TMailMessage>&)> OnMessagesDrop;

    QSize sizeHint() const override { return { 260, 480 }; }

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void leaveEvent(QEvent* AEvent) override;
    void wheelEvent(QWheelEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    void dragEnterEvent(QDragEnterEvent* AEvent) override;
    void dragMoveEvent(QDragMoveEvent* AEvent) override;
    void dragLeaveEvent(QDragLeaveEvent* AEvent) override;
    void dropEvent(QDropEvent* AEvent) override;

private:
    void EvaluateDrag(QDropEvent* AEvent);
    void UpdateScrollBar();
    void PaintBackground(QPainter& APainter);
    void PaintRow(QPainter& APainter, int32_t AIndex);
    void PaintHeaderRow(QPainter& APainter, int32_t AIndex, const QRectF& ARect);
    void PaintFolderRow(QPainter& APainter, int32_t AIndex, const QRectF& ARect);
    std::string TranslateText(std::string_view AKey, std::string_view AFallback) const;
    // Runs of the painted names; emptied when it grows past a bound.
    TTextRunCache& TextRuns()
    {
        if (FTextRuns.Size() > 4096)
            FTextRuns.Clear();
        return FTextRuns;
    }

    TFolderTreeModel FModel;
    TFolderTreePalette FPalette;
    std::string FFontFamily = "Tervane Sans";
    const Core::TVelmoraLocalizationCatalog* FLocalizationCatalog = nullptr;
    QImage FBackgroundBitmap;
    bool FBackgroundDirty = true;
    int FBackgroundRenders = 0;
    QPointer<QScrollBar> FScrollBar;
    QMetaObject::Connection FScrollBarConnection;
    bool FUpdatingScrollBar = false;
    QTimer FDragExpandTimer;
    TTextRunCache FTextRuns;
};

}
