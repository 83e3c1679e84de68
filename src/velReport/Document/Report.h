#pragma once

// The report document: bands (horizontal strips of a page holding objects), pages (paper,
// margins, watermark and bands in kind order) and the report that owns its pages, names
// every page, band and object uniquely, holds the data bindings, parameters, embedded
// fonts and print settings, and tells one listener of every change.
//
// Like the elements, a report takes no locks: it and everything it holds are used by one
// thread at a time. Rendering with a script works on a render copy.

#include "velReport/Data/DataSources.h"
#include "velReport/Document/NameIndex.h"
#include "velReport/Objects/Model.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velReport {

class TvrPage;
class TvrReport;

// ---- Bands -----------------------------------------------------------------------------

class TvrBand : public TvrElement {
public:
    TvrBand() = default;
    ~TvrBand() override;

    std::string TypeKey() const override { return "band"; }
    std::string TypeCaption() const override { return "Band"; }
    void GetProperties(TvrPropertyList& AList) const override;
    bool SetProperty(const std::string& AKey, const std::string& AValue) override;
    std::string DisplayText() const override;
    std::vector<std::string> StoredExtKeys() const override;

    // What the kind allows.
    bool CanStartNewPage() const;
    bool HasDataSource() const;  // data source, filter, sort and columns
    bool HasParentBand() const;

    TvrPage* Page() const { return FPage; }
    TvrBandKind Kind() const { return FKind; }
    // Resets what the new kind does not allow and moves the band to its kind's place on
    // the page; the same kind again changes nothing.
    void SetKind(TvrBandKind AKind);
    TvrLength Height() const { return FHeight; }
    void SetHeight(TvrLength AValue);  // at least 2 mm

    // Written directly, without checks or notification.
    bool Visible = true;
    bool StartNewPage = false;
    std::string DataSource;
    std::string Condition;
    std::string Filter;
    bool AllowSplit = false;
    std::string ParentBand;
    bool KeepTogether = false;
    bool KeepWithData = true;
    std::string OnBeforePrint;
    std::string OnAfterPrint;
    std::string Sort;
    int32_t Columns = 1;
    TvrLength ColumnWidth = 0;
    TvrLength ColumnGap = 0;

    int Count() const { return static_cast<int>(FObjects.size()); }
    // Velmora::Core::EArgumentOutOfRangeException outside 0 .. Count - 1.
    TvrObject* GetObject(int AIndex) const;
    // Lets the report name the new object (empty: a generated name), places it at the
    // band's top-left corner, 40 mm × 6 mm, and appends it. Refused names raise and free it.
    TvrObject* AddObject(std::unique_ptr<TvrObject> AObject, const std::string& AName = "");
    template <typename T> T* AddObject(const std::string& AName = "")
    {
        return static_cast<T*>(AddObject(std::make_unique<T>(), AName));
    }
    void RemoveObject(TvrObject* AObject);
    int IndexOf(const TvrObject* AObject) const;
    bool MoveObject(TvrObject* AObject, int ADelta);
    // A copy with a generated name, every settable row copied and the bounds moved by
    // AOffset right and down.
    TvrObject* DuplicateObject(TvrObject* AObject, TvrLength AOffset);

private:
    friend class TvrPage;
    TvrReport* OwnerReport() const;

    TvrPage* FPage = nullptr;
    TvrBandKind FKind = bkReportTitle;
    TvrLength FHeight = 0;
    std::vector<std::unique_ptr<TvrObject>> FObjects;
};

// ---- Pages -----------------------------------------------------------------------------

class TvrPage : public TvrElement {
public:
    TvrPage() = default;
    ~TvrPage() override;

    std::string TypeKey() const override { return "page"; }
    std::string TypeCaption() const override { return "Seite"; }
    void GetProperties(TvrPropertyList& AList) const override;
    // "watermarkImage" takes Base64 only: a "file:" value is refused unread, since report
    // files, pastes, base reports and scripts reach this setter.
    bool SetProperty(const std::string& AKey, const std::string& AValue) override;
    // "watermarkImage" with "file:" and a path reads that regular file (at most
    // VrMaxImageFileSize bytes); anything else as SetProperty.
    bool SetPropertyInteractive(const std::string& AKey, const std::string& AValue) override;
    std::string DisplayText() const override;
    std::vector<std::string> StoredExtKeys() const override;

    TvrLength Width() const { return FWidth; }
    TvrLength Height() const { return FHeight; }
    const std::string& Paper() const { return FPaper; }
    TvrOrientation Orientation() const { return FOrientation; }

    // Size, paper and orientation are kept consistent: a size finds its paper, a paper
    // sets its size, a turn swaps width and height.
    void SetSize(TvrLength AWidth, TvrLength AHeight);
    void SetWidth(TvrLength AWidth) { SetSize(AWidth, FHeight); }
    void SetHeight(TvrLength AHeight) { SetSize(FWidth, AHeight); }
    void SetPaperSize(const std::string& APaper, TvrOrientation AOrientation);
    void SetPaper(const std::string& APaper) { SetPaperSize(APaper, FOrientation); }
    void SetOrientation(TvrOrientation AOrientation);
    // Checks the four margins against the current size, then stores them.
    void SetMargins(TvrLength ALeft, TvrLength ATop, TvrLength ARight, TvrLength ABottom);
    void CheckMargins(TvrLength ALeft, TvrLength ATop, TvrLength ARight, TvrLength ABottom) const;

    bool HasWatermark() const;
    TvrLength ContentWidth() const { return FWidth - MarginLeft - MarginRight; }
    TvrLength ContentHeight() const { return FHeight - MarginTop - MarginBottom; }
    // Stores image bytes of a known format (empty removes the image).
    void SetWatermarkImage(std::string_view AData);

    // Written directly, without checks or notification.
    TvrLength MarginLeft = 15000;
    TvrLength MarginTop = 15000;
    TvrLength MarginRight = 15000;
    TvrLength MarginBottom = 15000;
    std::string WatermarkText;
    double WatermarkFontSize = 72;
    TvrColor WatermarkColor = 0x30C00000u;
    double WatermarkAngle = 45;
    bool WatermarkFront = false;
    std::string WatermarkImage;
    double WatermarkOpacity = 25;
    bool Subreport = false;

    int Count() const { return static_cast<int>(FBands.size()); }
    // Velmora::Core::EArgumentOutOfRangeException outside 0 .. Count - 1.
    TvrBand* GetBand(int AIndex) const;
    // A band of the kind, named by the report (empty: generated), at least 2 mm high,
    // placed behind the last band whose kind is not later.
    TvrBand* AddBand(TvrBandKind AKind, TvrLength AHeight, const std::string& AName = "");
    void RemoveBand(TvrBand* ABand);
    int IndexOf(const TvrBand* ABand) const;
    // Moves only within the band's kind.
    bool MoveBand(TvrBand* ABand, int ADelta);

private:
    friend class TvrBand;
    friend class TvrReport;
    TvrReport* OwnerReport() const;
    void PlaceBand(std::unique_ptr<TvrBand> ABand);
    void ResortBand(TvrBand* ABand);

    TvrLength FWidth = 210000;
    TvrLength FHeight = 297000;
    std::string FPaper = "a4";
    TvrOrientation FOrientation = orPortrait;
    std::vector<std::unique_ptr<TvrBand>> FBands;
};

// ---- The report ------------------------------------------------------------------------

struct TvrEmbeddedFont {
    std::string FileName;  // without folders
    std::string Family;
    std::string Data;      // the whole font file
};

struct TvrSqlSource {
    std::string Name;
    std::string Connection;
    std::string Sql;
};

class TvrReport final : public TvrElementHost {
public:
    using TvrChangeEvent = std::function<void(TvrReport& ASender)>;

    // An empty report titled "Neuer Bericht" with a new identity; notifies nobody.
    TvrReport();
    ~TvrReport() override;
    TvrReport(const TvrReport&) = delete;
    TvrReport& operator=(const TvrReport&) = delete;

    // One A4 page with report title, page header, master data and page footer bands.
    static std::unique_ptr<TvrReport> CreateDefault();

    // Removes every page and forgets the name counters; the rest stays.
    void Clear();
    void BeginUpdate();
    void EndUpdate();
    // Tells the listener unless an update batch is open.
    void Changed() override;
    void Touch();

    // Identity.
    const std::string& Id() const { return FId; }
    const std::string& CreatedUtc() const { return FCreatedUtc; }
    const std::string& ModifiedUtc() const { return FModifiedUtc; }
    // EvrFormatError unless AId is a braced GUID; stamps that are no UTC time stamp are
    // ignored.
    void SetIdentity(const std::string& AId, const std::string& ACreated, const std::string& AModified);
    void NewIdentity();

    const std::string& Title() const { return FTitle; }
    void SetTitle(const std::string& ATitle);  // notifies

    // Written directly, without checks or notification.
    std::string Author;
    std::string BaseFile;
    std::string Description;
    std::string Script;
    std::string PrinterName;
    std::string PrintDuplex = "none";
    int32_t PrintCopies = 1;
    std::string PaperSourceFirst;
    std::string PaperSourceOther;
    std::vector<TvrReportParameter> Parameters;
    TvrChangeEvent OnChange;

    // Pages.
    TvrPage* AddPage(const std::string& AName = "");
    TvrPage* AddPageLike(const TvrPage* ATemplate);
    void RemovePage(TvrPage* APage);
    int IndexOf(const TvrPage* APage) const;
    bool MovePage(TvrPage* APage, int ADelta);
    TvrPage* GetPage(int AIndex) const;
    int PageCount() const { return static_cast<int>(FPages.size()); }

    // Names. Every page, band and object bears a name no other one bears.
    std::string NewName(const std::string& ATypeKey);
    TvrElement* FindElement(const std::string& AName) const;
    void RenameElement(TvrElement& AElement, const std::string& ANewName) override;
    // Names a new element (empty: NewName of its type key) and binds it to the report. The
    // element must not be in a list of the report yet; the caller adds it and notifies.
    void AttachElement(TvrElement& AElement, const std::string& AName);
    // Called by pages and bands when they free an element: its name becomes free.
    void DetachElement(const TvrElement& AElement);

    // Data sources and connections the host registers.
    void RegisterDataSource(const std::shared_ptr<IvrDataSource>& ASource);
    void UnregisterDataSource(const std::string& AName);
    void RegisterConnection(const std::shared_ptr<IvrSqlConnection>& AConnection);
    void UnregisterConnection(const std::string& AName);
    std::shared_ptr<IvrSqlConnection> FindConnection(const std::string& AName) const;
    std::vector<std::string> ConnectionNames() const;

    // CSV sources: lines "name=file" in insertion order.
    void AddCsvSource(const std::string& AName, const std::string& AFileName);
    void RemoveCsvSource(const std::string& AName);
    std::string CsvSourceFile(const std::string& AName) const;
    std::vector<std::string> CsvSourceNames() const;

    // SQL sources.
    void AddSqlSource(const std::string& AName, const std::string& AConnection, const std::string& ASql);
    void RemoveSqlSource(const std::string& AName);
    bool FindSqlSource(const std::string& AName, TvrSqlSource& ASource) const;
    std::vector<std::string> SqlSourceNames() const;

    // Looking a source up: registered first, then SQL, then CSV.
    std::shared_ptr<IvrDataSource> TryFindDataSource(const std::string& AName, std::string& AError) const;
    std::shared_ptr<IvrDataSource> FindDataSource(const std::string& AName) const;
    // Registered first, then CSV (the file exists), then SQL (the connection is registered).
    bool HasDataSource(const std::string& AName) const;
    std::vector<std::string> DataSourceNames() const;

    // Parameters.
    bool FindParameter(const std::string& AName, TvrReportParameter& AParameter) const;
    void SetParameterValue(const std::string& AName, const std::string& AValue);
    void ClearParameterValues() { FParameterValues.clear(); }
    bool HasParameterValue(const std::string& AName) const;
    std::string ParameterText(const std::string& AName) const;

    // Embedded fonts.
    const TvrEmbeddedFont& EmbedFont(const std::string& AFileName, std::string_view AData);
    void RemoveEmbeddedFont(const std::string& AText);
    int EmbeddedFontCount() const { return static_cast<int>(FFonts.size()); }
    const TvrEmbeddedFont& EmbeddedFont(int AIndex) const;

    // The report-level property rows.
    void GetProperties(TvrPropertyList& AList) const;
    std::string GetPropertyValue(const std::string& AKey) const;
    bool SetProperty(const std::string& AKey, const std::string& AValue);
    std::vector<std::string> StoredExtKeys() const { return {"parameters"}; }

    // Base-report inheritance.
    void MarkAllInherited(const std::string& ABaseFile);
    void DetachBase();
    bool IsBaseCsvSource(const std::string& AName) const;
    bool IsBaseFont(const std::string& AFileName) const;

    // A report equal to this one in pages, bands, objects, names, fonts, sources and
    // parameter values, without base report or listener.
    std::unique_ptr<TvrReport> CreateRenderCopy() const;

private:
    void NoteName(const std::string& AName);
    int CsvLineIndex(const std::string& AName) const;
    void ForgetPageElements(const TvrPage& APage);

    std::vector<std::unique_ptr<TvrEmbeddedFont>> FFonts;
    std::vector<std::string> FBaseCsv;
    std::vector<std::string> FBaseFonts;
    std::string FId;
    std::string FTitle = "Neuer Bericht";
    std::string FCreatedUtc;
    std::string FModifiedUtc;
    std::vector<std::unique_ptr<TvrPage>> FPages;
    // Per type key the highest number used in a name "key_number". 64 bits and numbers
    // beyond 18 digits left out, so a counter never wraps.
    std::map<std::string, int64_t> FCounters;
    // The name index (NameIndex.h).
    TvrNameIndex FNames;
    std::map<std::string, std::shared_ptr<IvrDataSource>> FDataSources;
    std::vector<std::string> FCsvSources;
    std::map<std::string, std::string> FParameterValues;
    std::map<std::string, std::shared_ptr<IvrSqlConnection>> FConnections;
    std::vector<TvrSqlSource> FSqlSources;
    int32_t FUpdateCount = 0;
};

// The report's key of a source or connection name: ICU's full lower-casing.
std::string VrFullLowerCase(const std::string& AText);

// A new GUID from OpenSSL's random generator, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
std::string VrNewGuidText();

}
