#pragma once

// The report designer as one control a host window embeds. The designer frame is built the
// first time it is needed and lives as long as the control; the control forwards its
// operations to it (their errors reach the caller unchanged), chooses the frame's colours
// (a palette the host gave, or the host window's own colours) and follows the program's
// palette changes.
//
// Main thread only.

#include "velDockManager/Theme.h"
#include "velReport/Export/Formats.h"
#include "velReport/Export/PdfExport.h"
#include "velReport/Objects/Types.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

namespace velDockManager {
class TvelDockManager;
}

namespace velReport {

class IvrDataSource;
class IvrReportStore;
class IvrSqlConnection;
class TvrDesignerFrame;
class TvrReport;

class TvelReportDesigner : public QWidget {
public:
    explicit TvelReportDesigner(QWidget* AParent = nullptr);
    ~TvelReportDesigner() override;

    // ---- Settings (no frame needed) ----
    bool UseHostStyle() const { return FUseHostStyle; }
    void SetUseHostStyle(bool AValue) { FUseHostStyle = AValue; }
    // Names the frame's layout files; taken when the frame is built.
    const std::string& LayoutProfile() const { return FLayoutProfile; }
    void SetLayoutProfile(const std::string& AValue) { FLayoutProfile = AValue; }
    // The folder of the layout files; empty leaves the dock manager's own. Taken when the
    // frame is built.
    const std::string& LayoutFolder() const { return FLayoutFolder; }
    void SetLayoutFolder(const std::string& AValue) { FLayoutFolder = AValue; }
    // Raised with this control after every status update of the frame.
    std::function<void(TvelReportDesigner* ASender)> OnStateChanged;
    // The process-wide report store of the store commands.
    void SetReportStore(std::shared_ptr<IvrReportStore> AStore);
    // Kept as the host's palette (it wins over the host colours from now on) and handed
    // to the frame when there is one.
    void ApplyPalette(const velDockManager::TvelDockPalette& APalette);
    // The layout files, only when the frame exists.
    void SaveLayout();

    // ---- State ----
    bool IsDesignerCreated() const { return FFrame != nullptr; }
    TvrDesignerFrame* DesignerFrame() const { return FFrame; }
    TvrReport* Report() const;
    // The frame's file, or the file waiting for the frame.
    std::string FileName() const;
    bool Modified() const;
    velDockManager::TvelDockManager* DockManager() const;

    // ---- Forwarded to the frame (built first when needed) ----
    void ShowDesigner();
    void NewReport();
    // Without a frame: a missing file raises EFileNotFoundException "Reportdatei nicht
    // gefunden: %s"; an existing one waits and is loaded once the control is placed.
    void LoadFromFile(const std::string& AFileName);
    void SaveToFile(const std::string& AFileName);
    void LoadFromStore(const std::string& AName);
    void SaveToStore(const std::string& AName);
    void ShowPreview();
    void ExportPdf(const std::string& AFileName);
    void ExportPdf(const std::string& AFileName, const TvrPdfExportOptions& AOptions);
    void ExportTo(TvrExportFormat AFormat, const std::string& AFileName);
    void Print();
    void RegisterDataSource(const std::shared_ptr<IvrDataSource>& ASource);
    void RegisterConnection(const std::shared_ptr<IvrSqlConnection>& AConnection);
    void UnregisterDataSource(const std::string& AName);
    void NewReportFromBase(const std::string& ABaseFileName);
    void InsertImage(const std::string& AFileName);
    std::string EmbedFont(const std::string& AFileName);
    // The report's CSV source, then the data panel refilled; the model's refusal raises
    // with the panel as it was.
    void AddCsvDataSource(const std::string& AName, const std::string& AFileName);
    void SetGrid(bool AShow, bool ASnap, TvrLength ASize);

    // The host's palette, else the host window's colours when UseHostStyle, else nothing.
    void ApplyHostPalette();

    // A form designer's placeholder: no frame, a dashed outline and the caption. Only tests
    // set it; the program has no form designer.
    void SetDesignMode(bool AValue);
    bool DesignMode() const { return FDesignMode; }

protected:
    bool event(QEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void paintEvent(QPaintEvent* AEvent) override;

private:
    void EnsureFrame();
    TvrDesignerFrame& Frame();

    TvrDesignerFrame* FFrame = nullptr;
    std::string FPendingFile;
    bool FUseHostStyle = true;
    velDockManager::TvelDockPalette FHostPalette;
    bool FHasHostPalette = false;
    std::string FLayoutProfile = "designer";
    std::string FLayoutFolder;
    bool FDesignMode = false;
    bool FWatchingPalette = false;
};

} // namespace velReport
