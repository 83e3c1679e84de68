// The calendar frame over a real store on a temporary file: which calendars are checked
// on the first start and after a restore, the three sidebar groups, the month range,
// appointments moved on the board leaving the frame in UTC (and not at all in read-only
// calendars), and the texts a language switch must not overwrite.

#include "UI/Calendar/CalendarFrame.h"
#include "UI/Calendar/CompactCalendar.h"
#include "UI/Dialogs/Appointment/AppointmentEditor.h"

#include "Core/Ids.h"
#include "Infrastructure/Accounts/AccountRepository.h"
#include "Infrastructure/Mail/MailRepository.h"
#include "Infrastructure/Pim/CalendarRepository.h"
#include "Infrastructure/Store/Migrations.h"
#include "Infrastructure/Store/Sqlite.h"

#include "../ViewsTestSupport.h"

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTableView>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Velmora;
using namespace Velmora::UI;
using Core::TDateTime;

namespace {

TDateTime At(int AMonth, int ADay, int AHour = 0, int AMinute = 0)
{
    return TDateTime::Encode(2024, AMonth, ADay, AHour, AMinute);
}

// A store file with the current schema and the repositories the frame reads.
class TFrameStore {
public:
    TFrameStore()
    {
        Infrastructure::TSqliteOpenOptions options;
        options.Create = true;
        FConnection.Open(FFolder.filePath(QStringLiteral("store.db")).toStdString(), options);
        FConnection.Execute("PRAGMA foreign_keys=ON;");
        Infrastructure::UpgradeSchema(FConnection);
        Calendars = Infrastructure::TSqliteCalendarRepository::Create(&FConnection, nullptr);
        Accounts = Infrastructure::TSqliteAccountRepository::Create(&FConnection);
        Mail = Infrastructure::TSqliteMailRepository::Create(&FConnection);
    }

    std::string AddAccount(const char* AName, const char* AAddress = "ich@example.org")
    {
        const std::string id = Core::NewEntityId();
        auto insert = FConnection.Prepare("INSERT INTO accounts(id,display_name,email_address,provider,is_default,"
                                          "created_utc,updated_utc) VALUES (:id,:name,:address,'exchange',1,'','')");
        insert.BindText(":id", id).BindText(":name", AName).BindText(":address", AAddress);
        insert.Execute();
        return id;
    }

    Domain::TMailCalendar AddCalendar(const std::string& AAccount, const char* AName, bool ADefault,
        const char* AOwner = "", bool AReadOnly = false)
    {
        Domain::TMailCalendar calendar;
        calendar.Id = Core::NewEntityId();
        calendar.AccountId = AAccount;
        calendar.DisplayName = AName;
        calendar.IsDefault = ADefault;
        calendar.OwnerAddress = AOwner;
        calendar.IsShared = *AOwner != 0;
        calendar.IsReadOnly = AReadOnly;
        calendar.ServerId = std::string("cal-") + AName;
        Calendars->SaveCalendar(calendar);
        return calendar;
    }

    Domain::TAppointment AddAppointment(const Domain::TMailCalendar& ACalendar, TDateTime AStartUtc, int AMinutes, bool AAllDay = false)
    {
        Domain::TAppointment appointment;
        appointment.Id = Core::NewEntityId();
        appointment.CalendarId = ACalendar.Id;
        appointment.Subject = "Abstimmung";
        appointment.StartUtc = AStartUtc;
        appointment.EndUtc = AStartUtc.AddMinutes(AMinutes);
        appointment.IsAllDay = AAllDay;
        Calendars->SaveAppointment(appointment);
        return appointment;
    }

    std::string DatabaseFile() const { return FFolder.filePath(QStringLiteral("store.db")).toStdString(); }

    std::shared_ptr<Infrastructure::TSqliteCalendarRepository> Calendars;
    std::shared_ptr<Infrastructure::TSqliteAccountRepository> Accounts;
    std::shared_ptr<Infrastructure::TSqliteMailRepository> Mail;

private:
    QTemporaryDir FFolder;
    Infrastructure::TSqliteConnection FConnection;
};

class CalendarFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        ViewsTest::EnsureWidgetApplication();
        account = store.AddAccount("Ich");
        frame = std::make_unique<TVelCalendarFrame>();
        frame->resize(1300, 760);
        // Today is Wednesday, 13 March 2024; local time is one hour ahead of UTC.
        frame->SetClock([] { return At(3, 13, 10); });
        frame->SetTimeConversion([](TDateTime A) { return A.AddHours(1); }, [](TDateTime A) { return A.AddHours(-1); });
    }

    void BindAndLoad() { frame->Bind(store.Calendars, store.Accounts, store.Mail, true, store.DatabaseFile()); }

    std::vector<std::string> Checked(TCalendarListGroup AGroup) const
    {
        std::vector<std::string> result;
        TVelCalendarListBox* list = frame->CalendarList(AGroup);
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked)
                result.push_back(list->item(i)->text().toStdString());
        return result;
    }

    TFrameStore store;
    std::string account;
    std::unique_ptr<TVelCalendarFrame> frame;
};

}

TEST_F(CalendarFrame, FirstStartChecksOnlyOwnDefaultCalendars)
{
    const auto own = store.AddCalendar(account, "Arbeit", true);
    store.AddCalendar(account, "Geburtstage", false);
    store.AddCalendar(account, "Chef", true, "chef@example.org");
    BindAndLoad();
    EXPECT_TRUE(frame->CalendarSelectionReady());
    EXPECT_EQ(Checked(clgOwn), (std::vector<std::string> { "Arbeit" }));
    EXPECT_TRUE(Checked(clgPersonalShared).empty());
    EXPECT_EQ(frame->VisibleCalendarIds(), own.Id);
    EXPECT_EQ(frame->CalendarSurface()->CalendarCount(), 1);
    // A calendar new in a later snapshot is checked only when it is an own default.
    store.AddCalendar(account, "Projekt", false);
    frame->Refresh();
    EXPECT_EQ(Checked(clgOwn), (std::vector<std::string> { "Arbeit" }));
}

TEST_F(CalendarFrame, TheRestoreListIsConsumedByTheFirstSnapshotWithCalendars)
{
    frame->Bind(store.Calendars, store.Accounts, store.Mail, false, store.DatabaseFile());
    const auto a = store.AddCalendar(account, "Arbeit", true);
    const auto b = store.AddCalendar(account, "Band", false);
    const std::string later = Core::NewEntityId();
    frame->RestoreCalendarState(vcvmWeek, true, "  " + b.Id + ";" + later + "  ");
    // A snapshot without calendars does not count: the selection is not ready, nothing
    // is stored by the host, and the restore waits.
    frame->ApplyCalendarSnapshot({}, {});
    EXPECT_FALSE(frame->CalendarSelectionReady());
    EXPECT_EQ(frame->VisibleCalendarIds(), "");

    frame->Refresh();
    EXPECT_EQ(frame->ViewMode(), vcvmWeek);
    EXPECT_EQ(Checked(clgOwn), (std::vector<std::string> { "Band" }));
    EXPECT_EQ(frame->VisibleCalendarIds(), b.Id);
    // The calendar named in the list appears only now: the restore is spent, so it comes
    // up unchecked; the others keep their state.
    Domain::TMailCalendar late;
    late.Id = later;
    late.AccountId = account;
    late.DisplayName = "Chor";
    store.Calendars->SaveCalendar(late);
    frame->Refresh();
    EXPECT_EQ(Checked(clgOwn), (std::vector<std::string> { "Band" }));
    (void)a;
}

TEST_F(CalendarFrame, SharedCalendarsGoToTheGroupOfTheirOwner)
{
    Domain::TMailFolder folder;
    folder.Id = Core::NewEntityId();
    folder.AccountId = account;
    folder.DisplayName = "Posteingang";
    folder.Kind = Domain::mfkInbox;
    folder.ServerId = "ews-shared-mailbox: Team@Example.org ";
    store.Mail->SaveFolder(folder);
    store.AddCalendar(account, "Arbeit", true);
    store.AddCalendar(account, "Team", false, "team@example.org");
    store.AddCalendar(account, "Kollegin", false, "kollegin@example.org", true);
    BindAndLoad();
    ASSERT_EQ(frame->CalendarList(clgOwn)->count(), 1);
    ASSERT_EQ(frame->CalendarList(clgSharedMailbox)->count(), 1);
    ASSERT_EQ(frame->CalendarList(clgPersonalShared)->count(), 1);
    EXPECT_EQ(frame->CalendarList(clgSharedMailbox)->item(0)->text(), QStringLiteral("Team"));
    EXPECT_EQ(frame->CalendarList(clgPersonalShared)->item(0)->text(), QStringLiteral("Kollegin"));
}

// Three accounts on servers whose collections carry the same names: a name more than one
// account uses has its account beside it (by address where two accounts share the display
// name), and the sidebar and the appointment window's calendar field list the same
// captions in the same order.
TEST_F(CalendarFrame, EqualNamesOfSeveralAccountsShowTheirAccountInOneOrder)
{
    const std::string max = store.AddAccount("Max", "max@example.org");
    const std::string erika = store.AddAccount("Erika", "erika@example.org");
    const std::string other = store.AddAccount("Erika", "erika@firma.example");
    auto dav = [&](const std::string& AAccount, const char* AName, bool ADefault) {
        Domain::TMailCalendar calendar;
        calendar.Id = Core::NewEntityId();
        calendar.AccountId = AAccount;
        calendar.DisplayName = AName;
        calendar.IsDefault = ADefault;
        calendar.ServerId = "https://dav.example/" + AAccount + "/" + AName + "/";
        store.Calendars->SaveCalendar(calendar);
        return calendar.Id;
    };
    for (const std::string& each : { other, max, erika }) {
        dav(each, "Privat", true);
        dav(each, "Arbeit", false);
    }
    dav(erika, "Familie", false);
    dav(max, "Familie", false);
    const Core::TEntityId chor = dav(max, "Chor", false);
    BindAndLoad();
    std::vector<std::string> sidebar;
    TVelCalendarListBox* list = frame->CalendarList(clgOwn);
    for (int i = 0; i < list->count(); ++i)
        sidebar.push_back(list->item(i)->text().toStdString());
    // By the caption as shown, without case; the two "Erika" accounts go by their addresses.
    const std::vector<std::string> expected = { "Arbeit (erika@example.org)", "Arbeit (erika@firma.example)", "Arbeit (Max)",
        "Chor", "Familie (erika@example.org)", "Familie (Max)", "Privat (erika@example.org)", "Privat (erika@firma.example)",
        "Privat (Max)" };
    EXPECT_EQ(sidebar, expected);

    TVelAppointmentEditor editor;
    editor.Bind(store.Calendars, nullptr, store.Accounts, nullptr, nullptr);
    editor.BeginNew(At(3, 13, 9), chor);
    std::vector<std::string> field;
    for (const TAppointmentCalendarEntry& entry : editor.CalendarEntries())
        field.push_back(entry.Caption);
    EXPECT_EQ(field, sidebar);
    ASSERT_GE(editor.Fields().CalendarIndex, 0);
    EXPECT_EQ(field[static_cast<size_t>(editor.Fields().CalendarIndex)], "Chor");
}

TEST_F(CalendarFrame, MonthRangeStartsOnTheMondayBeforeTheFirst)
{
    BindAndLoad();
    frame->GoToDate(At(3, 20));
    EXPECT_EQ(frame->ViewMode(), vcvmMonth);
    EXPECT_EQ(frame->RangeStart(), At(2, 26));
    EXPECT_EQ(frame->RangeHours(), 42 * 24);
    TDateTime from;
    TDateTime to;
    frame->GetQueryRange(from, to);
    EXPECT_EQ(from, At(2, 25, 23));
    EXPECT_EQ(to, At(4, 7, 23));
    EXPECT_EQ(frame->MonthLabel()->text().toStdString(), CalendarDates::FormatDate("mmmm yyyy", At(3, 20)));
    // The next seven days are the week that holds today.
    frame->ShowNextSevenDays();
    EXPECT_EQ(frame->ViewMode(), vcvmWeek);
    EXPECT_EQ(frame->RangeStart(), At(3, 11));
    EXPECT_EQ(frame->SelectedDate(), At(3, 13, 9));
}

TEST_F(CalendarFrame, MovesLeaveTheFrameInUtcAndNotInReadOnlyCalendars)
{
    const auto own = store.AddCalendar(account, "Arbeit", true);
    const auto timed = store.AddAppointment(own, At(3, 13, 8), 60);
    const auto allDay = store.AddAppointment(own, At(3, 14), 24 * 60, true);
    std::vector<std::tuple<std::string, TDateTime, TDateTime, TDateTime>> moves;
    frame->OnAppointmentMove = [&](QObject* ASender, const Domain::TAppointment& A, TDateTime AStart, TDateTime AEnd) {
        EXPECT_EQ(ASender, frame.get());
        moves.emplace_back(A.Id, A.StartUtc, AStart, AEnd);
        // The host saves the move.
        Domain::TAppointment moved = A;
        moved.StartUtc = AStart;
        moved.EndUtc = AEnd;
        store.Calendars->SaveAppointment(moved);
    };
    BindAndLoad();
    // The board shows the timed appointment in local time.
    const auto& shown = frame->CalendarSurface()->Pane(0).Surface->Appointments();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].StartUtc, At(3, 13, 9));

    // Moved on the board to 11:00-12:00 local: stored 10:00-11:00 UTC.
    Domain::TAppointment local = shown[0];
    frame->CalendarSurface()->OnAppointmentMove(frame->CalendarSurface(), local, At(3, 13, 11), At(3, 13, 12));
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(std::get<1>(moves[0]), At(3, 13, 8)); // as it was, in UTC
    EXPECT_EQ(std::get<2>(moves[0]), At(3, 13, 10));
    Domain::TAppointment stored;
    ASSERT_TRUE(store.Calendars->TryGetAppointment(timed.Id, stored));
    EXPECT_EQ(stored.StartUtc, At(3, 13, 10));
    EXPECT_EQ(stored.EndUtc, At(3, 13, 11));
    // An all-day appointment keeps the values as they come.
    Domain::TAppointment day = shown[1];
    frame->CalendarSurface()->OnAppointmentMove(frame->CalendarSurface(), day, At(3, 15), At(3, 16));
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(std::get<2>(moves[1]), At(3, 15));
    EXPECT_EQ(std::get<0>(moves[1]), allDay.Id);

    // Nothing moves in a read-only calendar.
    const auto shared = store.AddCalendar(account, "Kollegin", false, "kollegin@example.org", true);
    const auto foreign = store.AddAppointment(shared, At(3, 13, 14), 30);
    frame->Refresh();
    frame->SetCalendarVisible(shared.Id, true);
    Domain::TAppointment readOnly = foreign;
    frame->CalendarSurface()->OnAppointmentMove(frame->CalendarSurface(), readOnly, At(3, 13, 16), At(3, 13, 17));
    EXPECT_EQ(moves.size(), 2u);
    ASSERT_TRUE(store.Calendars->TryGetAppointment(foreign.Id, stored));
    EXPECT_EQ(stored.StartUtc, At(3, 13, 14));
}

TEST_F(CalendarFrame, SearchFiltersWhatIsLoaded)
{
    const auto own = store.AddCalendar(account, "Arbeit", true);
    store.AddAppointment(own, At(3, 13, 8), 60);
    Domain::TAppointment other = store.AddAppointment(own, At(3, 13, 12), 60);
    other.Subject = "Zahnarzt";
    other.Location = "Praxis Nord";
    store.Calendars->SaveAppointment(other);
    BindAndLoad();
    ASSERT_EQ(frame->CalendarSurface()->Pane(0).Surface->Appointments().size(), 2u);
    frame->SearchEdit()->setText(QStringLiteral("  praxis "));
    ASSERT_EQ(frame->CalendarSurface()->Pane(0).Surface->Appointments().size(), 1u);
    EXPECT_EQ(frame->CalendarSurface()->Pane(0).Surface->Appointments()[0].Subject, "Zahnarzt");
    // The calendar stays on the board, empty, when nothing matches.
    frame->SearchEdit()->setText(QStringLiteral("Urlaub"));
    EXPECT_EQ(frame->CalendarSurface()->PaneCount(), 1);
    EXPECT_TRUE(frame->CalendarSurface()->Pane(0).Surface->Appointments().empty());
}

TEST_F(CalendarFrame, ArrangingTheListsShrinksThePickerFirst)
{
    const struct {
        int Groups, Calendars;
        float Available, Picker, Row;
    } cases[] = {
        { 1, 2, 500, 200, 24 },   // plenty of room
        { 3, 30, 500, 128, 12 },  // many calendars: both at their minimum
        { 0, 0, 300, 200, 0 },
        { 1, 5, 330, 200, 21.6f }, // (330 - 200 - 20 - 2) / 5
    };
    for (const auto& c : cases) {
        const TCalendarListArrangement result = ArrangeCalendarListHeights(c.Groups, c.Calendars, c.Available);
        EXPECT_EQ(result.MiniCalendarHeight, c.Picker) << c.Calendars;
        EXPECT_NEAR(result.RowHeight, c.Row, 0.01) << c.Calendars;
    }
}

class CalendarFrameLanguage : public CalendarFrame {
protected:
    void SetUp() override
    {
        CalendarFrame::SetUp();
        FinalizeLocalization();
        setenv("VELMORA_LANGUAGE_LIBRARY", ViewsTest::FakeLanguageLibrary().c_str(), 1);
    }
    void TearDown() override
    {
        frame.reset();
        FinalizeLocalization();
        unsetenv("VELMORA_LANGUAGE_LIBRARY");
    }
};

TEST_F(CalendarFrameLanguage, ALanguageSwitchKeepsTheMonthAndTheSelection)
{
    InitializeLocalization("Languages", "de");
    const auto own = store.AddCalendar(account, "Arbeit", true);
    store.AddAppointment(own, At(3, 13, 8), 60);
    BindAndLoad();
    const QString month = frame->MonthLabel()->text();
    ASSERT_NE(month, QStringLiteral("Kalender"));
    // Select the appointment, so the details line shows it.
    TVelCalendarSurface* surface = frame->CalendarSurface()->Pane(0).Surface;
    surface->resize(900, 600);
    surface->UpdateLayout();
    QRectF bounds;
    ASSERT_TRUE(surface->TryGetHitBounds(0, bounds));
    surface->SelectAt(static_cast<float>(bounds.center().x()), static_cast<float>(bounds.center().y()));
    const QString details = frame->SelectionDetailsLabel()->text();
    ASSERT_TRUE(details.contains(QStringLiteral("Abstimmung")));

    LocalizationCatalog().SetCurrentTag("en");
    LocalizeAllForms();
    // The same month, named in the new language.
    QString englishMonth = month;
    for (int m = 1; m <= 12; ++m)
        if (month.contains(QLocale(QStringLiteral("de")).monthName(m)))
            englishMonth.replace(QLocale(QStringLiteral("de")).monthName(m), QLocale(QStringLiteral("en")).monthName(m));
    EXPECT_NE(englishMonth, month);
    EXPECT_EQ(frame->MonthLabel()->text(), englishMonth);
    EXPECT_EQ(frame->SelectionDetailsLabel()->text(), details);
}

TEST_F(CalendarFrame, ContextMenusFollowTheSelection)
{
    const auto own = store.AddCalendar(account, "Arbeit", true);
    store.AddCalendar(account, "Kollegin", true, "kollegin@example.org", true);
    store.AddAppointment(own, At(3, 13, 8), 60);
    BindAndLoad();
    // Nobody takes the menus' commands: every entry the frame passes on is off, the
    // submenu of colours with them.
    frame->CalendarFolderContextMenuPopup();
    for (const char* name : { "CalendarFolderHideItem", "CalendarFolderRenameItem", "CalendarFolderShareItem",
             "CalendarFolderPropertiesItem", "CalendarFolderColorItem", "CalendarColorTealItem" })
        EXPECT_FALSE(frame->MenuItem(name)->isEnabled()) << name;
    frame->CalendarSurfaceContextMenuPopup();
    EXPECT_FALSE(frame->MenuItem("CalendarNewAppointmentItem")->isEnabled());
    frame->OnContextCommand = [](QObject*, TVelOutlookContextCommand) {};
    // The own default calendar of an enabled Exchange account may be shared.
    frame->CalendarFolderContextMenuPopup();
    EXPECT_FALSE(frame->MenuItem("CalendarFolderOpenItem")->isEnabled()); // no detach handler
    EXPECT_TRUE(frame->MenuItem("CalendarFolderHideItem")->isEnabled());
    EXPECT_TRUE(frame->MenuItem("CalendarFolderRenameItem")->isEnabled());
    EXPECT_TRUE(frame->MenuItem("CalendarFolderShareItem")->isEnabled());
    EXPECT_TRUE(frame->MenuItem("CalendarFolderPropertiesItem")->isEnabled());
    EXPECT_FALSE(frame->MenuItem("CalendarFolderDeleteItem")->isEnabled());
    // A read-only shared calendar: no renaming, no sharing.
    frame->CalendarList(clgPersonalShared)->setCurrentRow(0);
    frame->CalendarFolderContextMenuPopup();
    EXPECT_FALSE(frame->MenuItem("CalendarFolderRenameItem")->isEnabled());
    EXPECT_FALSE(frame->MenuItem("CalendarFolderShareItem")->isEnabled());
    EXPECT_TRUE(frame->MenuItem("CalendarFolderHideItem")->isEnabled());

    // Without a selected appointment the item menu offers the creation items.
    frame->CalendarSurfaceContextMenuPopup();
    EXPECT_TRUE(frame->MenuItem("CalendarNewAppointmentItem")->isVisible());
    EXPECT_FALSE(frame->MenuItem("CalendarOpenItem")->isVisible());
    TVelCalendarSurface* surface = frame->CalendarSurface()->Pane(0).Surface;
    surface->resize(900, 600);
    surface->UpdateLayout();
    QRectF bounds;
    ASSERT_TRUE(surface->TryGetHitBounds(0, bounds));
    surface->SelectAt(static_cast<float>(bounds.center().x()), static_cast<float>(bounds.center().y()));
    frame->CalendarSurfaceContextMenuPopup();
    EXPECT_FALSE(frame->MenuItem("CalendarNewAppointmentItem")->isVisible());
    EXPECT_TRUE(frame->MenuItem("CalendarOpenItem")->isVisible());
    EXPECT_TRUE(frame->MenuItem("CalendarDeleteItem")->isEnabled());
}

TEST_F(CalendarFrame, HideAndOpenWindowCommands)
{
    const auto own = store.AddCalendar(account, "Arbeit", true);
    BindAndLoad();
    std::vector<TVelOutlookContextCommand> commands;
    std::vector<std::string> detached;
    frame->OnContextCommand = [&](QObject*, TVelOutlookContextCommand ACommand) { commands.push_back(ACommand); };
    frame->OnCalendarDetach = [&](QObject*, const Core::TEntityId& AId, QPointF) { detached.push_back(AId); };
    frame->MenuItem("CalendarFolderOpenItem")->trigger();
    EXPECT_EQ(detached, (std::vector<std::string> { own.Id }));
    EXPECT_TRUE(commands.empty());
    // Hiding unchecks the selected calendar first, then passes the command on.
    frame->MenuItem("CalendarFolderHideItem")->trigger();
    EXPECT_EQ(commands, (std::vector<TVelOutlookContextCommand> { occHideFolder }));
    EXPECT_EQ(frame->VisibleCalendarIds(), "");
    EXPECT_EQ(frame->CalendarSurface()->CalendarCount(), 0);
    frame->MenuItem("CalendarColorTealItem")->trigger();
    EXPECT_EQ(commands.back(), occCalendarColorTeal);
}

// The month picker in the sidebar at its default width: no column runs past the view and
// every weekday name fits its column whole (shorter font or single letters where the short
// names do not), in each language of the program, whose weeks all start on Monday; with
// room the short names keep the day font.
TEST_F(CalendarFrame, TheMonthPickerShowsEveryWeekdayWhole)
{
    BindAndLoad();
    frame->show();
    QApplication::processEvents();
    auto* picker = frame->findChild<TVelCompactCalendar*>(QStringLiteral("MiniCalendar"));
    ASSERT_NE(picker, nullptr);
    auto* view = picker->findChild<QTableView*>();
    ASSERT_NE(view, nullptr);
    const auto widestName = [picker] {
        const QFontMetrics metrics(picker->HeaderFont());
        const QLocale::FormatType format
            = picker->horizontalHeaderFormat() == QCalendarWidget::SingleLetterDayNames ? QLocale::NarrowFormat : QLocale::ShortFormat;
        int result = 0;
        for (int day = 1; day <= 7; ++day)
            result = std::max(result, metrics.horizontalAdvance(picker->locale().dayName(day, format)));
        return result;
    };
    for (const char* tag : { "de_DE", "en_US", "fr_FR", "es_ES", "it_IT", "mk_MK" }) {
        picker->setLocale(QLocale(QString::fromLatin1(tag)));
        QApplication::processEvents();
        EXPECT_LE(view->horizontalHeader()->length(), view->viewport()->width()) << tag;
        EXPECT_GT(picker->DayColumnTextRoom(), 0) << tag;
        EXPECT_LE(widestName(), picker->DayColumnTextRoom()) << tag;
        EXPECT_GE(picker->HeaderFont().pixelSize(), TVelCompactCalendar::SmallestHeaderPixelSize) << tag;
        // The weeks start on Monday, as on the board and for the ISO week numbers.
        EXPECT_EQ(picker->firstDayOfWeek(), Qt::Monday) << tag;
    }

    picker->setFixedWidth(420);
    QApplication::processEvents();
    EXPECT_EQ(picker->horizontalHeaderFormat(), QCalendarWidget::ShortDayNames);
    EXPECT_EQ(picker->HeaderFont().pixelSize(), picker->DayFont().pixelSize());
    EXPECT_LE(widestName(), picker->DayColumnTextRoom());
}
