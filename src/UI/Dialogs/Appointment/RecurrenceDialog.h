#pragma once

// "Terminserie": the recurrence pattern, range, excluded dates and time zones of one
// calendar item. The appointment and task dialogs run the one shared instance on a copy of
// their item; OK writes the copy back, Cancel leaves the caller's record as it was.
//
// The mapping between the record and the dialog's controls is plain code over
// TRecurrenceFormValues (tested without a window); the dialog only shows those values.

#include "Domain/PimEntities.h"
#include "UI/Views/UiLocalization.h"

#include <QtWidgets/QDialog>

#include <array>
#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace Velmora::UI {

// What the controls show. Indexes are those of the choices: the pattern is the
// TRecurrenceKind, the week the TRecurrenceWeekIndex, the range the TRecurrenceRangeKind,
// the month 0 for January. Days run Monday to Sunday.
struct TRecurrenceFormValues {
    int Pattern = 0;
    std::string IntervalText = "1";
    std::array<bool, 7> Days {};
    std::string DayOfMonthText;
    int MonthIndex = 0;
    int WeekIndex = 0;
    int RangeIndex = 0;
    // Whole day.
    Core::TDateTime EndDate;
    std::string CountText = "10";
    std::string StartZone;
    std::string EndZone;
    // One date a line.
    std::string ExceptionsText;

    bool operator==(const TRecurrenceFormValues&) const = default;
};

struct TRecurrenceEnabledState {
    bool Interval, Days, DayOfMonth, Month, WeekIndex, Range, Exceptions, EndDate, Count;

    bool operator==(const TRecurrenceEnabledState&) const = default;
};

// The values the controls show for a record. StartUtc is the reference day (the caller
// passes a local date-time); ALocalZone stands in for an empty start zone.
TRecurrenceFormValues RecurrenceFormFromAppointment(const Domain::TAppointment& AAppointment, const std::string& ALocalZone);
// Which controls the pattern and range enable.
TRecurrenceEnabledState RecurrenceEnabledStateFor(int APattern, int ARange);
// The monday-to-sunday names of the ticked days, joined by "," without blanks.
std::string RecurrenceDaysText(const std::array<bool, 7>& ADays);
// Writes the values into the record; false with the refusal's text (and the record as it
// was) when a weekday-based pattern has no day ticked.
bool RecurrenceFormToAppointment(const TRecurrenceFormValues& AValues, const std::string& ALocalZone,
    Domain::TAppointment& AAppointment, std::string& AError);

class TVelRecurrenceDialog final : public QDialog, public IVelLocalizationRefresh {
public:
    explicit TVelRecurrenceDialog(QWidget* AParent = nullptr);

    // Shows the dialog modally on a copy of the record; on OK the copy is written back
    // and the result is true.
    bool Execute(Domain::TAppointment& AAppointment);
    // The first step of Execute without the modal loop (the gallery and tests use open()).
    void LoadFromAppointment(const Domain::TAppointment& AAppointment);
    // The dialog's copy (written by a successful OK).
    const Domain::TAppointment& Appointment() const { return FAppointment; }
    TRecurrenceFormValues Values() const;
    void SetValues(const TRecurrenceFormValues& AValues);
    void UpdateEnabledState();
    void OKButtonClick();
    void RefreshLocalization() override;

    // The error prompt (tests answer it).
    std::function<void(const std::string& ATitle, const std::string& AText)> FPromptError;

    QComboBox* PatternCombo() const { return FPatternCombo; }
    QLineEdit* IntervalEdit() const { return FIntervalEdit; }
    QCheckBox* DayCheck(int AIndex) const { return FDayChecks[static_cast<size_t>(AIndex)]; }
    QLineEdit* DayOfMonthEdit() const { return FDayOfMonthEdit; }
    QComboBox* MonthCombo() const { return FMonthCombo; }
    QComboBox* WeekIndexCombo() const { return FWeekIndexCombo; }
    QComboBox* RangeCombo() const { return FRangeCombo; }
    QDateEdit* EndDateEdit() const { return FEndDateEdit; }
    QLineEdit* CountEdit() const { return FCountEdit; }
    QLineEdit* StartZoneEdit() const { return FStartZoneEdit; }
    QLineEdit* EndZoneEdit() const { return FEndZoneEdit; }
    QPlainTextEdit* ExceptionsMemo() const { return FExceptionsMemo; }
    QPushButton* OKButton() const { return FOKButton; }
    QPushButton* CancelButton() const { return FCancelButton; }

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    Domain::TAppointment FAppointment;
    QLabel* FHeadingLabel = nullptr;
    QComboBox* FPatternCombo = nullptr;
    QLineEdit* FIntervalEdit = nullptr;
    std::array<QCheckBox*, 7> FDayChecks {};
    QLineEdit* FDayOfMonthEdit = nullptr;
    QComboBox* FMonthCombo = nullptr;
    QComboBox* FWeekIndexCombo = nullptr;
    QComboBox* FRangeCombo = nullptr;
    QDateEdit* FEndDateEdit = nullptr;
    QLineEdit* FCountEdit = nullptr;
    QLineEdit* FStartZoneEdit = nullptr;
    QLineEdit* FEndZoneEdit = nullptr;
    QPlainTextEdit* FExceptionsMemo = nullptr;
    QPushButton* FOKButton = nullptr;
    QPushButton* FCancelButton = nullptr;
};

}
