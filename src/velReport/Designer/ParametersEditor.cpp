/*
 * Holds a list of report parameters between two JSON texts: the constructor reads one and
 * ResultJson writes the other. FSelected is an index into FParams or -1, and the methods that
 * touch the selected parameter do nothing without a selection. Edited fields reach the list only
 * through StoreFields, so it has to run before the selection moves and before Validate or
 * ResultJson. The free functions at the end keep no state; they turn a parameter into the label,
 * the kind of control and the text for a prompt.
 */
#include "velReport/Designer/ParametersEditor.h"

#include "Core/Utf8.h"

#include <charconv>
#include <cstdio>

namespace velReport {

namespace {

// Digits only, else 0.
int ParameterDatePart(std::string_view AText)
{
    // The whole text must be consumed, so "12a" gives 0. A leading minus is accepted by
    // from_chars, but ParameterDateValid refuses zero and negative parts.
    int value = 0;
    const auto result = std::from_chars(AText.data(), AText.data() + AText.size(), value);
    return result.ec == std::errc() && result.ptr == AText.data() + AText.size() ? value : 0;
}

bool ParameterDateValid(int AYear, int AMonth, int ADay)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it indexes the table below.
    if (AYear < 1 || AYear > 9999 || AMonth < 1 || AMonth > 12 || ADay < 1)
        return false;
    // 2000 and 2024 are leap years, 1900 is not.
    const bool leap = (AYear % 4 == 0 && AYear % 100 != 0) || AYear % 400 == 0;
    return ADay <= days[AMonth - 1] + (AMonth == 2 && leap ? 1 : 0);
}

std::string ParameterDateText(int AYear, int AMonth, int ADay)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", ADay, AMonth, AYear);
    return text;
}

} // namespace

TvrParametersEditor::TvrParametersEditor(const std::string& AValue)
{
    // A blank value means no parameters and is not parsed. An error raised while parsing other
    // text leaves the constructor.
    if (!Velmora::Core::Trim(AValue).empty())
        FParams = VrParametersFromJson(AValue);
    FSelected = FParams.empty() ? -1 : 0;
}

void TvrParametersEditor::Select(int AIndex) { FSelected = AIndex >= 0 && AIndex < static_cast<int>(FParams.size()) ? AIndex : -1; }

TvrParameterFields TvrParametersEditor::Fields() const
{
    TvrParameterFields fields;
    if (!HasSelection())
        return fields;
    const TvrReportParameter& param = FParams[static_cast<size_t>(FSelected)];
    fields.Name = param.Name;
    fields.Caption = param.Caption;
    // The index is the enum's own number, so a list of types on the form must keep the enum's
    // order.
    fields.TypeIndex = static_cast<int>(param.ParamType);
    fields.Required = param.Required;
    fields.Default = param.DefaultValue;
    for (const std::string& option : param.Options)
        fields.Options += (fields.Options.empty() ? "" : "\r\n") + option;
    return fields;
}

void TvrParametersEditor::StoreFields(const TvrParameterFields& AFields)
{
    if (!HasSelection())
        return;
    TvrReportParameter& param = FParams[static_cast<size_t>(FSelected)];
    param.Name = std::string(Velmora::Core::Trim(AFields.Name));
    param.Caption = AFields.Caption;
    // An index outside the enum, such as -1, keeps the type the parameter had.
    if (AFields.TypeIndex >= static_cast<int>(ptText) && AFields.TypeIndex <= static_cast<int>(ptBoolean))
        param.ParamType = static_cast<TvrParameterType>(AFields.TypeIndex);
    param.DefaultValue = AFields.Default;
    param.Options.clear();
    size_t start = 0;
    // With <= the last line is read even without a line feed after it. "A\n\nB" has size 4: start
    // runs 0, 2, 3 and ends at 5, storing "A" and "B" and skipping the blank line.
    while (start <= AFields.Options.size()) {
        size_t end = AFields.Options.find('\n', start);
        if (end == std::string::npos)
            end = AFields.Options.size();
        const std::string line(Velmora::Core::Trim(std::string_view(AFields.Options).substr(start, end - start)));
        if (!line.empty())
            param.Options.push_back(line);
        start = end + 1;
    }
    param.Required = AFields.Required;
}

void TvrParametersEditor::AddParameter(const std::string& AName)
{
    TvrReportParameter param;
    // With two parameters in the list, an empty name becomes "Parameter3".
    param.Name = AName.empty() ? "Parameter" + std::to_string(FParams.size() + 1) : AName;
    param.Caption = param.Name;
    FParams.push_back(param);
    FSelected = static_cast<int>(FParams.size()) - 1;
}

void TvrParametersEditor::DeleteSelected()
{
    if (!HasSelection())
        return;
    FParams.erase(FParams.begin() + FSelected);
    // The index stays, so the following parameter becomes selected. After deleting the last one it
    // moves back by one, and to -1 when the list is empty.
    if (FSelected >= static_cast<int>(FParams.size()))
        FSelected = static_cast<int>(FParams.size()) - 1;
}

bool TvrParametersEditor::Validate(std::string& AError) const
{
    try {
        // Writing the list to JSON and reading it back applies the parser's own checks to the
        // edited values. The defaults are then normalized only to see whether that raises an
        // error; the results are dropped. AError is set only on failure.
        const std::vector<TvrReportParameter> checked = VrParametersFromJson(VrParametersToJson(FParams));
        for (const TvrReportParameter& param : checked)
            if (!param.DefaultValue.empty())
                VrNormalizeParameterValue(param, param.DefaultValue);
    } catch (const EvrError& AErrorRaised) {
        AError = AErrorRaised.what();
        return false;
    }
    return true;
}

// An empty list gives an empty text, which the constructor reads back as no parameters.
std::string TvrParametersEditor::ResultJson() const { return FParams.empty() ? std::string() : VrParametersToJson(FParams); }

std::string VrParameterPromptLabel(const TvrReportParameter& AParam)
{
    return (AParam.Caption.empty() ? AParam.Name : AParam.Caption) + (AParam.Required ? " *" : "") + ":";
}

// Turns month/day/year or a year-first date into day.month.year: "3/7/2024" gives "07.03.2024".
// Text that yields no valid date comes back unchanged.
std::string VrParameterDateDisplay(const std::string& AText)
{
    const size_t first = AText.find('/');
    const size_t second = first == std::string::npos ? std::string::npos : AText.find('/', first + 1);
    if (second != std::string::npos && AText.find('/', second + 1) == std::string::npos) {
        const std::string_view text(AText);
        const int month = ParameterDatePart(text.substr(0, first));
        const int day = ParameterDatePart(text.substr(first + 1, second - first - 1));
        const int year = ParameterDatePart(text.substr(second + 1));
        if (ParameterDateValid(year, month, day))
            return ParameterDateText(year, month, day);
    }
    // Reads fixed positions and ignores the separators and whatever follows the tenth character,
    // so "2024-03-07T10:00" gives "07.03.2024". Text already in the form "07.03.2024" fails here,
    // as "07.0" is no year, and is returned as it is.
    if (AText.size() >= 10) {
        const std::string_view text(AText);
        const int year = ParameterDatePart(text.substr(0, 4));
        const int month = ParameterDatePart(text.substr(5, 2));
        const int day = ParameterDatePart(text.substr(8, 2));
        if (ParameterDateValid(year, month, day))
            return ParameterDateText(year, month, day);
    }
    return AText;
}

TvrParameterEditorKind VrParameterEditorKind(const TvrReportParameter& AParam)
{
    // Tested first, so a boolean gets a check box even if it has options.
    if (AParam.ParamType == ptBoolean)
        return pekCheck;
    return AParam.Options.empty() ? pekEdit : pekChoice;
}

std::string VrParameterEditText(const TvrReportParameter& AParam, const std::string& ACurrent)
{
    if (AParam.ParamType == ptDate && !ACurrent.empty())
        return VrParameterDateDisplay(ACurrent);
    std::string text = ACurrent;
    if (AParam.ParamType == ptNumber) {
        // Shows a decimal comma: "12.5" becomes "12,5". Only the first point is replaced.
        const size_t point = text.find('.');
        if (point != std::string::npos)
            text[point] = ',';
    }
    return text;
}

} // namespace velReport
