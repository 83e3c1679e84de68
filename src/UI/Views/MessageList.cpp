#include "UI/Views/MessageList.h"

#include <QtGui/QResizeEvent>

namespace Velmora::UI {

TVelmoraMessageList::TVelmoraMessageList(QWidget* AParent)
    : QWidget(AParent)
{
    SetDesignClassName(this, "TVelmoraMessageList");
    setFocusPolicy(Qt::StrongFocus);
    FModel.OnScrolled = [this] { update(); };
}

TVelmoraMessageList::~TVelmoraMessageList() = default;

void TVelmoraMessageList::ApplyLocalization(const Core::TVelmoraLocalizationCatalog* ACatalog)
{
    FModel.SetCatalog(ACatalog);
    FModel.BuildRows();
    update();
}

void TVelmoraMessageList::resizeEvent(QResizeEvent* AEvent)
{
    FModel.SetViewport(static_cast<float>(AEvent->size().width()), static_cast<float>(AEvent->size().height()));
    QWidget::resizeEvent(AEvent);
}

}
