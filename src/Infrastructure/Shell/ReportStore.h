#pragma once

// The user's report definitions (print templates of mail, calendar, contact, task and
// note items), one file per report in a folder: "<name>.vrp", UTF-8 without byte-order
// mark, holding the report suite's JSON text, which the store neither reads nor
// changes. A store name is the kind's key, "--" and a slug ("mail--standard",
// "mail--eigener-bericht-2"). The store keeps no cache: every call works on the folder
// as it is. Main thread only.
//
// Its read, write and list operations are those of the report suite's report store
// interface; the report manager dialog opens one on the folder "Reports" beside the
// profile database.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Velmora::Infrastructure {

class TBrimvaleReportStore {
public:
    // The report kinds in their fixed order: "mail", "calendar", "contact", "task", "note".
    static const std::vector<std::string>& KindKeys();

    // Keeps the folder without a trailing separator and creates it with its parents
    // (mode 0700 for what it makes).
    explicit TBrimvaleReportStore(std::string_view AFolder);

    const std::string& Directory() const { return FDirectory; }

    // True with the file's text (a leading byte-order mark skipped) when the report's
    // file exists; false with an empty text otherwise. Read through the safe file steps
    // (Core/SafeFiles.h): a link, FIFO or folder in its place, or a file above 16 MiB, is
    // not read but got out of the way (removed or set aside) and the report is missing.
    // The names list only regular files.
    bool ReadReport(std::string_view AName, std::string& AJson) const;
    // Writes the text, replacing the earlier file (through a temporary file and a
    // rename, so a failed write leaves the old report).
    void WriteReport(std::string_view AName, std::string_view AJson) const;
    // The names of every "*.vrp" file directly in the folder, sorted ignoring ASCII case.
    std::vector<std::string> ReportNames() const;
    void DeleteReport(std::string_view AName) const;
    // "Bericht "%s" wurde nicht gefunden." when the old file is missing, "Bericht "%s"
    // ist bereits vorhanden." when the new one exists; nothing when both paths differ
    // only in letter case.
    void RenameReport(std::string_view AOldName, std::string_view ANewName) const;
    // "<kind>--<slug of the caption>", with "-2", "-3", ... until no file has the name.
    std::string UniqueName(std::string_view AKindKey, std::string_view ACaption) const;
    // Writes the standard report of each kind whose "<kind>--standard" cannot be read,
    // as AStandardReport builds it (the report suite's standard report as JSON text).
    // Existing files, even empty or damaged ones, are left alone.
    void EnsureDefaultReports(const std::function<std::string(const std::string& AKindKey)>& AStandardReport) const;

    // The file of a store name; EArgumentException "Ungültiger Berichtsname "%s"." for a
    // blank name, one with a folder part, or one with a character file names cannot hold.
    std::string ReportFile(std::string_view AName) const;

private:
    std::string FDirectory;
};

// The slug of a caption: letters and decimal digits (by Unicode category) in lower
// case, every run of other characters one hyphen, no hyphen at either end; "bericht"
// when nothing is left.
std::string ReportSlug(std::string_view ACaption);

}
