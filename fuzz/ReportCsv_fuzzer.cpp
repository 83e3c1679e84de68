// Fuzz target of the report CSV source. Input: a CSV text (any bytes). Contract: no
// sanitizer report; the reader either refuses the text with EvrDataError or gives a
// source whose every row has one value per field and whose texts are valid UTF-8; the
// snapshot of the source holds the same rows.

#include "FuzzSupport.h"

#include "velReport/Data/DataSources.h"
#include "velReport/Data/TextUnits.h"

#include <string>

using namespace velReport;
using VelmoraFuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(VelmoraFuzz::Text(data, size));
    std::shared_ptr<TvrCsvDataSource> source;
    try {
        source = TvrCsvDataSource::FromText("Quelle", text);
    } catch (const EvrDataError&) {
        return 0;
    }
    TvrDataTable table(*source);
    Check(table.RowCount() == source->RowCount());
    const int fields = source->FieldCount();
    Check(fields >= 1);
    for (int f = 0; f < fields; ++f)
        Check(VrIsValidUtf8(source->GetField(f).Name) && !source->GetField(f).Name.empty());
    for (int r = 0; r < table.RowCount(); ++r) {
        Check(static_cast<int>(table.Row(r)->size()) == fields);
        for (int f = 0; f < fields; ++f) {
            const TvrValue& value = table.Value(r, f);
            if (value.Kind == vkString)
                Check(VrIsValidUtf8(value.S));
            (void)value.AsText();
        }
    }
    return 0;
}
