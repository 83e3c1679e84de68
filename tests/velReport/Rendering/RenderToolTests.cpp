// "velreport render": the default report rendered from the command line, with a CSV source
// bound to its data band, as an outside check calls the engine.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The result of one call of the tool: its exit code and all it wrote to standard output and
// standard error.
struct TRenderToolRun {
    int Code = -1;
    std::string Out, Err;
};

// Runs the tool in a child process and waits for its end. Output goes to two files in the folder,
// so the parent need not read while the tool writes. The folder must exist. Each run overwrites
// both files, but their content is copied into the result before the function returns.
TRenderToolRun RunRenderTool(const std::vector<std::string>& args, const fs::path& folder)
{
    const fs::path out = folder / "render.out", err = folder / "render.err";
    pid_t pid = fork();
    if (pid == 0) {
        FILE* o = std::fopen(out.c_str(), "wb");
        FILE* e = std::fopen(err.c_str(), "wb");
        // _exit leaves the child without running the exit handlers or flushing the buffers it
        // inherited from the test process. Code 126 stands for output files that could not be
        // opened.
        if (!o || !e)
            _exit(126);
        // Descriptors 1 and 2 stay open across execv, so the tool writes into the files without
        // knowing of them.
        dup2(fileno(o), 1);
        dup2(fileno(e), 2);
        // The tool measures text with Qt's fonts, whose application wants a runtime folder.
        const fs::path runtime = folder / "run";
        fs::create_directories(runtime);
        // A runtime folder has to belong to its user alone, hence the narrow permissions.
        fs::permissions(runtime, fs::perms::owner_all);
        // The last argument decides about a value already set: 1 replaces the inherited runtime
        // folder, 0 below keeps a font configuration given from outside. Both calls run in the
        // child, so the test process keeps its own environment.
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("FONTCONFIG_FILE", (std::string(VELMORA_TEST_DATA_DIR) + "/Painting/report-fonts.conf").c_str(), 0);
        std::string binary = std::string(VELMORA_BIN_DIR) + "/velreport";
        // The array only borrows the characters of "binary" and "args", which both live until
        // execv replaces the process.
        std::vector<char*> argv {binary.data()};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        // execv returns only when it fails, so code 127 means that the tool could not be started.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    auto slurp = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    // The exit status has a meaning only after a normal end. A tool ended by a signal gives 128,
    // which no check here accepts.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128, slurp(out), slurp(err)};
}

} // namespace

TEST(RenderTool, RendersTheDefaultReport)
{
    // The process id keeps test processes that run at the same time out of each other's files.
    const fs::path folder = fs::temp_directory_path() / ("vr-render-tool-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string csv = (folder / "posten.csv").string();
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // tool opens it.
    std::ofstream(csv, std::ios::binary) << "Name;Betrag\nA;1\nB;2\nC;3\n";

    TRenderToolRun run = RunRenderTool({"render", "--default"}, folder);
    EXPECT_EQ(run.Code, 0);
    EXPECT_EQ(run.Out,
        "page 1 210000 x 297000\r\n"
        "  text text_1 15000,19000 120000x10000 \"Neuer Bericht\" Roboto 18.0 bold left\r\n"
        "  line line_1 15000,46000 180000x0\r\n"
        "  text text_2 15000,48000 80000x5000 \"Datenzeile\" Roboto 10.0 left\r\n"
        "  text text_3 135000,275000 60000x5000 \"Seite 1 von 1\" Roboto 10.0 right\r\n");
    EXPECT_EQ(run.Err, "");

    // Rows 240 mm high: one a page, the page count in every footer.
    run = RunRenderTool({"render", "--default", "--csv", "Posten=" + csv, "--set", "band_3.dataSource=posten", "--set",
                            "band_3.height=240000", "--set", "text_2.text=[Posten.Name] [SUM(Posten.Betrag)]", "--set",
                            "band_1.visible=false"},
        folder);
    EXPECT_EQ(run.Code, 0) << run.Err;
    // Hiding band_1 pulls the line and the row up by 22 mm, from 46 to 24 mm and from 48 to 26 mm,
    // while the footer stays. Two rows of 240 mm do not fit into 297 mm, so three rows make three
    // pages, and even the first footer knows the total of 3.
    EXPECT_EQ(run.Out,
        "page 1 210000 x 297000\r\n"
        "  line line_1 15000,24000 180000x0\r\n"
        "  text text_2 15000,26000 80000x5000 \"A [SUM(Posten.Betrag)]\" Roboto 10.0 left\r\n"
        "  text text_3 135000,275000 60000x5000 \"Seite 1 von 3\" Roboto 10.0 right\r\n"
        "page 2 210000 x 297000\r\n"
        "  line line_1 15000,24000 180000x0\r\n"
        "  text text_2 15000,26000 80000x5000 \"B [SUM(Posten.Betrag)]\" Roboto 10.0 left\r\n"
        "  text text_3 135000,275000 60000x5000 \"Seite 2 von 3\" Roboto 10.0 right\r\n"
        "page 3 210000 x 297000\r\n"
        "  line line_1 15000,24000 180000x0\r\n"
        "  text text_2 15000,26000 80000x5000 \"C [SUM(Posten.Betrag)]\" Roboto 10.0 left\r\n"
        "  text text_3 135000,275000 60000x5000 \"Seite 3 von 3\" Roboto 10.0 right\r\n");
    // A sum is not possible in a data row, so its expression stays in the text as written while
    // [Posten.Name] beside it is resolved. The warning comes once, not once for each of the three
    // rows, and the exit code remains 0.
    EXPECT_EQ(run.Err, "band_3: [SUM(Posten.Betrag)]: SUM ist hier nicht möglich (nur im Gruppen- oder Reportfuß).\n");

    run = RunRenderTool({"render", "--default", "--set", "band_3.dataSource=fehlt"}, folder);
    // A missing data source is only a warning, unlike the missing report file further down, which
    // ends with code 1.
    EXPECT_EQ(run.Code, 0);
    EXPECT_EQ(run.Err, "band_3: Datenquelle \"fehlt\" ist nicht verfügbar.\n");
    // A report file renders as the report that wrote it; a missing one is said.
    const TRenderToolRun fresh = RunRenderTool({"render", "--default"}, folder);
    // ASSERT ends the test here when saving fails, since the next run needs the saved file.
    ASSERT_EQ(RunRenderTool({"outline", "--save", (folder / "bericht.vrp").string()}, folder).Code, 0);
    run = RunRenderTool({"render", (folder / "bericht.vrp").string()}, folder);
    EXPECT_EQ(run.Code, 0) << run.Err;
    EXPECT_EQ(run.Out, fresh.Out);
    run = RunRenderTool({"render", (folder / "fehlt.vrp").string()}, folder);
    EXPECT_EQ(run.Code, 1);
    EXPECT_FALSE(run.Err.empty());
    fs::remove_all(folder);
}

TEST(RenderTool, RunsTheReportScriptsEvents)
{
    const fs::path folder = fs::temp_directory_path() / ("vr-render-script-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string csv = (folder / "posten.csv").string();
    std::ofstream(csv, std::ios::binary) << "Name;Betrag\nA;1\nB;2\n";

    // The data row's text is set by its before-print routine, row by row.
    TRenderToolRun run = RunRenderTool({"render", "--default", "--csv", "Posten=" + csv, "--set",
                                           "band_3.dataSource=posten", "--set", "band_1.visible=false", "--set",
                                           "report.script=procedure Zeile(Sender: TObject);\n"
                                           "begin Sender.Text := 'Posten ' + Value('Posten.Name') + '!'; end;\nbegin end.",
                                           "--set", "text_2.onBeforePrint=Zeile"},
        folder);
    EXPECT_EQ(run.Code, 0) << run.Err;
    // The routine's text replaces "Datenzeile" for each row, and Value reads the row being
    // printed. The two rows stand 7 mm apart.
    EXPECT_EQ(run.Out,
        "page 1 210000 x 297000\r\n"
        "  line line_1 15000,24000 180000x0\r\n"
        "  text text_2 15000,26000 80000x5000 \"Posten A!\" Roboto 10.0 left\r\n"
        "  text text_2 15000,33000 80000x5000 \"Posten B!\" Roboto 10.0 left\r\n"
        "  text text_3 135000,275000 60000x5000 \"Seite 1 von 1\" Roboto 10.0 right\r\n");
    EXPECT_EQ(run.Err, "");

    // A failing event ends the render with its report error.
    run = RunRenderTool({"render", "--default", "--set",
                            "report.script=procedure Zeile(Sender: TObject); begin Sender.Text := 1 div 0; end; begin end.",
                            "--set", "text_2.onBeforePrint=Zeile"},
        folder);
    EXPECT_EQ(run.Code, 1);
    // Nothing is printed for a failed render, not even the part laid out before the error.
    EXPECT_EQ(run.Out, "");
    // Only the parts that matter are looked for: the object and its event, the script line, and
    // below it the cause. The text around them may change.
    EXPECT_NE(run.Err.find("text_2 (Vor der Ausgabe): Skript Zeile 1"), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("Division durch null."), std::string::npos) << run.Err;
    fs::remove_all(folder);
}
