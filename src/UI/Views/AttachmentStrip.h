#pragma once

// The attachment strip: the attachments of one message as chips (type badge, name, size)
// that wrap into rows. Self-painted, with selection, hover, keys and a drop target for
// files. The host sizes it from RequiredHeightForWidth whenever OnLayoutChanged fires.

#include "Domain/MailEntities.h"

#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Velmora::UI {

struct TMailAttachmentStripItem {
    std::string Id;
    std::string FileName;
    std::string ContentType;
    int64_t SizeBytes = 0;
    bool IsInline = false;
};

// Layout and texts of the chips, without a window.
int AttachmentColumnsForWidth(float AWidth);
float AttachmentRequiredHeight(int ACount, float AWidth);
QRectF AttachmentChipRect(int AIndex, float AWidth);
// The extension without its dot, upper-cased, "DATEI" when there is none, at most four
// characters (whole characters, never half of one).
std::string AttachmentBadgeText(std::string_view AFileName);
uint32_t AttachmentBadgeColor(std::string_view AFileName);
// "0.0 MB", "#,##0 KB" or "%d Bytes" in the locale's separators; empty for 0 or less.
std::string AttachmentSizeText(int64_t ASizeBytes);
// The name, or its longest prefix of whole characters that fits with "..." after it.
std::string FitAttachmentName(std::string_view AName, float AWidth, const std::function<float(std::string_view)>& AMeasure);

class TMailAttachmentStrip : public QWidget {
public:
    explicit TMailAttachmentStrip(QWidget* AParent = nullptr);

    virtual void Clear();
    void SetAttachments(const std::vector<TMailAttachmentStripItem>& AItems);
    bool TryGetSelectedAttachment(TMailAttachmentStripItem& AItem) const;
    float RequiredHeightForWidth(float AWidth) const { return AttachmentRequiredHeight(Count(), AWidth); }
    void ApplyPalette(uint32_t ASurfaceColor, uint32_t ATextColor, uint32_t AMutedTextColor, uint32_t ALineColor,
        uint32_t ASelectedColor, uint32_t AHoverColor);
    void SetSelectedIndex(int AValue);
    int SelectedIndex() const { return FSelectedIndex; }
    int HoveredIndex() const { return FHoveredIndex; }
    int Count() const { return static_cast<int>(FItems.size()); }
    int ChipAt(QPointF APoint) const;

    std::function<void()> OnOpenAttachment;
    std::function<void()> OnSelectionChanged;
    std::function<void()> OnDeleteAttachment;
    std::function<void(const std::vector<std::string>&)> OnFilesDrop;
    std::function<void()> OnLayoutChanged;

    QSize sizeHint() const override { return { 400, 108 }; }

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void leaveEvent(QEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    void dragEnterEvent(QDragEnterEvent* AEvent) override;
    void dragMoveEvent(QDragMoveEvent* AEvent) override;
    void dropEvent(QDropEvent* AEvent) override;

private:
    void LayoutChanged();

    std::vector<TMailAttachmentStripItem> FItems;
    int FSelectedIndex = -1;
    uint32_t FSurfaceColor = 0xFFFFFFFF;
    uint32_t FTextColor = 0xFF222222;
    uint32_t FMutedTextColor = 0xFF666666;
    uint32_t FLineColor = 0xFFD8D8D8;
    uint32_t FSelectedColor = 0xFFDDEEFF;
    uint32_t FHoverColor = 0xFFF3F7FB;
    int FHoveredIndex = -1;
    float FLastLayoutWidth = 0;
};

// The strip over the domain's attachments; the selected chip comes back as its record.
class TVelmoraAttachmentStrip final : public TMailAttachmentStrip {
public:
    explicit TVelmoraAttachmentStrip(QWidget* AParent = nullptr);
    void Clear() override;
    void SetAttachments(const std::vector<Domain::TMailAttachment>& AAttachments);
    bool TryGetSelectedAttachment(Domain::TMailAttachment& AAttachment) const;
    const std::vector<Domain::TMailAttachment>& Attachments() const { return FDomainAttachments; }

private:
    std::vector<Domain::TMailAttachment> FDomainAttachments;
};

// A reading window's attachment panel around its strip: the panel shows only with
// attachments, and is as high as the strip needs at the panel's inner width.
void ShowAttachmentsInPanel(QWidget* APanel, TVelmoraAttachmentStrip* AStrip, const std::vector<Domain::TMailAttachment>& AAttachments);
void FitAttachmentPanelHeight(QWidget* APanel, const TMailAttachmentStrip* AStrip);

}
