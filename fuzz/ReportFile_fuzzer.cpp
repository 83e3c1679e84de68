// Fuzz target of the report file reader and the clipboard paste. Contract: no sanitizer
// report, only our Exception types escape; a report it reads is written again, reads back
// and writes the same text. Base reports are looked up in an empty store, so no input makes
// the reader open a file.

#include "FuzzSupport.h"

#include "Core/Exceptions.h"
#include "velReport/Storage/ReportStorage.h"

#include <map>

using VelmoraFuzz::Check;
using namespace velReport;

namespace {

class EmptyStore : public IvrReportStore {
public:
    bool ReadReport(const std::string&, std::string& AText) override
    {
        AText.clear();
        return false;
    }
    void WriteReport(const std::string&, const std::string&) override {}
    std::vector<std::string> ReportNames() override { return {}; }
};

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool storeSet = [] {
        TvrReportStorage::SetStore(std::make_shared<EmptyStore>());
        return true;
    }();
    (void)storeSet;
    const std::string_view input = VelmoraFuzz::Text(data, size);
    try {
        std::unique_ptr<TvrReport> pasteTarget = TvrReport::CreateDefault();
        TvrReportStorage::ObjectsFromClipboard(pasteTarget->GetPage(0)->GetBand(2), input);
    } catch (const Velmora::Core::Exception&) {
    }
    std::unique_ptr<TvrReport> report;
    TvrMessageList messages;
    try {
        report = TvrReportStorage::LoadFromString(input, &messages);
    } catch (const Velmora::Core::Exception&) {
        return 0;
    }
    const std::string written = TvrReportStorage::SaveToString(*report);
    std::unique_ptr<TvrReport> again = TvrReportStorage::LoadFromString(written, &messages);
    Check(TvrReportStorage::SaveToString(*again) == written);
    return 0;
}
