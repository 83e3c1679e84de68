// The form road from the command line: velpdf lists, fills and flattens a form that
// LibreOffice (or pikepdf) made, and pikepdf and poppler read the results back.

#include <sstream>

#include <gtest/gtest.h>

#include "DrawTestSupport.h"

namespace velPdf::Test {
namespace {

using nlohmann::json;

json FormToolRead(const std::string& APath)
{
    const TCommandResult r = RunDrawPeer("form_peer.py", {"read", APath});
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    return r.ExitCode == 0 ? json::parse(r.Output) : json();
}

TCommandResult FormToolRun(const std::vector<std::string>& AArguments)
{
    std::string command = Quote(VelPdf());
    for (const auto& a : AArguments)
        command += " " + Quote(a);
    return RunCommand(command + " 2>&1");
}

const json* FormToolField(const json& ARead, const std::string& AName)
{
    for (const auto& f : ARead["fields"])
        if (f["name"] == AName)
            return &f;
    return nullptr;
}

// Lists, fills and flattens AForm; AColour is the value given to the combo box, which
// shows "Green".
void FormToolRoad(const TTempDir& dir, const std::string& form, const std::string& AColour)
{
    const json original = FormToolRead(form);
    ASSERT_EQ(original["fields"].size(), 8u);

    // fields: names, types, values, options and widget pages as pikepdf reads them.
    const TCommandResult listed = FormToolRun({"fields", form});
    ASSERT_EQ(listed.ExitCode, 0) << listed.Output;
    std::istringstream lines(listed.Output);
    size_t i = 0;
    for (std::string line; std::getline(lines, line); ++i) {
        ASSERT_LT(i, original["fields"].size()) << line;
        const json& f = original["fields"][i];
        std::string pages, options;
        for (const auto& w : f["widgets"])
            pages += (pages.empty() ? "" : ",") + std::to_string(w["page"].get<int>() + 1);
        for (const auto& o : f["options"])
            options += (options.empty() ? "" : "|") + o.get<std::string>();
        const int ff = f["ff"];
        const std::string ft = f["ft"];
        const std::string type = ft == "Tx" ? "text" : ft == "Ch" ? ((ff & 131072) ? "combo" : "list") : ((ff & 32768) ? "radio" : "checkbox");
        EXPECT_EQ(line, f["name"].get<std::string>() + "\t" + type + "\t" + (f["v"].is_null() ? "" : f["v"].get<std::string>()) + "\t" +
                            options + "\t" + pages);
    }
    EXPECT_EQ(i, original["fields"].size());

    const std::string filled = dir.File("filled.pdf");
    const TCommandResult fill = FormToolRun({"fill", form, filled, "name=Ada Lovelace", "notes=First line of the notes, long enough to wrap in the box",
                                             "code=ABCDEFG", "secret=hunter2", "agree=Yes", "size=large", "colour=" + AColour, "fruit=Pear"});
    ASSERT_EQ(fill.ExitCode, 0) << fill.Output;
    EXPECT_EQ(RunCommand("qpdf --check " + Quote(filled)).ExitCode, 0);
    const json after = FormToolRead(filled);
    struct Want {
        const char* Name;
        json Value;
    };
    const Want wants[] = {{"name", "Ada Lovelace"}, {"notes", "First line of the notes, long enough to wrap in the box"},
                          {"code", "ABCDE"},        {"secret", (*FormToolField(original, "secret"))["v"]},
                          {"agree", "Yes"},         {"size", "large"},
                          {"colour", AColour},      {"fruit", "Pear"}};
    // The password keeps the value the file held (none, or LibreOffice's empty one).
    for (const auto& w : wants) {
        SCOPED_TRACE(w.Name);
        const json* f = FormToolField(after, w.Name);
        ASSERT_TRUE(f);
        EXPECT_EQ((*f)["v"], w.Value);
        for (const auto& widget : (*f)["widgets"])
            EXPECT_FALSE(widget["ap"].is_null());
    }
    const json& agree = *FormToolField(after, "agree");
    EXPECT_EQ(agree["widgets"][0]["as"], "Yes");
    const json& size = *FormToolField(after, "size");
    EXPECT_EQ(size["widgets"][0]["as"], "Off");
    EXPECT_EQ(size["widgets"][1]["as"], "large");
    EXPECT_EQ((*FormToolField(after, "name"))["widgets"][0]["ap"], "stream");
    // A field name that does not exist: the German error and no file.
    const TCommandResult missing = FormToolRun({"fill", form, dir.File("none.pdf"), "nobody=x"});
    EXPECT_EQ(missing.ExitCode, 1);
    EXPECT_NE(missing.Output.find("Formularfeld \"nobody\" gibt es nicht."), std::string::npos) << missing.Output;

    const std::string flat = dir.File("flat.pdf");
    const TCommandResult flatten = FormToolRun({"flatten", filled, flat});
    ASSERT_EQ(flatten.ExitCode, 0) << flatten.Output;
    EXPECT_EQ(RunCommand("qpdf --check " + Quote(flat)).ExitCode, 0);
    const json flatRead = FormToolRead(flat);
    EXPECT_FALSE(flatRead["acroform"].get<bool>());
    EXPECT_EQ(flatRead["annots"], 0);
    const TCommandResult text = RunCommand("pdftotext -layout " + Quote(flat) + " -");
    for (const char* s : {"Ada Lovelace", "First line of the notes", "Green", "Pear", "*******"})
        EXPECT_NE(text.Output.find(s), std::string::npos) << s << "\n" << text.Output;
    EXPECT_EQ(text.Output.find("hunter2"), std::string::npos);
    // A widget of the name field on a second page is drawn there.
    const json& nameWidgets = (*FormToolField(original, "name"))["widgets"];
    if (nameWidgets.size() > 1 && nameWidgets[1]["page"] == 1) {
        const TCommandResult second = RunCommand("pdftotext -f 2 -l 2 " + Quote(flat) + " -");
        EXPECT_NE(second.Output.find("Ada Lovelace"), std::string::npos) << second.Output;
    }
    const TCommandResult render = RunCommand("pdftoppm -png -r 60 -f 1 -l 1 -singlefile " + Quote(filled) + " " + Quote(dir.File("filled")) +
                                             " && pdftoppm -png -r 60 -f 1 -l 1 -singlefile " + Quote(flat) + " " + Quote(dir.File("flat")));
    EXPECT_EQ(render.ExitCode, 0) << render.Output;
    if (const char* keep = std::getenv("VELPDF_KEEP_PICTURES"))
        RunCommand("cp " + Quote(dir.File("filled.png")) + " " + Quote(keep + std::string("/filled-") + AColour + ".png") + " && cp " +
                   Quote(dir.File("flat.png")) + " " + Quote(keep + std::string("/flat-") + AColour + ".png"));
}

TEST(FormToolTest, LibreOfficeFormFillsAndFlattensThroughVelpdf)
{
    TTempDir dir;
    ASSERT_EQ(RunDrawPeer("lo_form.py", {dir.File("form.fodt")}).ExitCode, 0);
    // A profile of its own, so the conversion neither needs nor touches the user's.
    const TCommandResult convert = RunCommand("cd " + Quote(dir.Path()) + " && soffice --headless -env:UserInstallation=file://" + dir.File("profile") +
                                              " --convert-to pdf --outdir " + Quote(dir.Path()) + " form.fodt");
    ASSERT_EQ(convert.ExitCode, 0) << convert.Output;
    // LibreOffice writes the choices as plain texts: the value is the text shown.
    FormToolRoad(dir, dir.File("form.pdf"), "Green");
}

TEST(FormToolTest, PikepdfFormFillsAndFlattensThroughVelpdf)
{
    TTempDir dir;
    ASSERT_EQ(RunDrawPeer("form_peer.py", {"make", dir.File("form.pdf")}).ExitCode, 0);
    // Export value g, display text Green.
    FormToolRoad(dir, dir.File("form.pdf"), "g");
}

}
}
