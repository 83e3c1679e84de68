#include "Application/Reporting/PrintData.h"
#include "velReport/Preview/PrintDialogModel.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace Velmora::Application;
using Velmora::Core::TDateTime;

namespace {

// Local time two hours ahead of UTC for the whole test, restored afterwards.
class PrintData : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* old = std::getenv("TZ");
        FHadTz = old != nullptr;
        if (FHadTz)
            FOldTz = old;
        ::setenv("TZ", "UTC-2", 1);
        ::tzset();
    }
    void TearDown() override
    {
        if (FHadTz)
            ::setenv("TZ", FOldTz.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    bool FHadTz = false;
    std::string FOldTz;
};

QLocale PrintDataGerman() { return QLocale(QLocale::German, QLocale::Germany); }

// The one row of a source as field=value texts, with the field names checked on the way.
std::vector<std::string> PrintDataRow(velReport::TvrMemoryDataSource& ASource)
{
    EXPECT_EQ(ASource.GetName(), "Brimvale");
    EXPECT_EQ(ASource.RowCount(), 1);
    std::vector<std::string> names {"Title", "Subtitle", "DateText", "Details", "Body"};
    EXPECT_EQ(ASource.FieldCount(), 5);
    std::vector<std::string> row;
    ASource.First();
    for (int i = 0; i < ASource.FieldCount() && i < 5; ++i) {
        EXPECT_EQ(ASource.GetField(i).Name, names[i]);
        EXPECT_EQ(ASource.GetField(i).FieldType, velReport::nftText);
        row.push_back(ASource.GetValue(i).AsText());
    }
    return row;
}

const TDateTime PrintDataNoon = TDateTime::Encode(2026, 3, 9, 10, 5);  // 12:05 local

}

TEST_F(PrintData, DateTextsAreLocalAndFollowTheRegionalTimeSeparator)
{
    EXPECT_EQ(ReportDateText(PrintDataNoon, PrintDataGerman()), "09.03.2026 12:05");
    EXPECT_EQ(ReportDateText(PrintDataNoon, QLocale(QLocale::English, QLocale::UnitedStates)), "09.03.2026 12:05");
    EXPECT_EQ(ReportDateText(PrintDataNoon, QLocale(QLocale::Finnish, QLocale::Finland)), "09.03.2026 12.05");
    EXPECT_EQ(ReportDateText(TDateTime::Encode(2026, 12, 31, 23, 30), PrintDataGerman()), "01.01.2027 01:30");
    EXPECT_EQ(ReportDateText(TDateTime::None(), PrintDataGerman()), "");
    EXPECT_EQ(ReportDateText(TDateTime::FromDays(-3), PrintDataGerman()), "");
}

// A caller's date writer gets the local wall time and writes every date of the item; no
// date stays empty without asking it.
TEST_F(PrintData, ADateWriterWritesTheLocalWallTimeOfEveryDate)
{
    std::vector<TDateTime> asked;
    const TReportDateWriter writer = [&asked](TDateTime ALocal) {
        asked.push_back(ALocal);
        return std::string("<written>");
    };
    Velmora::Domain::TMailTask task;
    task.Subject = "Steuer";
    task.StartUtc = TDateTime::Encode(2026, 12, 31, 23, 30); // 01:30 on 1 January, local
    const auto source = CreateTaskReportData(task, writer);
    source->First();
    EXPECT_EQ(source->GetValue(2).AsText(), "");
    EXPECT_NE(source->GetValue(3).AsText().find("Beginn: <written>"), std::string::npos) << source->GetValue(3).AsText();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Days(), TDateTime::Encode(2027, 1, 1, 1, 30).Days());
    EXPECT_EQ(ReportDateText(TDateTime::None(), writer), "");
    EXPECT_EQ(asked.size(), 1u);
}

TEST_F(PrintData, AMessageTakesTheFirstDateItHasAndItsAddressLines)
{
    Velmora::Domain::TMailMessage message;
    message.Subject = " Angebot ";
    message.FromName = "   ";
    message.FromAddress = "anna@example.org";
    message.ToAddresses = "bert@example.org; carla@example.org";
    message.BodyText = "Hallo\r\nWelt ";
    message.SentUtc = PrintDataNoon;
    EXPECT_EQ(PrintDataRow(*CreateMailReportData(message, PrintDataGerman())),
              (std::vector<std::string> {" Angebot ", "anna@example.org", "09.03.2026 12:05",
                                         "Von: anna@example.org\r\nAn: bert@example.org; carla@example.org",
                                         "Hallo\r\nWelt "}));
    message.ReceivedUtc = PrintDataNoon.AddHours(1);
    EXPECT_EQ(PrintDataRow(*CreateMailReportData(message, PrintDataGerman()))[2], "09.03.2026 13:05");
    message.SummaryEffectiveDateUtc = PrintDataNoon.AddHours(2);
    message.FromName = "Anna Arm";
    message.CcAddresses = " dora@example.org ";
    std::vector<std::string> row = PrintDataRow(*CreateMailReportData(message, PrintDataGerman()));
    EXPECT_EQ(row[1], "Anna Arm\r\nanna@example.org");
    EXPECT_EQ(row[2], "09.03.2026 14:05");
    EXPECT_EQ(row[3], "Von: anna@example.org\r\nAn: bert@example.org; carla@example.org\r\nCc: dora@example.org");
    message = {};
    EXPECT_EQ(PrintDataRow(*CreateMailReportData(message, PrintDataGerman()))[2], "");
}

// The labels of the details are German; with the report texts' lookup of the program they
// stand in its language, the values as they are.
TEST_F(PrintData, DetailLabelsComeThroughTheReportTextLookup)
{
    velReport::VrSetReportTextLookup([](std::string_view AKey, std::string_view AFallback) {
        if (AKey == "report.label.von")
            return std::string("From");
        if (AKey == "report.label.an")
            return std::string("To");
        return std::string(AFallback);
    });
    Velmora::Domain::TMailMessage message;
    message.FromAddress = "anna@example.org";
    message.ToAddresses = "bert@example.org";
    message.CcAddresses = "dora@example.org";
    const std::vector<std::string> row = PrintDataRow(*CreateMailReportData(message, PrintDataGerman()));
    velReport::VrSetReportTextLookup(nullptr);
    EXPECT_EQ(row[3], "From: anna@example.org\r\nTo: bert@example.org\r\nCc: dora@example.org");
    EXPECT_EQ(ReportLabelLine("Von", "anna@example.org"), "Von: anna@example.org");
}

TEST_F(PrintData, AppointmentContactTaskAndNoteRows)
{
    Velmora::Domain::TAppointment appointment;
    appointment.Subject = "Planung";
    appointment.Location = " Raum 2 ";
    appointment.StartUtc = PrintDataNoon;
    appointment.EndUtc = PrintDataNoon.AddMinutes(30);
    appointment.OrganizerName = "Anna";
    appointment.OrganizerAddress = "anna@example.org";
    EXPECT_EQ(PrintDataRow(*CreateAppointmentReportData(appointment, PrintDataGerman())),
              (std::vector<std::string> {"Planung", " Raum 2 ", "09.03.2026 12:05",
                                         "Beginn: 09.03.2026 12:05\r\nEnde: 09.03.2026 12:35\r\nOrt: Raum 2\r\n"
                                         "Organisator: Anna\r\nanna@example.org",
                                         ""}));

    Velmora::Domain::TContact contact;
    contact.DisplayName = "Bert Berg";
    contact.Company = "Berg GmbH";
    contact.Email1 = "bert@example.org";
    contact.PhoneMobile = "0170 1";
    contact.PostalAddress = "Weg 1\r\n12345 Ort";
    contact.Notes = "Notizen";
    EXPECT_EQ(PrintDataRow(*CreateContactReportData(contact)),
              (std::vector<std::string> {"Bert Berg", "Berg GmbH", "",
                                         "E-Mail: bert@example.org\r\nMobil: 0170 1\r\nAdresse: Weg 1\r\n12345 Ort",
                                         "Notizen"}));

    Velmora::Domain::TMailTask task;
    task.Subject = "Bericht";
    EXPECT_EQ(PrintDataRow(*CreateTaskReportData(task, PrintDataGerman())),
              (std::vector<std::string> {"Bericht", "Aufgabe", "", "Fortschritt: 0 %", ""}));
    task.DueUtc = PrintDataNoon;
    task.PercentComplete = 40;
    task.Categories = "Büro";
    EXPECT_EQ(PrintDataRow(*CreateTaskReportData(task, PrintDataGerman()))[3],
              "Fällig: 09.03.2026 12:05\r\nFortschritt: 40 %\r\nKategorien: Büro");

    Velmora::Domain::TNote note;
    note.Subject = "Einkauf";
    note.Body = "Milch";
    EXPECT_EQ(PrintDataRow(*CreateNoteReportData(note, PrintDataGerman())),
              (std::vector<std::string> {"Einkauf", "Notiz", "", "", "Milch"}));
    note.CreatedUtc = PrintDataNoon;
    note.UpdatedUtc = PrintDataNoon.AddDays(1);
    std::vector<std::string> row = PrintDataRow(*CreateNoteReportData(note, PrintDataGerman()));
    EXPECT_EQ(row[2], "10.03.2026 12:05");
    EXPECT_EQ(row[3], "Erstellt: 09.03.2026 12:05");
}
