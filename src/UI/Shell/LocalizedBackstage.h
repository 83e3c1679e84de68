#pragma once

// The main window's File view: the ribbon's backstage with its bottom button's caption in
// the program's language, painted over the base caption with a hover highlight of its own.
// With no caption set it is the base control exactly.

#include "velRibbon/Backstage/Backstage.h"

#include <QString>

namespace Velmora::UI {

class TVelmoraLocalizedBackstage : public velRibbon::TVelRibbonBackstage {
public:
    using TVelRibbonBackstage::TVelRibbonBackstage;

    const QString& BottomButtonText() const { return FBottomButtonText; }
    // Repaints only when the text changes.
    void SetBottomButtonText(const QString& AText);
    bool BottomButtonHot() const { return FBottomButtonHot; }
    // The caption the base control reads (its painting and accessible name): the localised
    // one once set.
    QString BottomButtonCaption() const override
    {
        return FBottomButtonText.isEmpty() ? TVelRibbonBackstage::BottomButtonCaption() : FBottomButtonText;
    }

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void leaveEvent(QEvent* AEvent) override;

private:
    bool BottomButtonPainted() const { return BottomButtonVisible() && !MacStyleActive(); }

    bool FBottomButtonHot = false;
    QString FBottomButtonText;
};

}
