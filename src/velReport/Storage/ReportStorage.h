#pragma once

// The report file: a report with its pages, bands and objects as one JSON document
// ("velReport.Report", version 7) and back. Writing follows a fixed member order; reading is
// forgiving: unknown object types, unknown properties, broken images and fonts, duplicate
// names and values out of range are skipped or repaired with one German line in the
// message list, while a text that is no report, a wrong version, a broken page or band kind
// or a bad identity stops the load with EvrFormatError.
//
// Nothing read from a document reaches a setter through the designer's interactive entry,
// so "file:" values in it are refused without reading any file.

#include "velReport/Document/Report.h"

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velReport {

using TvrMessageList = std::vector<std::string>;

// Where report texts are kept by name (the application's report folder).
class IvrReportStore {
public:
    virtual ~IvrReportStore() = default;
    // True with the text when the store holds the report.
    virtual bool ReadReport(const std::string& AName, std::string& AText) = 0;
    // Stores the text, replacing an older one of that name; raises on a refused name.
    virtual void WriteReport(const std::string& AName, const std::string& AText) = 0;
    virtual std::vector<std::string> ReportNames() = 0;
};

// The inflated size above which an embedded font is taken as broken.
inline constexpr size_t VrMaxEmbeddedFontSize = 32u * 1024u * 1024u;
// The largest report file LoadFromFile reads.
inline constexpr size_t VrMaxReportFileSize = 256u * 1024u * 1024u;

class TvrReportStorage {
public:
    TvrReportStorage() = delete;

    static nlohmann::ordered_json SaveToJSON(const TvrReport& AReport, const std::string& ABaseFolder = "");
    // Indented, two blanks a level, non-ASCII characters as themselves and every control
    // character escaped.
    static std::string SaveToString(const TvrReport& AReport, const std::string& ABaseFolder = "");
    // Creates the folder when missing, writes a temporary file beside the target and renames
    // it over the target, so a failed save leaves the old file as it was.
    static void SaveToFile(const TvrReport& AReport, const std::string& AFileName);
    static void SaveToStore(const TvrReport& AReport, const std::string& AName);

    static std::unique_ptr<TvrReport> LoadFromString(std::string_view AText, TvrMessageList* AMessages = nullptr,
                                                     const std::string& ABaseFolder = "");
    static std::unique_ptr<TvrReport> LoadFromFile(const std::string& AFileName, TvrMessageList* AMessages = nullptr);
    static std::unique_ptr<TvrReport> LoadFromStore(const std::string& AName, TvrMessageList* AMessages = nullptr);

    // Base reports. The chain holds the reports of the current load that are still open: the
    // real paths of files (compared exactly: on Linux a.vrp and A.vrp are two files) and the
    // ASCII-lower-cased names of store reports. At most 16 files are open at once.
    static std::unique_ptr<TvrReport> LoadInternal(std::string_view AText, TvrMessageList* AMessages,
                                                   const std::string& ABaseFolder, std::vector<std::string>& AChain);
    static std::unique_ptr<TvrReport> LoadFileInChain(const std::string& AFileName, TvrMessageList* AMessages,
                                                      std::vector<std::string>& AChain);
    // A new report derived from the file: every element inherited, a new identity.
    static std::unique_ptr<TvrReport> NewFromBase(const std::string& ABaseFile, TvrMessageList* AMessages = nullptr);

    // The clipboard: the object entries as one line of pure ASCII ("velReport.objects/1").
    static std::string ObjectsToClipboard(const std::vector<const TvrObject*>& AObjects);
    static bool IsClipboardObjects(std::string_view AText);
    // The pasted objects, with new names, in clipboard order; EvrError for a text that holds
    // no velReport objects.
    static std::vector<TvrObject*> ObjectsFromClipboard(TvrBand* ABand, std::string_view AText,
                                                        TvrMessageList* AMessages = nullptr);

    static void ReadPage(TvrReport& AReport, const nlohmann::ordered_json& AEntry, TvrMessageList* AMessages);
    static void ReadBand(TvrPage& APage, const nlohmann::ordered_json& AEntry, TvrMessageList* AMessages);
    // Nullptr when the entry's type is unknown (with a message).
    static TvrObject* ReadObject(TvrBand& ABand, const nlohmann::ordered_json& AEntry, TvrMessageList* AMessages);
    static nlohmann::ordered_json ObjectToJSON(const TvrObject& AObject);

    // The current store (none at start), set and cleared by the host.
    static void SetStore(std::shared_ptr<IvrReportStore> AStore);
    static std::shared_ptr<IvrReportStore> Store();
};

// The JSON texts of the report file: indented as SaveToString writes it, or on one line
// with everything outside ASCII escaped (the clipboard's form and "ext" values).
std::string VrJsonToIndentedText(const nlohmann::ordered_json& AValue);
std::string VrJsonToCompactAscii(const nlohmann::ordered_json& AValue);

// One zlib stream at level 9 and back; the inflate gives false for a broken stream or one
// that inflates beyond AMaxSize (AError says which).
std::string VrZlibCompress(std::string_view AData);
bool VrZlibInflate(std::string_view AData, size_t AMaxSize, std::string& AOut, std::string& AError);

}
