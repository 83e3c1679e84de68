/*
 * Draws a combo box whose frame and arrow come from the style while the face text is painted here.
 * Style names are set as dynamic properties, at construction and again before the popup opens. The
 * optional colour and font are read at paint time, so setting them only needs a repaint.
 */
#include "UI/Views/VelComboBox.h"

#include <QtGui/QPainter>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QStyleOptionComboBox>
#include <QtWidgets/QStylePainter>

namespace Velmora::UI {

TVelComboBox::TVelComboBox(QWidget* AParent)
    : QComboBox(AParent)
{
    setProperty(StyleLookupProperty, QStringLiteral("velmoracomboboxstyle"));
    ApplyPopupStyles();
}

void TVelComboBox::ApplyPopupStyles()
{
    QAbstractItemView* list = view();
    if (list == nullptr)
        return;
    if (QWidget* popup = list->parentWidget())
        popup->setProperty(StyleLookupProperty, QStringLiteral("velmoracombodropdownstyle"));
    list->setProperty(StyleLookupProperty, QStringLiteral("velmoracombodropdownliststyle"));
    list->setProperty("defaultItemStyleLookup", QStringLiteral("velmorapimsidebaritem"));
}

void TVelComboBox::SetStyleForeground(std::optional<QColor> AColor)
{
    FForeground = AColor;
    update();
}

void TVelComboBox::SetStyleFont(std::optional<QFont> AFont)
{
    FFont = AFont;
    update();
}

QColor TVelComboBox::FaceTextColor() const { return FForeground.value_or(palette().color(QPalette::ButtonText)); }

void TVelComboBox::showPopup()
{
    // The list or its popup may have been replaced since construction, so both are named again
    // before they show.
    ApplyPopupStyles();
    QComboBox::showPopup();
}

void TVelComboBox::paintEvent(QPaintEvent*)
{
    // The frame and the arrow come from the style; the face text is ours.
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Text and icon are emptied so that the style has none to draw under the text painted below.
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QString text = currentText();
    if (text.isEmpty())
        return;
    const QRect content = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // Set after the frame is drawn, so only the text of a disabled box is dimmed here.
    painter.setOpacity(isEnabled() ? 1.0 : 0.5);
    painter.setPen(FaceTextColor());
    painter.setFont(FFont.value_or(font()));
    painter.drawText(content.adjusted(5, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

}
