#include "UI/Views/VelDateEdit.h"

#include <QtCore/QSignalBlocker>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QLineEdit>

namespace Velmora::UI {

namespace {

// What a date is typed with: digits and the separators a date format uses.
bool IsDateLikeText(const QString& AText)
{
    if (AText.isEmpty() || AText.size() > 16)
        return false;
    for (const QChar c : AText)
        if (!c.isDigit() && c != u'.' && c != u'/' && c != u'-' && c != u' ')
            return false;
    return true;
}

}

QDate WithNearestTwoDigitYear(QDate ADate, const QString& AFormat, int ACurrentYear)
{
    if (!ADate.isValid() || AFormat.contains(QStringLiteral("yyyy")) || !AFormat.contains(QStringLiteral("yy")))
        return ADate;
    const int current = ACurrentYear > 0 ? ACurrentYear : QDate::currentDate().year();
    int year = current - current % 100 + ADate.year() % 100;
    if (year > current + 49)
        year -= 100;
    else if (year < current - 50)
        year += 100;
    return ADate.addYears(year - ADate.year());
}

bool ReadTypedDate(const QString& AText, const QString& ADisplayFormat, QDate& ADate, int ACurrentYear)
{
    const QString text = AText.trimmed();
    if (text.isEmpty())
        return false;
    // The display format, then its short forms: one-digit day and month, a two-digit year.
    QString shortDay = ADisplayFormat;
    shortDay.replace(QStringLiteral("dd"), QStringLiteral("d")).replace(QStringLiteral("MM"), QStringLiteral("M"));
    QString shortYear = shortDay;
    shortYear.replace(QStringLiteral("yyyy"), QStringLiteral("yy"));
    for (const QString& format : { ADisplayFormat, shortDay, shortYear }) {
        const QDate date = QDate::fromString(text, format);
        if (!date.isValid())
            continue;
        // Qt reads "yy" as 19yy: a year typed short (or shown short by the format itself)
        // is the nearest year with those digits.
        ADate = WithNearestTwoDigitYear(date, format, ACurrentYear);
        return true;
    }
    return false;
}

TVelDateEdit::TVelDateEdit(QWidget* AParent)
    : QDateEdit(AParent)
{
}

QValidator::State TVelDateEdit::validate(QString& AText, int& APosition) const
{
    // A date typed over the whole text is not whole yet: it stands as typed until it is read
    // (the field's own check would put the old date back in its place).
    if (FTyping)
        return IsDateLikeText(AText) || AText.isEmpty() ? QValidator::Intermediate : QValidator::Invalid;
    return QDateEdit::validate(AText, APosition);
}

bool TVelDateEdit::CommitTypedText()
{
    FTyping = false;
    const QString text = lineEdit()->text();
    if (text == textFromDateTime(dateTime())) {
        Report({});
        return true;
    }
    QDate typed;
    if (ReadTypedDate(text, displayFormat(), typed) && typed >= minimumDate() && typed <= maximumDate()) {
        setDate(typed);
        Report({});
        return true;
    }
    // The date stays; the field shows it again.
    lineEdit()->setText(textFromDateTime(dateTime()));
    Report(text);
    return false;
}

void TVelDateEdit::Report(const QString& AText)
{
    const bool unreadable = !AText.isEmpty();
    if (unreadable == FUnreadable && !unreadable)
        return;
    FUnreadable = unreadable;
    if (OnUnreadableDate)
        OnUnreadableDate(AText);
}

void TVelDateEdit::keyPressEvent(QKeyEvent* AEvent)
{
    switch (AEvent->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        CommitTypedText();
        QDateEdit::keyPressEvent(AEvent);
        return;
    case Qt::Key_Backspace:
        if (FTyping) {
            const QSignalBlocker quiet(lineEdit());
            lineEdit()->backspace();
            return;
        }
        break;
    default:
        break;
    }
    // Typing over the whole text starts a date of its own: the field's section keys would
    // put the first digit into one section and the rest nowhere. It is read when the field
    // is left (CommitTypedText).
    QLineEdit* line = lineEdit();
    const QString text = AEvent->text();
    const bool wholeSelected = line->hasSelectedText() && line->selectedText() == line->text();
    if (text.size() == 1 && IsDateLikeText(text) && (FTyping || wholeSelected)
        && !(AEvent->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        FTyping = true;
        // The field reads every change of its text and cursor section by section and would
        // put the old date back: it hears of the typed text only when it is read.
        const QSignalBlocker quiet(line);
        line->insert(text);
        return;
    }
    QDateEdit::keyPressEvent(AEvent);
}

bool TVelDateEdit::event(QEvent* AEvent)
{
    // Tab and Backtab move the focus before any key handler sees them.
    if (AEvent->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(AEvent)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
            CommitTypedText();
    }
    return QDateEdit::event(AEvent);
}

void TVelDateEdit::focusOutEvent(QFocusEvent* AEvent)
{
    CommitTypedText();
    QDateEdit::focusOutEvent(AEvent);
}

}
