#pragma once

// The date field every form uses in place of a plain date edit. A plain one takes typing
// only section by section: a date typed over the selected text ("30.12.2026") was refused
// at its first digit and the field kept its old date. This one lets the text be typed
// whole and reads it when the field is left or Enter or Tab is pressed; a text it cannot
// read leaves the date as it was and is reported through OnUnreadableDate, for the form to
// say so next to the field.

#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtWidgets/QDateEdit>

#include <functional>

namespace Velmora::UI {

// Reads a date typed in the field's display format: the format itself, or with the day
// and month in one digit and the year in two. A two-digit year is the nearest such year
// to ACurrentYear (50 years back to 49 ahead). A date of the calendar only.
bool ReadTypedDate(const QString& AText, const QString& ADisplayFormat, QDate& ADate, int ACurrentYear = 0);
// A date read with a format whose year has two digits ("yy"), which Qt reads as 19yy,
// moved to the nearest year with those digits to ACurrentYear (0: this year); a date of
// any other format as it is.
QDate WithNearestTwoDigitYear(QDate ADate, const QString& AFormat, int ACurrentYear = 0);

class TVelDateEdit final : public QDateEdit {
public:
    explicit TVelDateEdit(QWidget* AParent = nullptr);

    // Takes the typed text now (as leaving the field does); false when it could not be read.
    bool CommitTypedText();
    bool LastTextUnreadable() const { return FUnreadable; }

    // The text that could not be read; the date is unchanged. Called again with an empty
    // text once a date is taken.
    std::function<void(const QString&)> OnUnreadableDate;

protected:
    QValidator::State validate(QString& AText, int& APosition) const override;
    bool event(QEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    void focusOutEvent(QFocusEvent* AEvent) override;

private:
    void Report(const QString& AText);

    bool FUnreadable = false;
    bool FTyping = false; // a date typed over the whole text, not read yet
};

}
