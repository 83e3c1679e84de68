// The File view's "Berichte" command without a window: the active module's selection
// becomes the kind and the one-row source the report manager is opened with, the report
// folder lies beside the profile database, a missing selection names what is missing and
// opens nothing, and an error while the manager is configured is reported without the
// closing text.

#include "UI/Shell/PrintCommand.h"

#include "Core/Exceptions.h"
#include "../ViewsTestSupport.h"
#include "velReport/Data/DataSources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace Velmora;
using namespace Velmora::UI;
using Velmora::Application::TBrimvaleReportKind;

namespace {

// What the report manager was opened with.
struct TOpenedReportManager {
    std::string Folder;
    TBrimvaleReportKind Kind = TBrimvaleReportKind::prkNote;
    // Shared ownership keeps the source alive after the command's click returns, so a test can
    // still read its row.
    std::shared_ptr<velReport::TvrMemoryDataSource> Data;
};

// Stands in for the window: selections are plain optionals a test fills in, and calls that would
// show something are recorded instead. Each TryGet method returns false and leaves its argument
// untouched when its optional is empty.
class TPrintTestHost final : public IVelPrintCommandHost {
public:
    TVelmoraModule ActiveModule() override { return Module; }
    bool TryGetSelectedMessage(Domain::TMailMessage& AMessage) override
    {
        if (Message)
            AMessage = *Message;
        return Message.has_value();
    }
    bool TryGetSelectedAppointment(Domain::TAppointment& AAppointment) override
    {
        if (Appointment)
            AAppointment = *Appointment;
        return Appointment.has_value();
    }
    bool TryGetSelectedContact(Domain::TContact& AContact) override
    {
        if (Contact)
            AContact = *Contact;
        return Contact.has_value();
    }
    bool TryGetSelectedTask(Domain::TMailTask& ATask) override
    {
        if (Task)
            ATask = *Task;
        return Task.has_value();
    }
    bool TryGetSelectedNote(Domain::TNote& ANote) override
    {
        if (Note)
            ANote = *Note;
        return Note.has_value();
    }
    std::string ProfileDatabasePath() override { return "/home/ines/.local/share/Velmora/profil.vdb"; }
    void OpenReportManager(const std::string& AReportFolder, TBrimvaleReportKind AKind,
        std::shared_ptr<velReport::TvrMemoryDataSource> AData) override
    {
        // Thrown before the push_back, so a failed opening leaves no entry in Opened. The tests
        // rely on that to tell an attempt from a success.
        if (FailOpen)
            throw Core::EInvalidOperation("Der Berichtsordner ist nicht beschreibbar.");
        Opened.push_back({ AReportFolder, AKind, std::move(AData) });
    }
    void Status(const std::string& AText) override { Texts.push_back(AText); }

    // Mail is the starting module, so a test that sets just Message prints a mail without choosing
    // a module first.
    TVelmoraModule Module = vmmMail;
    std::optional<Domain::TMailMessage> Message;
    std::optional<Domain::TAppointment> Appointment;
    std::optional<Domain::TContact> Contact;
    std::optional<Domain::TMailTask> Task;
    std::optional<Domain::TNote> Note;
    bool FailOpen = false;
    std::vector<TOpenedReportManager> Opened;
    // Texts are kept in the order they were reported, so back() is the outcome of the latest
    // click.
    std::vector<std::string> Texts;
};

// Returns column 0 of the single row. The checks on name and row count are EXPECTs, so a mismatch
// is recorded and the title is still read. First() moves to the row before the value is taken.
std::string PrintSourceTitle(velReport::TvrMemoryDataSource& ASource)
{
    EXPECT_EQ(ASource.GetName(), "Brimvale");
    EXPECT_EQ(ASource.RowCount(), 1);
    ASource.First();
    return ASource.GetValue(0).AsText();
}

}

TEST(PrintCommand, TheReportFolderLiesBesideTheProfileDatabase)
{
    // The file name is replaced by "Reports" and the folder part stays. The edge cases are a
    // database directly under the root, which must not give "//Reports", and a bare file name,
    // which gives a relative folder without a leading slash.
    EXPECT_EQ(ReportFolderFor("/data/Velmora/profil.vdb"), "/data/Velmora/Reports");
    EXPECT_EQ(ReportFolderFor("/profil.vdb"), "/Reports");
    EXPECT_EQ(ReportFolderFor("profil.vdb"), "Reports");
}

TEST(PrintCommand, EachModulesSelectionGivesItsKindAndSourceAndWithoutOneItsText)
{
    struct TCase {
        TVelmoraModule Module;
        TBrimvaleReportKind Kind;
        const char* Missing;
    };
    const TCase cases[] = {
        { vmmMail, TBrimvaleReportKind::prkMail, "Keine Nachricht zum Drucken ausgewählt." },
        { vmmCalendar, TBrimvaleReportKind::prkCalendar, "Kein Termin zum Drucken ausgewählt." },
        { vmmContacts, TBrimvaleReportKind::prkContact, "Kein Kontakt zum Drucken ausgewählt." },
        { vmmTasks, TBrimvaleReportKind::prkTask, "Keine Aufgabe zum Drucken ausgewählt." },
        { vmmNotes, TBrimvaleReportKind::prkNote, "Keine Notiz zum Drucken ausgewählt." },
    };
    for (const TCase& item : cases) {
        // The trace shows the module as its enum number, which tells the failing row of the table
        // apart from the others.
        SCOPED_TRACE(static_cast<int>(item.Module));
        // A new host for each row starts Opened and Texts empty, so the counts below hold for
        // every module.
        TPrintTestHost host;
        host.Module = item.Module;
        // Every other module has a selection: only the active one's counts.
        Domain::TMailMessage message;
        message.Subject = "Nachricht";
        Domain::TAppointment appointment;
        appointment.Subject = "Termin";
        Domain::TContact contact;
        contact.DisplayName = "Kontakt";
        Domain::TMailTask task;
        task.Subject = "Aufgabe";
        Domain::TNote note;
        note.Subject = "Notiz";
        // These five conditions leave just the active module's optional empty. For vmmTasks, mail,
        // appointment, contact and note are all set, yet the click must still report the missing
        // task.
        if (item.Module != vmmMail)
            host.Message = message;
        if (item.Module != vmmCalendar)
            host.Appointment = appointment;
        if (item.Module != vmmContacts)
            host.Contact = contact;
        if (item.Module != vmmTasks)
            host.Task = task;
        if (item.Module != vmmNotes)
            host.Note = note;
        TVelPrintCommand command(host);
        command.BackstagePrintButtonClick();
        // An ASSERT, because the next line indexes element 0; on failure it leaves the whole test,
        // including the remaining rows.
        ASSERT_EQ(host.Texts.size(), 1u);
        EXPECT_EQ(host.Texts[0], std::string("Berichte konnten nicht geöffnet werden: ") + item.Missing);
        EXPECT_TRUE(host.Opened.empty());

        // The same command object is clicked again after the host has changed, so the selection
        // has to be looked up at the click and not kept from construction or from the first
        // attempt.
        host.Message = message;
        host.Appointment = appointment;
        host.Contact = contact;
        host.Task = task;
        host.Note = note;
        command.BackstagePrintButtonClick();
        // One entry after two clicks: the first click added none.
        ASSERT_EQ(host.Opened.size(), 1u);
        EXPECT_EQ(host.Opened[0].Folder, "/home/ines/.local/share/Velmora/Reports");
        EXPECT_EQ(host.Opened[0].Kind, item.Kind);
        ASSERT_NE(host.Opened[0].Data, nullptr);
        const char* const titles[] = { "Nachricht", "Termin", "Kontakt", "Aufgabe", "Notiz" };
        // The module's enum value is the index here, so titles must stay in the order of the
        // enumerators: vmmMail picks "Nachricht" and vmmNotes picks "Notiz". A new module needs an
        // entry in both this array and the case table.
        EXPECT_EQ(PrintSourceTitle(*host.Opened[0].Data), titles[item.Module]);
        EXPECT_EQ(host.Texts.back(), "Berichtsvorlagen und Druck wurden geöffnet.");
    }
}

TEST(PrintCommand, AManagerThatCannotOpenSaysSoWithoutTheClosingText)
{
    TPrintTestHost host;
    Domain::TMailMessage message;
    message.Subject = "Erste";
    host.Message = message;
    host.FailOpen = true;
    TVelPrintCommand command(host);
    command.BackstagePrintButtonClick();
    // Comparing the whole list proves that the error is the single text reported. The exception's
    // message follows the same prefix a missing selection gets.
    EXPECT_EQ(host.Texts, (std::vector<std::string> { "Berichte konnten nicht geöffnet werden: Der Berichtsordner ist nicht beschreibbar." }));
    EXPECT_TRUE(host.Opened.empty());
}

// A printed item's date takes the form every window of the interface language writes
// (not the German form in an English print); German prints keep "dd.mm.yyyy hh:nn". A
// task's subtitle is the word of the interface language too.
TEST(PrintCommand, APrintedDateTakesTheInterfaceLanguagesForm)
{
    ASSERT_TRUE(ViewsTest::UseProgramLanguages("de"));
    const char* oldZone = std::getenv("TZ");
    // Copied into a string at once, because the setenv below may invalidate the pointer getenv
    // returned.
    const std::string savedZone = oldZone == nullptr ? std::string() : oldZone;
    ::setenv("TZ", "UTC-2", 1);
    ::tzset();
    // Puts the zone and the languages back on every way out, including an ASSERT that returns
    // early. Had separates a TZ that was unset from one that was set to an empty text. The zone in
    // use is "UTC-2", which in POSIX notation lies two hours east of UTC.
    struct TRestore {
        std::string Zone;
        bool Had;
        ~TRestore()
        {
            if (Had)
                ::setenv("TZ", Zone.c_str(), 1);
            else
                ::unsetenv("TZ");
            ::tzset();
            ViewsTest::LeaveProgramLanguages();
        }
    } restore { savedZone, oldZone != nullptr };
    // ICU may space a time from its day period with a narrow no-break space.
    const auto spaced = [](std::string AText) {
        // U+202F takes three bytes in UTF-8, hence the length 3. Each pass removes one occurrence,
        // so the loop ends.
        for (size_t at = AText.find("\u202f"); at != std::string::npos; at = AText.find("\u202f"))
            AText.replace(at, 3, " ");
        return AText;
    };
    // Day 31 cannot be read as a month, so a swapped day and month shows up at once in the
    // expected text.
    const struct {
        const char* Tag;
        const char* Date;
        const char* Task; // the task's subtitle
    } cases[] = {
        { "de", "31.12.2026 11:49", "Aufgabe" },
        { "en", "12/31/2026 11:49 AM", "Task" },
        { "fr", "31/12/2026 11:49", "Tâche" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.Tag);
        LocalizationCatalog().SetCurrentTag(row.Tag);
        TPrintTestHost host;
        Domain::TMailMessage message;
        message.Subject = "Angebot";
        // Stored as UTC: 09:49 plus the two hours of the test zone gives the 11:49 in the table,
        // so a print that skipped the conversion would fail.
        message.ReceivedUtc = Core::TDateTime::Encode(2026, 12, 31, 9, 49); // 11:49 local
        host.Message = message;
        TVelPrintCommand command(host);
        command.BackstagePrintButtonClick();
        ASSERT_EQ(host.Opened.size(), 1u);
        velReport::TvrMemoryDataSource& source = *host.Opened[0].Data;
        source.First();
        EXPECT_EQ(source.GetField(2).Name, "DateText");
        EXPECT_EQ(spaced(source.GetValue(2).AsText()), row.Date);
        // Host and command are reused with another module, so the task's source becomes the second
        // entry in Opened.
        host.Module = vmmTasks;
        Domain::TMailTask task;
        task.Subject = "Steuer";
        host.Task = task;
        command.BackstagePrintButtonClick();
        ASSERT_EQ(host.Opened.size(), 2u);
        host.Opened[1].Data->First();
        // Column 1 holds the subtitle, between the title in column 0 and the date text in column
        // 2.
        EXPECT_EQ(host.Opened[1].Data->GetValue(1).AsText(), row.Task);
    }
}
