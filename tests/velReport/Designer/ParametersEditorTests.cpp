// The parameter dialogs' logic without a window: new and delete with the selection, fields
// stored trimmed, the checks before accepting, and what the prompt shows of a parameter.

#include "velReport/Designer/ParametersEditor.h"

#include <gtest/gtest.h>

using namespace velReport;

namespace {

// Gives the names in list order, so that one comparison checks count, order and names.
std::vector<std::string> ParameterNamesOf(const TvrParametersEditor& AEditor)
{
    std::vector<std::string> names;
    for (const TvrReportParameter& param : AEditor.Params())
        names.push_back(param.Name);
    return names;
}

} // namespace

TEST(ParametersEditorLogic, NewNumbersByCountAndDeletingKeepsASelection)
{
    TvrParametersEditor editor("");
    EXPECT_FALSE(editor.HasSelection());
    // Without parameters the result is an empty text, not an empty JSON list.
    EXPECT_EQ(editor.ResultJson(), "");
    editor.AddParameter();
    editor.AddParameter();
    // A new name takes the count after adding, so the second entry is Parameter2. The name also
    // serves as the caption.
    EXPECT_EQ(ParameterNamesOf(editor), std::vector<std::string>({"Parameter1", "Parameter2"}));
    EXPECT_EQ(editor.Selected(), 1);
    EXPECT_EQ(editor.Params()[1].Caption, "Parameter2");
    EXPECT_EQ(editor.Params()[1].ParamType, ptText);
    editor.AddParameter("Ort");

    editor.DeleteSelected();  // the last of three
    // Index 2 was deleted and no longer exists, so the selection moves to the new last entry.
    EXPECT_EQ(editor.Selected(), 1);
    EXPECT_EQ(editor.Fields().Name, "Parameter2");
    editor.Select(0);
    editor.DeleteSelected();
    // Here the index stays 0 and the next entry moves up into it, so Parameter2 is now selected.
    EXPECT_EQ(editor.Selected(), 0);
    EXPECT_EQ(editor.Fields().Name, "Parameter2");
    editor.DeleteSelected();
    EXPECT_FALSE(editor.HasSelection());
    // Without a selection Fields gives blank values, which a form can show as they are.
    EXPECT_EQ(editor.Fields().Name, "");
    EXPECT_EQ(editor.Fields().TypeIndex, 0);
    editor.DeleteSelected();  // nothing left: nothing happens
    EXPECT_TRUE(editor.Params().empty());
}

TEST(ParametersEditorLogic, StoredFieldsAreTrimmedAndRoundTrip)
{
    TvrParametersEditor editor("");
    editor.AddParameter();
    TvrParameterFields fields;
    fields.Name = "  Region ";
    // Only the name and the options are trimmed; a caption keeps its spaces.
    fields.Caption = " Region wählen ";
    fields.TypeIndex = static_cast<int>(ptInteger);
    fields.Required = true;
    fields.Default = "2";
    // One option per line. Lines that are empty or hold only spaces are dropped, which leaves 1, 2
    // and 3.
    fields.Options = "  1 \r\n\r\n 2\r\n   \r\n3";
    editor.StoreFields(fields);
    const TvrReportParameter& param = editor.Params()[0];
    EXPECT_EQ(param.Name, "Region");
    EXPECT_EQ(param.Caption, " Region wählen ");
    EXPECT_EQ(param.ParamType, ptInteger);
    EXPECT_EQ(param.Options, std::vector<std::string>({"1", "2", "3"}));
    EXPECT_EQ(editor.Fields().Options, "1\r\n2\r\n3");
    // No choice in the type box keeps the type.
    fields.TypeIndex = -1;
    editor.StoreFields(fields);
    EXPECT_EQ(editor.Params()[0].ParamType, ptInteger);

    std::string error;
    EXPECT_TRUE(editor.Validate(error)) << error;
    // The result text must be readable by a new editor, which then selects the first entry.
    TvrParametersEditor again(editor.ResultJson());
    ASSERT_EQ(again.Params().size(), 1u);
    EXPECT_EQ(again.Params()[0].Options, param.Options);
    EXPECT_TRUE(again.Params()[0].Required);
    EXPECT_EQ(again.Selected(), 0);
}

TEST(ParametersEditorLogic, TheChecksBeforeAccepting)
{
    struct TParameterCase {
        const char* Name;
        int Type;
        const char* Default;
        const char* Message;  // empty: accepted
    };
    const std::vector<TParameterCase> cases {
        {"Mein Ort", ptText, "", "Parameter: \"Mein Ort\" ist kein gültiger Name (Buchstaben, Ziffern, _)."},
        {"Anzahl", ptInteger, "zwei", "\"zwei\" ist keine Ganzzahl."},
        {"Anzahl", ptInteger, "", ""},
        {"Anzahl", ptInteger, "12", ""},
    };
    for (const TParameterCase& item : cases) {
        TvrParametersEditor editor("");
        editor.AddParameter();
        TvrParameterFields fields;
        fields.Name = item.Name;
        fields.TypeIndex = item.Type;
        fields.Default = item.Default;
        editor.StoreFields(fields);
        std::string error;
        EXPECT_EQ(editor.Validate(error), std::string(item.Message).empty()) << item.Name << " " << item.Default;
        // An empty Message is found in any text, so for accepted rows the result of Validate above
        // is the real check.
        EXPECT_NE(error.find(item.Message), std::string::npos) << error;
    }
    TvrParametersEditor editor("");
    editor.AddParameter("Ort");
    // Names that differ only in case count as the same parameter.
    editor.AddParameter("ort");
    std::string error;
    EXPECT_FALSE(editor.Validate(error));
    EXPECT_NE(error.find("ist doppelt"), std::string::npos) << error;
}

TEST(ParametersEditorLogic, WhatThePromptShows)
{
    TvrReportParameter param;
    param.Name = "Ort";
    EXPECT_EQ(VrParameterPromptLabel(param), "Ort:");
    param.Caption = "Stadt";
    param.Required = true;
    // The caption replaces the name when there is one, and a star marks a required parameter.
    EXPECT_EQ(VrParameterPromptLabel(param), "Stadt *:");
    EXPECT_EQ(VrParameterEditorKind(param), pekEdit);
    param.Options = {"Nord", "Süd"};
    EXPECT_EQ(VrParameterEditorKind(param), pekChoice);
    param.ParamType = ptBoolean;
    // A truth value gets a check box even if options are declared; the type is looked at before
    // them.
    EXPECT_EQ(VrParameterEditorKind(param), pekCheck);

    // Year first and month/day/year are turned into day.month.year. Text that is no real date is
    // shown unchanged: 2023 has no 29 February, and 13/01/2024 would need a month 13.
    const std::vector<std::pair<std::string, std::string>> dates {
        {"2024-03-01", "01.03.2024"}, {"03/01/2024", "01.03.2024"}, {"2024-02-29", "29.02.2024"}, {"2023-02-29", "2023-02-29"},
        {"2024-13-01", "2024-13-01"}, {"13/01/2024", "13/01/2024"}, {"morgen", "morgen"}, {"01.03.2024", "01.03.2024"}};
    for (const auto& [text, shown] : dates)
        EXPECT_EQ(VrParameterDateDisplay(text), shown) << text;

    TvrReportParameter number;
    number.ParamType = ptNumber;
    EXPECT_EQ(VrParameterEditText(number, "1234.5"), "1234,5");
    TvrReportParameter date;
    date.ParamType = ptDate;
    EXPECT_EQ(VrParameterEditText(date, "2024-03-01"), "01.03.2024");
    EXPECT_EQ(VrParameterEditText(date, ""), "");
    TvrReportParameter text;
    // A text parameter is not treated as a number, so "1.5" keeps its point.
    EXPECT_EQ(VrParameterEditText(text, "1.5"), "1.5");
}

TEST(ParametersEditorLogic, ATextTheModelRefusesFailsTheEditor)
{
    // The broken text is refused in the constructor, so no editor with a partly read list comes
    // into being.
    EXPECT_THROW(TvrParametersEditor("[{"), EvrError);
}
