/*
 * One event filter on the application sees the events of its widgets before they do. It changes a
 * label's format on polish and answers tool tip events itself where the tip could pass for markup.
 */
#include "UI/Views/PlainTexts.h"

#include "HtmlViewer/Viewport/PlainToolTip.h"

#include <QtGui/QHelpEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolTip>

namespace Velmora::UI {

namespace {

class TPlainTextPolicy final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* AWatched, QEvent* AEvent) override
    {
        if (AEvent->type() == QEvent::Polish) {
            // Only the default format is replaced; a label set explicitly to rich text keeps it.
            if (auto* label = qobject_cast<QLabel*>(AWatched); label != nullptr && label->textFormat() == Qt::AutoText)
                label->setTextFormat(Qt::PlainText);
        } else if (AEvent->type() == QEvent::ToolTip && AWatched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(AWatched);
            const QString tip = widget->toolTip();
            if (!tip.isEmpty() && Qt::mightBeRichText(tip)) {
                QToolTip::showText(static_cast<QHelpEvent*>(AEvent)->globalPos(), HtmlViewer::PlainToolTip(tip), widget, {},
                    widget->toolTipDuration());
                // Stops the event here, or the widget would go on to show the original tip.
                return true;
            }
        }
        return false;
    }
};

}

void ShowLabelsAndToolTipsAsPlainText(QApplication& AApplication)
{
    static const char* const Name = "VelmoraPlainTextPolicy";
    // The object name marks an installed policy, so a repeated call adds no second filter.
    if (AApplication.findChild<QObject*>(QString::fromLatin1(Name), Qt::FindDirectChildrenOnly) != nullptr)
        return;
    auto* policy = new TPlainTextPolicy(&AApplication);
    policy->setObjectName(QString::fromLatin1(Name));
    AApplication.installEventFilter(policy);
}

}
