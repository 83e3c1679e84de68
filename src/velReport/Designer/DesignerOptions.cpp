/*
 * Turns the designer's options into JSON text and back, formats the grid size for display, and
 * reads and writes the profile's text files. Parsing and file access are separate: the parser
 * takes text without a byte-order mark, which VrReadProfileTextFile has removed. Bad options are
 * dropped silently, one value at a time, whereas file errors are thrown with the file name in
 * front.
 */
#include "velReport/Designer/DesignerOptions.h"

#include "Core/Exceptions.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace velReport {

namespace {

constexpr std::string_view OptionsByteOrderMark = "\xEF\xBB\xBF";

} // namespace

TvrDesignerOptionsRead VrParseDesignerOptions(std::string_view AText)
{
    TvrDesignerOptionsRead read;
    // With exceptions turned off, broken JSON comes back as a discarded value, which the next line
    // treats like text that is no object.
    const nlohmann::json root = nlohmann::json::parse(AText.begin(), AText.end(), nullptr, false);
    if (root.is_discarded() || !root.is_object())
        return read;
    // Leaves the value absent unless the key holds a real JSON boolean; 1 or "true" does not
    // count.
    const auto flag = [&root](const char* AKey, std::optional<bool>& AValue) {
        const auto it = root.find(AKey);
        if (it != root.end() && it->is_boolean())
            AValue = it->get<bool>();
    };
    flag("showGrid", read.ShowGrid);
    flag("snapToGrid", read.SnapToGrid);
    flag("showRulers", read.ShowRulers);
    const auto grid = root.find("gridSize");
    // A number written with a fraction, such as 2500.0, is a float to the JSON library and is not
    // taken.
    if (grid != root.end() && grid->is_number_integer()) {
        // Read as signed: an unsigned value above the range is refused like any other.
        const bool fits = grid->is_number_unsigned() ? grid->get<uint64_t>() <= static_cast<uint64_t>(VrMaxGridSize) : true;
        if (fits) {
            const int64_t value = grid->get<int64_t>();
            if (value >= VrMinGridSize && value <= VrMaxGridSize)
                read.GridSize = value;
        }
    }
    return read;
}

std::string VrDesignerOptionsJson(const TvrDesignerOptionValues& AValues)
{
    // The ordered type keeps the order of insertion; the plain json type would sort the keys by
    // name.
    nlohmann::ordered_json root = nlohmann::ordered_json::object();
    root["format"] = "velReport.DesignerOptions";
    root["version"] = 1;
    root["showGrid"] = AValues.ShowGrid;
    root["snapToGrid"] = AValues.SnapToGrid;
    root["gridSize"] = AValues.GridSize;
    root["showRulers"] = AValues.ShowRulers;
    return root.dump(2);
}

std::string VrGridSizeCaption(TvrLength AGridSize)
{
    // Tenths of a millimetre, the half rounded away from zero.
    const bool negative = AGridSize < 0;
    // Rounding works on the magnitude because integer division cuts towards zero: -2550 gives
    // (2550 + 50) / 100 = 26 and so "-2,6 mm". A value such as -40 rounds to 0 tenths and loses
    // its minus sign.
    const TvrLength magnitude = negative ? -AGridSize : AGridSize;
    const TvrLength tenths = (magnitude + 50) / 100;
    std::string text = (negative && tenths != 0 ? "-" : "") + std::to_string(tenths / 10);
    if (tenths % 10 != 0)
        text += "," + std::to_string(tenths % 10);
    return text + " mm";
}

std::string VrReadProfileTextFile(const std::string& AFileName)
{
    QFile file(QString::fromStdString(AFileName));
    if (!file.open(QIODevice::ReadOnly))
        throw Velmora::Core::Exception(AFileName + ": " + file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    // readAll cannot report a failure itself and may return part of the file, so the error state
    // is checked before the bytes are used.
    if (file.error() != QFileDevice::NoError)
        throw Velmora::Core::Exception(AFileName + ": " + file.errorString().toStdString());
    std::string text(bytes.constData(), static_cast<size_t>(bytes.size()));
    if (text.starts_with(OptionsByteOrderMark))
        text.erase(0, OptionsByteOrderMark.size());
    return text;
}

void VrWriteProfileTextFile(const std::string& AFileName, const std::string& AText)
{
    const QString name = QString::fromStdString(AFileName);
    const QString folder = QFileInfo(name).absolutePath();
    // A folder that cannot be made lets the open below fail with the system's reason.
    QDir().mkpath(folder);
    // QSaveFile writes to a temporary file and puts it in place of the target only in commit. If a
    // throw leaves this function earlier, the old file stays as it was.
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly))
        throw Velmora::Core::Exception(AFileName + ": " + file.errorString().toStdString());
    // The results of both writes need no check here: after a failed write commit returns false,
    // and that is where the error is raised.
    file.write(OptionsByteOrderMark.data(), static_cast<qint64>(OptionsByteOrderMark.size()));
    file.write(AText.data(), static_cast<qint64>(AText.size()));
    if (!file.commit())
        throw Velmora::Core::Exception(AFileName + ": " + file.errorString().toStdString());
}

} // namespace velReport
