/*
 * Turns the recurrence rule of an appointment into editable form values and back, and shows them
 * in a modal Qt dialog. RecurrenceFormFromAppointment, RecurrenceEnabledStateFor,
 * RecurrenceDaysText and RecurrenceFormToAppointment hold the rules and need no window; the dialog
 * copies their values to and from its controls. Execute loads a copy of the item, runs the dialog
 * and hands the copy back only after OK. Combo indexes are cast straight to the domain enums, so
 * the order of the combo entries is part of the data format.
 */
#include "UI/Dialogs/Appointment/RecurrenceDialog.h"

#include "Core/Utf8.h"
#include "Domain/TimeHelpers.h"
#include "UI/Dialogs/PromptDialog.h"
#include "UI/Dialogs/WindowSizing.h"
#include "UI/Views/InterfaceDates.h"
#include "UI/Views/VelDateEdit.h"

#include <QtCore/QDate>
#include <QtGui/QIntValidator>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <charconv>

namespace Velmora::UI {

namespace {

// Monday comes first, in step with QDate::dayOfWeek() - 1 and with the check boxes. The same words
// are written to the item and searched for when it is read, so changing one would lose the days of
// stored series.
constexpr const char* RecurrenceDayNames[7] = { "monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday" };

// Keeps the calendar day as the value holds it: the time of day is dropped and no time zone is
// applied.
QDate RecurrenceQDate(Core::TDateTime AValue)
{
    const Core::TDateTimeParts parts = AValue.Decode();
    return QDate(parts.Year, parts.Month, parts.Day);
}

Core::TDateTime RecurrenceDayOf(QDate ADate) { return Core::TDateTime::Encode(ADate.year(), ADate.month(), ADate.day()); }

// A whole number written alone (blanks around it trimmed), else the default.
int64_t RecurrenceNumber(const std::string& AText, int64_t ADefault)
{
    // The result is a view into AText, so it must not outlive the argument.
    const std::string_view text = Core::Trim(AText);
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // All of the text must be the number: "12a", "+3", an empty field and a number too big for 64
    // bits give the default. "-3" does parse, and the callers' clamps bring it into range.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return ADefault;
    return value;
}

// Shared by the enabled state and the check on OK, so a weekday is demanded just when its boxes
// can be ticked.
bool RecurrenceUsesDays(int APattern)
{
    return APattern == Domain::rkWeekly || APattern == Domain::rkRelativeMonthly || APattern == Domain::rkRelativeYearly;
}

// Replaces from left to right without looking again at inserted text. AWhat must not be empty,
// because the search position would then never advance.
std::string RecurrenceReplaceAll(std::string AText, std::string_view AWhat, std::string_view AWith)
{
    std::string result;
    result.reserve(AText.size());
    size_t from = 0;
    for (size_t at = AText.find(AWhat); at != std::string::npos; at = AText.find(AWhat, from)) {
        result.append(AText, from, at - from);
        result.append(AWith);
        from = at + AWhat.size();
    }
    // The rest after the last match, or the whole text when there was none.
    result.append(AText, from, std::string::npos);
    return result;
}

QString RecurrenceText(const char* AKey, const char* AGerman) { return LocalizedQText(AKey, AGerman); }

}

// Missing or non-positive rule values are filled from the start of the item, so that an
// appointment without a series opens with sensible suggestions. The start is taken as StartUtc
// stands, without a conversion here: a caller that wants local weekdays has to put local times in.
TRecurrenceFormValues RecurrenceFormFromAppointment(const Domain::TAppointment& AAppointment, const std::string& ALocalZone)
{
    TRecurrenceFormValues values;
    const Core::TDateTime reference = AAppointment.StartUtc;
    const QDate referenceDay = RecurrenceQDate(reference);
    // The enum value serves as the combo index, so an unknown one is pulled to the nearest entry:
    // 9 becomes 6.
    values.Pattern = std::clamp(static_cast<int>(AAppointment.Recurrence), 0, 6);
    values.IntervalText = std::to_string(AAppointment.RecurrenceInterval > 0 ? AAppointment.RecurrenceInterval : 1);
    const std::string days = Core::AsciiLowerCase(AAppointment.RecurrenceDaysOfWeek);
    if (Core::Trim(days).empty()) {
        // Without stored days the weekday of the start is ticked. Qt counts Monday as 1, so a
        // Wednesday start gives 3 - 1 = index 2.
        values.Days[static_cast<size_t>(referenceDay.dayOfWeek() - 1)] = true;
    } else {
        // A plain search for each full English name, so separators and their spacing do not
        // matter. A text with no known name ticks nothing, and OK then asks for a day if the
        // pattern needs one.
        for (size_t i = 0; i < 7; ++i)
            values.Days[i] = days.find(RecurrenceDayNames[i]) != std::string::npos;
    }
    values.DayOfMonthText
        = std::to_string(AAppointment.RecurrenceDayOfMonth >= 1 ? AAppointment.RecurrenceDayOfMonth : referenceDay.day());
    // Stored months count from 1 and combo entries from 0: March is stored as 3 and shown at index
    // 2.
    values.MonthIndex = std::clamp((AAppointment.RecurrenceMonth >= 1 ? AAppointment.RecurrenceMonth : referenceDay.month()) - 1, 0, 11);
    values.WeekIndex = std::clamp(static_cast<int>(AAppointment.RecurrenceWeekIndex), 0, 4);
    values.RangeIndex = std::clamp(static_cast<int>(AAppointment.RecurrenceRange), 0, 2);
    // An end date is offered even if the series has none, so that switching the range to an end
    // date starts from a usable value. Twelve months after 29 February 2024 is 28 February 2025,
    // as QDate falls back to the last day of the month.
    values.EndDate = AAppointment.RecurrenceEndUtc > Core::TDateTime() ? AAppointment.RecurrenceEndUtc.DateOnly()
                                                                       : RecurrenceDayOf(referenceDay.addMonths(12));
    values.CountText = std::to_string(AAppointment.RecurrenceCount > 0 ? AAppointment.RecurrenceCount : 1);
    values.StartZone = Core::TrimCopy(AAppointment.StartTimeZone);
    if (values.StartZone.empty())
        values.StartZone = ALocalZone;
    // The end zone falls back to the start zone, not to the local one, so an item that names only
    // its start zone does not get two different zones.
    values.EndZone = Core::TrimCopy(AAppointment.EndTimeZone);
    if (values.EndZone.empty())
        values.EndZone = values.StartZone;
    // Both separators become line breaks to show one date per line; blanks that followed a
    // separator stay at the start of the line.
    std::string exceptions = AAppointment.RecurrenceExceptions;
    std::replace(exceptions.begin(), exceptions.end(), ';', '\n');
    std::replace(exceptions.begin(), exceptions.end(), ',', '\n');
    values.ExceptionsText = exceptions;
    return values;
}

// Decides from the two combo indexes alone which inputs apply. A pattern index of -1 (nothing
// chosen) counts as the first entry; ARange is only compared, so an unknown range leaves both the
// end date and the count off.
TRecurrenceEnabledState RecurrenceEnabledStateFor(int APattern, int ARange)
{
    const int p = std::clamp(APattern, 0, 6);
    const bool series = p != Domain::rkNone;
    TRecurrenceEnabledState state {};
    // The two yearly patterns are left out: their interval cannot be edited.
    state.Interval = p == Domain::rkDaily || p == Domain::rkWeekly || p == Domain::rkMonthly || p == Domain::rkRelativeMonthly;
    state.Days = RecurrenceUsesDays(p);
    state.DayOfMonth = p == Domain::rkMonthly || p == Domain::rkYearly;
    state.Month = p == Domain::rkYearly || p == Domain::rkRelativeYearly;
    state.WeekIndex = p == Domain::rkRelativeMonthly || p == Domain::rkRelativeYearly;
    state.Range = series;
    state.Exceptions = series;
    // The range alone is not enough: without a series its end date and count stay off, whatever
    // the range combo still shows.
    state.EndDate = series && ARange == Domain::rrkEndDate;
    state.Count = series && ARange == Domain::rrkNumbered;
    return state;
}

// Monday and Wednesday give "monday,wednesday"; no ticked day gives an empty text, which
// RecurrenceFormToAppointment tests for. RecurrenceFormFromAppointment reads this format back.
std::string RecurrenceDaysText(const std::array<bool, 7>& ADays)
{
    std::string text;
    for (size_t i = 0; i < 7; ++i)
        if (ADays[i]) {
            if (!text.empty())
                text += ',';
            text += RecurrenceDayNames[i];
        }
    return text;
}

// The missing weekday is the only reason to refuse, and it is checked before anything is written,
// so AAppointment is unchanged when this returns false. Numbers out of range are corrected without
// a message. All rule fields are written, including those whose inputs the pattern disables.
bool RecurrenceFormToAppointment(const TRecurrenceFormValues& AValues, const std::string& ALocalZone,
    Domain::TAppointment& AAppointment, std::string& AError)
{
    const int pattern = std::clamp(AValues.Pattern, 0, 6);
    const std::string days = RecurrenceDaysText(AValues.Days);
    if (RecurrenceUsesDays(pattern) && days.empty()) {
        AError = RecurrenceText("recurrence.noWeekday", "Bitte mindestens einen Wochentag auswählen.").toStdString();
        return false;
    }
    Domain::TAppointment& item = AAppointment;
    item.Recurrence = static_cast<Domain::TRecurrenceKind>(pattern);
    // Clamped as a 64-bit number before narrowing, so that a huge entry cannot wrap: "5000000000"
    // gives 999, "0" gives 1, and "abc" gives the default 1.
    item.RecurrenceInterval = static_cast<int32_t>(std::clamp<int64_t>(RecurrenceNumber(AValues.IntervalText, 1), 1, 999));
    item.RecurrenceDaysOfWeek = days;
    // Unreadable text takes the day of the start, while a readable one is clamped: "45" becomes
    // 31.
    item.RecurrenceDayOfMonth = static_cast<int32_t>(
        std::clamp<int64_t>(RecurrenceNumber(AValues.DayOfMonthText, RecurrenceQDate(item.StartUtc).day()), 1, 31));
    // Back from the index to a month counted from 1; with no entry chosen, -1 is raised to 0 and
    // gives January.
    item.RecurrenceMonth = std::clamp(AValues.MonthIndex, 0, 11) + 1;
    item.RecurrenceWeekIndex = static_cast<Domain::TRecurrenceWeekIndex>(std::clamp(AValues.WeekIndex, 0, 4));
    item.RecurrenceRange = static_cast<Domain::TRecurrenceRangeKind>(std::clamp(AValues.RangeIndex, 0, 2));
    item.RecurrenceEndUtc = AValues.EndDate.DateOnly();
    item.RecurrenceCount = static_cast<int32_t>(std::clamp<int64_t>(RecurrenceNumber(AValues.CountText, 1), 1, 9999));
    // The start zone has to be settled first, since an empty end zone takes it over below.
    item.StartTimeZone = Core::TrimCopy(AValues.StartZone);
    if (item.StartTimeZone.empty())
        item.StartTimeZone = ALocalZone;
    item.EndTimeZone = Core::TrimCopy(AValues.EndZone);
    if (item.EndTimeZone.empty())
        item.EndTimeZone = item.StartTimeZone;
    // The pair goes first, so that a Windows line break becomes one separator and not two; single
    // breaks of either kind follow.
    std::string exceptions = RecurrenceReplaceAll(AValues.ExceptionsText, "\r\n", ";");
    std::replace(exceptions.begin(), exceptions.end(), '\n', ';');
    std::replace(exceptions.begin(), exceptions.end(), '\r', ';');
    // Separators at both ends are cut off, those between entries stay. The lines "2024-05-01", an
    // empty one and "2024-05-08" with a final break become "2024-05-01;;2024-05-08". A text of
    // nothing but breaks becomes empty.
    const size_t first = exceptions.find_first_not_of(';');
    if (first == std::string::npos)
        exceptions.clear();
    else
        exceptions = exceptions.substr(first, exceptions.find_last_not_of(';') - first + 1);
    item.RecurrenceExceptions = exceptions;
    return true;
}

// Builds the controls without texts; RefreshLocalization fills these in, finding the labels by the
// object names given here. A renamed label would therefore stay blank.
TVelRecurrenceDialog::TVelRecurrenceDialog(QWidget* AParent)
    : QDialog(AParent)
    , FPromptError(PromptError)
{
    setObjectName(QStringLiteral("VelRecurrenceDialog"));
    SetDesignClassName(this, "TVelRecurrenceDialog");
    setModal(true);
    resize(720, 650);
    setMinimumSize(720, 650);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(24, 18, 24, 16);
    root->setSpacing(10);
    FHeadingLabel = new QLabel(this);
    FHeadingLabel->setObjectName(QStringLiteral("HeadingLabel"));
    QFont headingFont = FHeadingLabel->font();
    headingFont.setPixelSize(20);
    headingFont.setBold(true);
    FHeadingLabel->setFont(headingFont);
    root->addWidget(FHeadingLabel);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    int row = 0;
    // Puts a label and its field into the next grid row; row is captured by reference, so the
    // order of the calls is the order on screen. The buddy lets a label's shortcut focus its
    // field.
    auto addRow = [&](const char* ALabelName, QWidget* AField) {
        auto* label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(ALabelName));
        label->setBuddy(AField);
        grid->addWidget(label, row, 0);
        grid->addWidget(AField, row, 1);
        ++row;
        return label;
    };
    // The blank entries are placeholders: RefreshLocalization only sets the texts of existing
    // ones, so ACount must match the length of its table.
    auto combo = [this](const char* AName, int ACount) {
        auto* result = new QComboBox(this);
        result->setObjectName(QString::fromLatin1(AName));
        for (int i = 0; i < ACount; ++i)
            result->addItem(QString());
        return result;
    };
    // The digits hint steers on-screen keyboards but does not stop other characters from being
    // typed. Parsing and limits are therefore applied when the form is converted.
    auto numberEdit = [this](const char* AName, int AMaximum) {
        auto* result = new QLineEdit(this);
        result->setObjectName(QString::fromLatin1(AName));
        result->setInputMethodHints(Qt::ImhDigitsOnly);
        result->setMaximumWidth(120);
        (void)AMaximum;
        return result;
    };
    FPatternCombo = combo("PatternCombo", 7);
    addRow("PatternLabel", FPatternCombo);
    FIntervalEdit = numberEdit("IntervalEdit", 999);
    FIntervalEdit->setText(QStringLiteral("1"));
    addRow("IntervalLabel", FIntervalEdit);
    // The seven boxes sit in a panel of their own, so that the grid can treat them as one field.
    auto* days = new QWidget(this);
    days->setObjectName(QStringLiteral("WeekDaysPanel"));
    auto* daysLayout = new QHBoxLayout(days);
    daysLayout->setContentsMargins(0, 0, 0, 0);
    const char* dayNames[7] = { "MondayCheck", "TuesdayCheck", "WednesdayCheck", "ThursdayCheck", "FridayCheck", "SaturdayCheck",
        "SundayCheck" };
    for (size_t i = 0; i < 7; ++i) {
        FDayChecks[i] = new QCheckBox(days);
        FDayChecks[i]->setObjectName(QString::fromLatin1(dayNames[i]));
        daysLayout->addWidget(FDayChecks[i]);
    }
    daysLayout->addStretch(1);
    addRow("WeekDaysLabel", days);
    FDayOfMonthEdit = numberEdit("DayOfMonthEdit", 31);
    addRow("DayOfMonthLabel", FDayOfMonthEdit);
    FMonthCombo = combo("MonthCombo", 12);
    addRow("MonthLabel", FMonthCombo);
    FWeekIndexCombo = combo("WeekIndexCombo", 5);
    addRow("WeekIndexLabel", FWeekIndexCombo);
    FRangeCombo = combo("RangeCombo", 3);
    addRow("RangeLabel", FRangeCombo);
    FEndDateEdit = new TVelDateEdit(this);
    FEndDateEdit->setObjectName(QStringLiteral("EndDateEdit"));
    FEndDateEdit->setCalendarPopup(true);
    FEndDateEdit->setDisplayFormat(InterfaceQtDateFormat());
    addRow("EndDateLabel", FEndDateEdit);
    FCountEdit = numberEdit("CountEdit", 9999);
    FCountEdit->setText(QStringLiteral("10"));
    addRow("CountLabel", FCountEdit);
    FStartZoneEdit = new QLineEdit(this);
    FStartZoneEdit->setObjectName(QStringLiteral("StartZoneEdit"));
    addRow("StartZoneLabel", FStartZoneEdit);
    FEndZoneEdit = new QLineEdit(this);
    FEndZoneEdit->setObjectName(QStringLiteral("EndZoneEdit"));
    addRow("EndZoneLabel", FEndZoneEdit);
    grid->setColumnStretch(1, 1);
    root->addLayout(grid);
    auto* exceptionsLabel = new QLabel(this);
    exceptionsLabel->setObjectName(QStringLiteral("ExceptionsLabel"));
    root->addWidget(exceptionsLabel);
    FExceptionsMemo = new QPlainTextEdit(this);
    FExceptionsMemo->setObjectName(QStringLiteral("ExceptionsMemo"));
    // Tab moves on to the buttons instead of being typed into the list of dates.
    FExceptionsMemo->setTabChangesFocus(true);
    exceptionsLabel->setBuddy(FExceptionsMemo);
    root->addWidget(FExceptionsMemo, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    FOKButton = new QPushButton(this);
    FOKButton->setObjectName(QStringLiteral("OKButton"));
    // Enter confirms the form. Cancel gives up autoDefault so that it does not become the default
    // button when it gets the focus.
    FOKButton->setDefault(true);
    FOKButton->setAutoDefault(true);
    FCancelButton = new QPushButton(this);
    FCancelButton->setObjectName(QStringLiteral("CancelButton"));
    FCancelButton->setAutoDefault(false);
    buttons->addWidget(FOKButton);
    buttons->addWidget(FCancelButton);
    root->addLayout(buttons);
    // OK goes through the check and not straight to accept, so that a refused form stays open.
    connect(FOKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
    connect(FCancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Connected after all controls exist, because the handler touches nearly every one of them.
    connect(FPatternCombo, &QComboBox::currentIndexChanged, this, [this] { UpdateEnabledState(); });
    connect(FRangeCombo, &QComboBox::currentIndexChanged, this, [this] { UpdateEnabledState(); });
    RegisterForm(this);
    RefreshLocalization();
    // The combos got their entries before the signals were connected, so the first state has to be
    // set explicitly.
    UpdateEnabledState();
}

// Runs at construction and again on each show. It changes texts only: entries are renamed in
// place, not rebuilt, so selections and typed values survive a change of language.
void TVelRecurrenceDialog::RefreshLocalization()
{
    setWindowTitle(RecurrenceText("recurrence.caption", "Terminserie"));
    FHeadingLabel->setText(RecurrenceText("recurrence.heading", "Terminserie und Zeitzonen"));
    const std::pair<const char*, const char*> labels[] = {
        { "PatternLabel", "recurrence.pattern" }, { "IntervalLabel", "recurrence.interval" },
        { "WeekDaysLabel", "recurrence.weekdays" }, { "DayOfMonthLabel", "recurrence.dayOfMonth" },
        { "MonthLabel", "recurrence.month" }, { "WeekIndexLabel", "recurrence.week" }, { "RangeLabel", "recurrence.range" },
        { "EndDateLabel", "recurrence.until" }, { "CountLabel", "recurrence.count" },
        { "StartZoneLabel", "recurrence.startZone" }, { "EndZoneLabel", "recurrence.endZone" },
        { "ExceptionsLabel", "recurrence.exceptions" },
    };
    // Paired with the table above by position, and the loop takes its length from that table: an
    // entry added to one must be added to the other at the same place.
    const char* germanLabels[] = { "Serienmuster", "Intervall", "Wochentage", "Tag im Monat", "Monat", "Woche", "Serienende",
        "Bis", "Mal", "Startzeitzone", "Endzeitzone", "Ausnahmen (je Zeile ein Datum im Format JJJJ-MM-TT)" };
    for (size_t i = 0; i < std::size(labels); ++i)
        if (auto* label = findChild<QLabel*>(QString::fromLatin1(labels[i].first)))
            label->setText(RecurrenceText(labels[i].second, germanLabels[i]));
    // The position in this table is the value saved as the recurrence kind. Sorting the entries
    // differently would give existing series another meaning; the same holds for the weeks and the
    // ranges below.
    const char* patterns[7][2] = { { "recurrence.pattern.none", "Keine Serie" }, { "recurrence.pattern.daily", "Täglich" },
        { "recurrence.pattern.weekly", "Wöchentlich" }, { "recurrence.pattern.monthly", "Monatlich (Datum)" },
        { "recurrence.pattern.yearly", "Jährlich (Datum)" }, { "recurrence.pattern.relativeMonthly", "Monatlich (Wochentag)" },
        { "recurrence.pattern.relativeYearly", "Jährlich (Wochentag)" } };
    for (int i = 0; i < 7; ++i)
        FPatternCombo->setItemText(i, RecurrenceText(patterns[i][0], patterns[i][1]));
    // Same order as RecurrenceDayNames, since check box i stands for day name i.
    const char* days[7][2] = { { "recurrence.day.monday", "Mo" }, { "recurrence.day.tuesday", "Di" },
        { "recurrence.day.wednesday", "Mi" }, { "recurrence.day.thursday", "Do" }, { "recurrence.day.friday", "Fr" },
        { "recurrence.day.saturday", "Sa" }, { "recurrence.day.sunday", "So" } };
    for (size_t i = 0; i < 7; ++i)
        FDayChecks[i]->setText(RecurrenceText(days[i][0], days[i][1]));
    const char* months[12][2] = { { "recurrence.month.1", "Januar" }, { "recurrence.month.2", "Februar" },
        { "recurrence.month.3", "März" }, { "recurrence.month.4", "April" }, { "recurrence.month.5", "Mai" },
        { "recurrence.month.6", "Juni" }, { "recurrence.month.7", "Juli" }, { "recurrence.month.8", "August" },
        { "recurrence.month.9", "September" }, { "recurrence.month.10", "Oktober" }, { "recurrence.month.11", "November" },
        { "recurrence.month.12", "Dezember" } };
    for (int i = 0; i < 12; ++i)
        FMonthCombo->setItemText(i, RecurrenceText(months[i][0], months[i][1]));
    const char* weeks[5][2] = { { "recurrence.week.first", "Erste" }, { "recurrence.week.second", "Zweite" },
        { "recurrence.week.third", "Dritte" }, { "recurrence.week.fourth", "Vierte" }, { "recurrence.week.last", "Letzte" } };
    for (int i = 0; i < 5; ++i)
        FWeekIndexCombo->setItemText(i, RecurrenceText(weeks[i][0], weeks[i][1]));
    const char* ranges[3][2] = { { "recurrence.range.noEnd", "Kein Enddatum" }, { "recurrence.range.endDate", "Enddatum" },
        { "recurrence.range.numbered", "Anzahl" } };
    for (int i = 0; i < 3; ++i)
        FRangeCombo->setItemText(i, RecurrenceText(ranges[i][0], ranges[i][1]));
    FPatternCombo->setToolTip(RecurrenceText("hint.recurrence", "Serienmuster auswählen"));
    FIntervalEdit->setToolTip(RecurrenceText("recurrence.interval.hint", "Abstand zwischen zwei Serienterminen"));
    FStartZoneEdit->setToolTip(RecurrenceText("recurrence.startZone.hint", "IANA- oder Windows-Zeitzone des Terminbeginns"));
    FEndZoneEdit->setToolTip(RecurrenceText("recurrence.endZone.hint", "IANA- oder Windows-Zeitzone des Terminendes"));
    const QString zonePrompt = RecurrenceText("recurrence.zone.prompt", "z. B. W. Europe Standard Time oder UTC");
    FStartZoneEdit->setPlaceholderText(zonePrompt);
    FEndZoneEdit->setPlaceholderText(zonePrompt);
    FExceptionsMemo->setToolTip(
        RecurrenceText("recurrence.exceptions.hint", "Ausgenommene Serientage, jeweils ein Datum pro Zeile"));
    FOKButton->setText(RecurrenceText("recurrence.ok", "OK"));
    FCancelButton->setText(RecurrenceText("common.cancel", "Abbrechen"));
}

// Returns the raw contents, including the values of disabled controls. Nothing is checked here: a
// combo without a selection gives -1, and the number fields are still text.
TRecurrenceFormValues TVelRecurrenceDialog::Values() const
{
    TRecurrenceFormValues values;
    values.Pattern = FPatternCombo->currentIndex();
    values.IntervalText = FIntervalEdit->text().toStdString();
    for (size_t i = 0; i < 7; ++i)
        values.Days[i] = FDayChecks[i]->isChecked();
    values.DayOfMonthText = FDayOfMonthEdit->text().toStdString();
    values.MonthIndex = FMonthCombo->currentIndex();
    values.WeekIndex = FWeekIndexCombo->currentIndex();
    values.RangeIndex = FRangeCombo->currentIndex();
    values.EndDate = RecurrenceDayOf(FEndDateEdit->date());
    values.CountText = FCountEdit->text().toStdString();
    values.StartZone = FStartZoneEdit->text().toStdString();
    values.EndZone = FEndZoneEdit->text().toStdString();
    values.ExceptionsText = FExceptionsMemo->toPlainText().toStdString();
    return values;
}

// Expects indexes within the combos, as RecurrenceFormFromAppointment delivers them.
void TVelRecurrenceDialog::SetValues(const TRecurrenceFormValues& AValues)
{
    FPatternCombo->setCurrentIndex(AValues.Pattern);
    FIntervalEdit->setText(QString::fromStdString(AValues.IntervalText));
    for (size_t i = 0; i < 7; ++i)
        FDayChecks[i]->setChecked(AValues.Days[i]);
    FDayOfMonthEdit->setText(QString::fromStdString(AValues.DayOfMonthText));
    FMonthCombo->setCurrentIndex(AValues.MonthIndex);
    FWeekIndexCombo->setCurrentIndex(AValues.WeekIndex);
    FRangeCombo->setCurrentIndex(AValues.RangeIndex);
    FEndDateEdit->setDate(RecurrenceQDate(AValues.EndDate));
    FCountEdit->setText(QString::fromStdString(AValues.CountText));
    FStartZoneEdit->setText(QString::fromStdString(AValues.StartZone));
    FEndZoneEdit->setText(QString::fromStdString(AValues.EndZone));
    FExceptionsMemo->setPlainText(QString::fromStdString(AValues.ExceptionsText));
    // Needed besides the signals: setting a combo to the index it already has emits none.
    UpdateEnabledState();
}

// Keeps the whole item, not just its rule, so that what the form does not show comes through the
// edit unchanged.
void TVelRecurrenceDialog::LoadFromAppointment(const Domain::TAppointment& AAppointment)
{
    FAppointment = AAppointment;
    SetValues(RecurrenceFormFromAppointment(FAppointment, Domain::LocalTimeZoneId()));
    // Clears the outcome of an earlier run, as the same dialog can be executed again.
    setResult(0);
}

// Disables without clearing, so a value typed for one pattern is back when the user returns to
// that pattern.
void TVelRecurrenceDialog::UpdateEnabledState()
{
    const TRecurrenceEnabledState state = RecurrenceEnabledStateFor(FPatternCombo->currentIndex(), FRangeCombo->currentIndex());
    FIntervalEdit->setEnabled(state.Interval);
    for (QCheckBox* day : FDayChecks)
        day->setEnabled(state.Days);
    FDayOfMonthEdit->setEnabled(state.DayOfMonth);
    FMonthCombo->setEnabled(state.Month);
    FWeekIndexCombo->setEnabled(state.WeekIndex);
    FRangeCombo->setEnabled(state.Range);
    FExceptionsMemo->setEnabled(state.Exceptions);
    FEndDateEdit->setEnabled(state.EndDate);
    FCountEdit->setEnabled(state.Count);
}

void TVelRecurrenceDialog::OKButtonClick()
{
    // The conversion works on a copy; FAppointment takes the result only once the form is
    // accepted.
    Domain::TAppointment edited = FAppointment;
    std::string error;
    if (!RecurrenceFormToAppointment(Values(), Domain::LocalTimeZoneId(), edited, error)) {
        if (FPromptError)
            FPromptError(RecurrenceText("recurrence.pattern", "Serienmuster").toStdString(), error);
        // The dialog stays open with the entries as typed, so the user can add the missing day.
        return;
    }
    // Stored before accept, because Execute reads FAppointment as soon as the modal loop ends.
    FAppointment = edited;
    accept();
}

// Returns true only after OK. On any other way out AAppointment keeps its values, so the caller
// has nothing to undo.
bool TVelRecurrenceDialog::Execute(Domain::TAppointment& AAppointment)
{
    LoadFromAppointment(AAppointment);
    if (exec() != QDialog::Accepted)
        return false;
    AAppointment = FAppointment;
    return true;
}

// Texts are refreshed first, because the language may have changed since construction, and the
// size is fitted after that. The focus starts on the pattern, which decides what else can be
// edited.
void TVelRecurrenceDialog::showEvent(QShowEvent* AEvent)
{
    RefreshLocalization();
    FitFormToDisplay(this);
    QDialog::showEvent(AEvent);
    FPatternCombo->setFocus();
}

}
