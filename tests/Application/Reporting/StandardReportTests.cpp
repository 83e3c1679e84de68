#include "Application/Reporting/StandardReports.h"

#include "Application/Reporting/PrintData.h"
#include "Infrastructure/Shell/ReportStore.h"
#include "velReport/Export/Formats.h"
#include "velReport/Rendering/RenderEngine.h"
#include "velReport/Rendering/TextLayout.h"
#include "velReport/Storage/ReportStorage.h"

#include <QtGui/QGuiApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

using namespace Velmora::Application;

namespace {

std::string StdRepReadFile(const std::string& APath)
{
    std::ifstream in(APath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The program lays reports out with its text measurer, over Qt's fonts: the pinned font set
// of the report tests, in an offscreen application kept to the end of the process.
velReport::TvrTextMeasurer* StdRepMeasurer()
{
    if (QCoreApplication::instance() == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static const std::string conf = std::string(VELMORA_SOURCE_DIR) + "/tests/velReport/Painting/report-fonts.conf";
        setenv("FONTCONFIG_FILE", conf.c_str(), 0);
        static int argc = 1;
        static char name[] = "ApplicationTests";
        static char* argv[] = { name, nullptr };
        new QGuiApplication(argc, argv);
    }
    return velReport::VrReportTextMeasurer();
}

class StdRepFolder {
public:
    StdRepFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "velstdrep-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            Path = pattern;
    }
    ~StdRepFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(Path, ignored);
    }
    std::string Path;
};

std::string StdRepJq(const std::string& AFilter, const std::string& AFile)
{
    std::string command = "jq -c '" + AFilter + "' " + AFile + " 2>&1";
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return "(jq did not start)";
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    ::pclose(pipe);
    return output;
}

}

TEST(StandardReports, KindsNamesAndDisplayNames)
{
    struct KindCase {
        TBrimvaleReportKind Kind;
        const char* Key;
        const char* Caption;
    };
    const KindCase kinds[] = {{TBrimvaleReportKind::prkMail, "mail", "E-Mail"},
                              {TBrimvaleReportKind::prkCalendar, "calendar", "Kalender"},
                              {TBrimvaleReportKind::prkContact, "contact", "Kontakt"},
                              {TBrimvaleReportKind::prkTask, "task", "Aufgabe"},
                              {TBrimvaleReportKind::prkNote, "note", "Notiz"}};
    for (const KindCase& c : kinds) {
        EXPECT_EQ(ReportKindKey(c.Kind), c.Key);
        EXPECT_EQ(ReportKindCaption(c.Kind), c.Caption);
        EXPECT_EQ(StandardReportName(c.Kind), std::string(c.Key) + "--standard");
    }
    // The store's kind order is the kinds' order.
    ASSERT_EQ(Velmora::Infrastructure::TBrimvaleReportStore::KindKeys().size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Velmora::Infrastructure::TBrimvaleReportStore::KindKeys()[i], kinds[i].Key);

    struct NameCase {
        const char* Name;
        TBrimvaleReportKind Kind;
        bool OfKind;
    };
    for (const NameCase& c : {NameCase {"MAIL--Rechnung", TBrimvaleReportKind::prkMail, true},
                              NameCase {"mailing--x", TBrimvaleReportKind::prkMail, false},
                              NameCase {"mail-standard", TBrimvaleReportKind::prkMail, false},
                              NameCase {"task--a", TBrimvaleReportKind::prkNote, false},
                              NameCase {"note--", TBrimvaleReportKind::prkNote, true}})
        EXPECT_EQ(IsReportOfKind(c.Name, c.Kind), c.OfKind) << c.Name;

    for (const auto& [name, shown] : {std::pair {"note--Standard", "Standard"},
                                      std::pair {"mail--standard", "Standard"},
                                      std::pair {"task--wochen-uebersicht", "wochen uebersicht"},
                                      std::pair {"ohne-trenner", "ohne-trenner"},
                                      std::pair {"mail--a--b", "a  b"},
                                      std::pair {"mail--standards", "standards"}})
        EXPECT_EQ(ReportDisplayName(name), shown) << name;
}

TEST(StandardReports, EnsureDefaultReportsWritesOnlyWhatIsMissing)
{
    StdRepFolder folder;
    Velmora::Infrastructure::TBrimvaleReportStore store(folder.Path);
    store.EnsureDefaultReports(StandardReportText);
    ASSERT_EQ(store.ReportNames().size(), 5u);
    for (TBrimvaleReportKind kind : AllReportKinds) {
        std::string text;
        ASSERT_TRUE(store.ReadReport(StandardReportName(kind), text));
        velReport::TvrMessageList messages;
        std::unique_ptr<velReport::TvrReport> report = velReport::TvrReportStorage::LoadFromString(text, &messages);
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(report->Title(), ReportKindCaption(kind) + " – Standard");
    }

    // A changed standard report stays; a deleted one comes back, and only it is written.
    store.WriteReport("mail--standard", "{}");
    std::map<std::string, std::string> before;
    for (const std::string& name : store.ReportNames())
        before[name] = StdRepReadFile(store.ReportFile(name));
    store.DeleteReport("task--standard");
    store.EnsureDefaultReports(StandardReportText);
    for (const std::string& name : store.ReportNames())
        if (name != "task--standard") {
            EXPECT_EQ(StdRepReadFile(store.ReportFile(name)), before[name]) << name;
        }
    EXPECT_EQ(StdRepReadFile(store.ReportFile("mail--standard")), "{}");
    ASSERT_EQ(store.ReportNames().size(), 5u);
    std::string task;
    ASSERT_TRUE(store.ReadReport("task--standard", task));
    EXPECT_EQ(velReport::TvrReportStorage::LoadFromString(task)->Title(), "Aufgabe – Standard");
}

// The layout as the report file holds it, in micrometres, read back by jq.
TEST(StandardReports, EveryKindHasTheSharedLayoutInExactMicrometres)
{
    const std::string filter =
        R"([.title, .author, .description, (.pages | length)] + [.pages[] | .name, .paper, .orientation, .margins,)"
        R"( (.bands[] | [.name, .kind, .height, .dataSource, .allowSplit], (.objects[] | [.type, .name, .left,)"
        R"( .top, .width, .height, .text, .fontSize, .bold, .color, .align, .wordWrap, .canGrow, .canShrink,)"
        R"( .padding] | map(select(. != null))))])";
    const std::string layout =
        R"("seite_1","a4","portrait",[16000,15000,16000,14000],)"
        R"(["seitenkopf","pageHeader",10000,null,false],)"
        R"(["text","brimvale",0,0,80000,6000,"Velmora",10,true,"#FF1264A3","left",true,false,false,[0,0,0,0]],)"
        R"(["line","kopf_linie",0,8000,178000,0,"#FFD7E2EE"],)"
        R"(["inhalt","masterData",238000,"Brimvale",true],)"
        R"(["text","titel",0,2000,178000,12000,"[Brimvale.Title]",18,true,"#FF14263B","left",true,true,false,[0,0,0,0]],)"
        R"(["text","untertitel",0,17000,136000,8000,"[Brimvale.Subtitle]",10,false,"#FF5B7391","left",true,true,false,[0,0,0,0]],)"
        R"(["text","datum",138000,17000,40000,8000,"[Brimvale.DateText]",9,false,"#FF5B7391","right",true,false,false,[0,0,0,0]],)"
        R"(["text","details",0,29000,178000,30000,"[Brimvale.Details]",10,false,"#FF000000","left",true,true,true,[0,0,0,3000]],)"
        R"(["text","text",0,64000,178000,165000,"[Brimvale.Body]",10,false,"#FF000000","left",true,true,true,[0,0,0,0]],)"
        R"(["seitenfuss","pageFooter",9000,null,false],)"
        R"(["line","fuss_linie",0,0,178000,0,"#FFD7E2EE"],)"
        R"(["text","seitenzahl",118000,2000,60000,5000,"Seite [Page] von [TotalPages]",8,false,"#FF5B7391","right",true,false,false,[0,0,0,0]]])";
    StdRepFolder folder;
    for (TBrimvaleReportKind kind : AllReportKinds) {
        std::string file = folder.Path + "/" + StandardReportName(kind) + ".json";
        std::ofstream(file, std::ios::binary) << StandardReportText(ReportKindKey(kind));
        const std::string caption = ReportKindCaption(kind);
        EXPECT_EQ(StdRepJq(filter, file), "[\"" + caption + " – Standard\",\"Velmora\",\"Bearbeitbare Velmora-Standardvorlage für " +
                                             caption + ".\",1," + layout + "\n")
            << caption;
    }
    EXPECT_EQ(StandardReportText("mailing"), "");
}

// From a message to the printed page: the mail standard report the store's default reports
// wrote, run over the message's data source.
TEST(StandardReports, TheMailStandardReportPrintsAMessage)
{
    StdRepFolder folder;
    Velmora::Infrastructure::TBrimvaleReportStore store(folder.Path + "/Reports");
    store.EnsureDefaultReports(StandardReportText);
    std::string text;
    ASSERT_TRUE(store.ReadReport(StandardReportName(TBrimvaleReportKind::prkMail), text));
    std::unique_ptr<velReport::TvrReport> report = velReport::TvrReportStorage::LoadFromString(text);

    Velmora::Domain::TMailMessage message;
    message.Subject = "Quartalszahlen";
    message.FromName = "Anna Arm";
    message.FromAddress = "anna@example.org";
    message.ToAddresses = "bert@example.org";
    message.BodyText = "Anbei die Zahlen.";
    report->RegisterDataSource(CreateMailReportData(message));
    std::unique_ptr<velReport::TvrRenderedReport> rendered = velReport::TvrRenderEngine::Render(report.get(), StdRepMeasurer());
    ASSERT_NE(rendered, nullptr);
    std::string dump = rendered->Dump();
    for (const char* expected : {"Quartalszahlen", "Von: anna@example.org", "Anbei die Zahlen.", "Velmora",
                                 "Seite 1 von 1"})
        EXPECT_NE(dump.find(expected), std::string::npos) << expected << "\n" << dump;
}

namespace {

// One sample item of each kind, without dates so that the dump does not depend on the
// local time zone.
std::shared_ptr<velReport::TvrMemoryDataSource> StdRepSampleData(TBrimvaleReportKind AKind)
{
    switch (AKind) {
    case TBrimvaleReportKind::prkMail: {
        Velmora::Domain::TMailMessage message;
        message.Subject = "Quartalszahlen";
        message.FromName = "Anna Arm";
        message.FromAddress = "anna@example.org";
        message.ToAddresses = "bert@example.org";
        message.BodyText = "Anbei die Zahlen.\r\nGruß, Anna";
        return CreateMailReportData(message);
    }
    case TBrimvaleReportKind::prkCalendar: {
        Velmora::Domain::TAppointment appointment;
        appointment.Subject = "Planung";
        appointment.Location = "Raum 2";
        appointment.OrganizerName = "Anna";
        return CreateAppointmentReportData(appointment);
    }
    case TBrimvaleReportKind::prkContact: {
        Velmora::Domain::TContact contact;
        contact.DisplayName = "Bert Berg";
        contact.Company = "Berg GmbH";
        contact.Email1 = "bert@example.org";
        contact.Notes = "Kennt sich mit Zahlen aus.";
        return CreateContactReportData(contact);
    }
    case TBrimvaleReportKind::prkTask: {
        Velmora::Domain::TMailTask task;
        task.Subject = "Bericht";
        task.PercentComplete = 40;
        return CreateTaskReportData(task);
    }
    case TBrimvaleReportKind::prkNote: {
        Velmora::Domain::TNote note;
        note.Subject = "Einkauf";
        note.Body = "Milch, Brot";
        return CreateNoteReportData(note);
    }
    }
    return nullptr;
}

} // namespace

TEST(StandardReports, EveryKindRendersItsSampleItemAsItsGoldenDump)
{
    const bool update = std::getenv("VELMORA_UPDATE_GOLDEN") != nullptr;
    for (TBrimvaleReportKind kind : AllReportKinds) {
        SCOPED_TRACE(ReportKindKey(kind));
        // Through the report file the store keeps, as the print command reads it.
        std::unique_ptr<velReport::TvrReport> report
            = velReport::TvrReportStorage::LoadFromString(StandardReportText(ReportKindKey(kind)));
        report->RegisterDataSource(StdRepSampleData(kind));
        std::unique_ptr<velReport::TvrRenderedReport> rendered = velReport::TvrRenderEngine::Render(report.get(), 46000.5, StdRepMeasurer());
        ASSERT_NE(rendered, nullptr);
        EXPECT_TRUE(rendered->Warnings.empty());
        const std::string dump = rendered->Dump();
        const std::string path = std::string(VELMORA_TEST_DATA_DIR) + "/Reporting/golden/standard-" + ReportKindKey(kind) + ".txt";
        if (update)
            std::ofstream(path, std::ios::binary) << dump;
        EXPECT_EQ(dump, StdRepReadFile(path));
    }
}

namespace {

// Runs a program through the shell, each argument in single quotes (none may hold one); its
// output and its exit code.
int StdRepRun(const std::vector<std::string>& AArgs, std::string& AOutput)
{
    std::string command;
    for (const std::string& arg : AArgs)
        command += "'" + arg + "' ";
    command += "2>&1";
    AOutput.clear();
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return -1;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        AOutput.append(buffer, got);
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(StandardReports, EveryKindExportsInEveryFormatThatItsPeersRead)
{
    StdRepFolder folder;
    for (TBrimvaleReportKind kind : AllReportKinds) {
        const std::string key = ReportKindKey(kind);
        SCOPED_TRACE(key);
        std::unique_ptr<velReport::TvrReport> report = velReport::TvrReportStorage::LoadFromString(StandardReportText(key));
        report->RegisterDataSource(StdRepSampleData(kind));
        std::unique_ptr<velReport::TvrRenderedReport> rendered = velReport::TvrRenderEngine::Render(report.get(), 46000.5, StdRepMeasurer());
        const std::string base = folder.Path + "/" + key;
        velReport::VrExportReportFile(*rendered, base + ".csv", velReport::efCsv);
        velReport::VrExportReportFile(*rendered, base + ".xlsx", velReport::efXlsx);
        velReport::VrExportReportFile(*rendered, base + ".html", velReport::efHtml);
        velReport::VrExportReportFile(*rendered, base + ".rtf", velReport::efRtf);
        const std::string title = StdRepSampleData(kind)->GetValue(0).AsText();

        std::string output;
        ASSERT_EQ(StdRepRun({"/usr/bin/python3", "-c",
                                "import csv,sys\n"
                                "rows = list(csv.reader(open(sys.argv[1], newline=\"\", encoding=\"utf-8-sig\"), delimiter=\";\"))\n"
                                "sys.stdout.buffer.write(rows[1][0].encode())\n",
                                base + ".csv"},
                      output),
            0)
            << output;
        EXPECT_EQ(output, title);
        ASSERT_EQ(StdRepRun({"/usr/bin/python3", "-c",
                                "import openpyxl,sys\n"
                                "s = openpyxl.load_workbook(sys.argv[1])[\"Bericht\"]\n"
                                "sys.stdout.buffer.write(str(s[\"A2\"].value).encode())\n",
                                base + ".xlsx"},
                      output),
            0)
            << output;
        EXPECT_EQ(output, title);
        ASSERT_EQ(StdRepRun({"xmllint", "--html", "--noout", base + ".html"}, output), 0) << output;
        EXPECT_NE(StdRepReadFile(base + ".html").find(">" + title + "<"), std::string::npos);
        if (StdRepRun({"unrtf", "--text", base + ".rtf"}, output) != 127) {
            EXPECT_NE(output.find(title), std::string::npos) << output;
        }
    }
}

// The mail print template over a body of 120 numbered sentences, exported from the command
// line in every format: the text grows over its pages as in the program's preview, and
// every sentence arrives (read back by the formats' own readers).
TEST(StandardReports, TheToolExportsALongMailWhole)
{
    StdRepFolder folder;
    const std::string report = folder.Path + "/mail.vrp";
    std::ofstream(report, std::ios::binary) << StandardReportText("mail");
    std::string body;
    for (int i = 1; i <= 120; ++i)
        body += "Satz " + std::to_string(i) + " steht hier, damit der Ausdruck zeigt, ob er ganz ankommt. ";
    std::ofstream(folder.Path + "/mail.csv", std::ios::binary)
        << "Title;Subtitle;DateText;Details;Body\nQuartalszahlen;Anna Arm;;Von: anna@example.org;" << body << "\n";
    const std::string tool = std::string(VELMORA_BIN_DIR) + "/velreport";
    const std::string runtime = folder.Path + "/run";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    const std::string environment = "XDG_RUNTIME_DIR=" + runtime;
    const std::string fonts = "FONTCONFIG_FILE=" + std::string(VELMORA_SOURCE_DIR) + "/tests/velReport/Painting/report-fonts.conf";
    // Which of the 120 sentences a text holds, as "missing: ..." or "all".
    const auto sentences = [](const std::string& AText) {
        std::string missing;
        for (int i = 1; i <= 120; ++i)
            if (AText.find("Satz " + std::to_string(i) + " steht") == std::string::npos)
                missing += " " + std::to_string(i);
        return missing.empty() ? std::string("all") : "missing:" + missing;
    };
    std::string output;
    for (const char* format : { "pdf", "html", "rtf", "xlsx" }) {
        SCOPED_TRACE(format);
        const std::string out = folder.Path + "/mail." + format;
        ASSERT_EQ(StdRepRun({ "env", environment, fonts, tool, "export", format, report, out, "--csv",
                              "Brimvale=" + folder.Path + "/mail.csv" },
                      output),
            0)
            << output;
        std::string text;
        if (std::string(format) == "pdf") {
            ASSERT_EQ(StdRepRun({ "pdfinfo", out }, output), 0) << output;
            const size_t pages = output.find("Pages:");
            ASSERT_NE(pages, std::string::npos);
            EXPECT_GE(std::stoi(output.substr(pages + 6)), 2) << output;
            ASSERT_EQ(StdRepRun({ "pdftotext", "-raw", out, "-" }, text), 0) << text;
            // A line broken inside a sentence reads with a line end where the space was.
            for (char& c : text)
                if (c == '\n')
                    c = ' ';
        } else if (std::string(format) == "xlsx") {
            ASSERT_EQ(StdRepRun({ "/usr/bin/python3", "-c",
                                  "import openpyxl,sys\n"
                                  "for row in openpyxl.load_workbook(sys.argv[1]).active.iter_rows(values_only=True):\n"
                                  "    sys.stdout.buffer.write(\" \".join(str(v) for v in row if v is not None).encode() + b\" \")\n",
                                  out },
                          text),
                0)
                << text;
        } else {
            text = StdRepReadFile(out);
        }
        EXPECT_EQ(sentences(text), "all");
        // The W3C checker finds no error in the HTML (test.sh installs it into the build tree).
        const std::string jar = std::string(VELMORA_BIN_DIR) + "/../vnu/node_modules/vnu-jar/build/dist/vnu.jar";
        if (std::string(format) == "html" && std::filesystem::exists(jar)) {
            EXPECT_EQ(StdRepRun({ "java", "-jar", jar, "--errors-only", "--format", "json", out }, output), 0) << output;
            EXPECT_NE(output.find("\"messages\":[]"), std::string::npos) << output;
        }
        // LibreOffice reads every sentence of the RTF (the page's text stands in frames, which
        // its plain-text filter leaves out: read from the PDF it prints).
        if (std::string(format) == "rtf") {
            ASSERT_EQ(StdRepRun({ "soffice", "--headless", "-env:UserInstallation=file://" + folder.Path + "/lo-profile",
                                  "--convert-to", "pdf", "--outdir", folder.Path + "/lo", out },
                          output),
                0)
                << output;
            std::string read;
            ASSERT_EQ(StdRepRun({ "pdftotext", "-raw", folder.Path + "/lo/mail.pdf", "-" }, read), 0) << read;
            for (char& c : read)
                if (c == '\n' || c == '\r')
                    c = ' ';
            EXPECT_EQ(sentences(read), "all") << read;
        }
    }
}
