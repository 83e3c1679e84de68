#pragma once

// The self-painted, virtual message list of the mail module. The rows, their order and
// the view settings live in TMessageListModel; this widget hands the model its size and
// the catalogue and paints it.

#include "UI/Views/MessageListModel.h"
#include "UI/Views/UiLocalization.h"

#include <QtWidgets/QWidget>

#include <functional>

namespace Velmora::UI {

class TVelmoraMessageList : public QWidget, public IVelLocalizedView {
public:
    explicit TVelmoraMessageList(QWidget* AParent = nullptr);
    ~TVelmoraMessageList() override;

    TMessageListModel& Model() { return FModel; }

    // Keeps the catalogue for the painted captions, rebuilds the rows at once, repaints.
    void ApplyLocalization(const Core::TVelmoraLocalizationCatalog* ACatalog) override;

    std::function<void()> OnViewChanged;

protected:
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    TMessageListModel FModel;
};

}
