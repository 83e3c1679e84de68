/*
 * Hosts a designer frame that is built on first need and passes the control's calls on to it.
 * Profile, folder, palette and a pending file name are kept in members until EnsureFrame builds
 * the frame and hands them over. Commands go through Frame(), which builds the frame or throws,
 * while state queries read FFrame as it is and return an empty answer or the pending name without
 * one. Palette changes of the application arrive through an event filter and end in
 * ApplyHostPalette.
 */
#include "velReport/Components/ReportDesigner.h"

#include "velReport/Designer/DesignerFrameTexts.h"
#include "velReport/Designer/HostStyle.h"
#include "velReport/Designer/MainFrame.h"
#include "velReport/Document/Report.h"
#include "velReport/Storage/ReportStorage.h"
#include "velDockManager/Manager.h"

#include "Core/Exceptions.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPen>
#include <QVBoxLayout>

#include <filesystem>

namespace velReport {

TvelReportDesigner::TvelReportDesigner(QWidget* AParent)
    : QWidget(AParent)
{
    resize(800, 600);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (qApp != nullptr) {
        qApp->installEventFilter(this);
        // Remembered so that the destructor removes the filter only if it was installed here.
        FWatchingPalette = true;
    }
}

TvelReportDesigner::~TvelReportDesigner()
{
    if (FWatchingPalette && qApp != nullptr)
        qApp->removeEventFilter(this);
    // The frame is deleted here and not left to the QWidget destructor, which would run after this
    // class's members are gone. The layout is saved first, while the frame still exists.
    if (FFrame != nullptr) {
        try {
            FFrame->SaveLayout();
        } catch (...) {
            // The control goes away either way; a layout that cannot be written is lost.
        }
        // The callback captures this control, so it is cut before the frame is torn down and the
        // host hears nothing from a control in destruction.
        FFrame->OnStateChanged = nullptr;
        delete FFrame;
        FFrame = nullptr;
    }
}

// Affects later EnsureFrame calls and the painting; a frame that already exists stays.
void TvelReportDesigner::SetDesignMode(bool AValue)
{
    FDesignMode = AValue;
    update();
}

void TvelReportDesigner::EnsureFrame()
{
    // In design mode this returns without a frame, so callers have to test FFrame afterwards.
    if (FFrame != nullptr || FDesignMode)
        return;
    FFrame = new TvrDesignerFrame(this);
    layout()->addWidget(FFrame);
    // Profile, folder and callback are set before InitializeDesigner, so the frame starts up with
    // them in place and state updates raised during the start already reach the host.
    FFrame->SetLayoutProfile(FLayoutProfile);
    if (!FLayoutFolder.empty())
        FFrame->DockManager()->SetProfileDirectory(FLayoutFolder);
    FFrame->OnStateChanged = [this](TvrDesignerFrame*) {
        if (OnStateChanged)
            OnStateChanged(this);
    };
    // The pending file is loaded last, into a frame that is initialized and coloured. Its name is
    // cleared only after the load returned; if the load throws, the frame stays and so does the
    // name.
    FFrame->InitializeDesigner();
    ApplyHostPalette();
    if (!FPendingFile.empty()) {
        FFrame->LoadFromFile(FPendingFile);
        FPendingFile.clear();
    }
}

TvrDesignerFrame& TvelReportDesigner::Frame()
{
    EnsureFrame();
    if (FFrame == nullptr)
        throw Velmora::Core::EInvalidOperation("Der Berichtsdesigner ist im Entwurfsmodus.");
    return *FFrame;
}

void TvelReportDesigner::ApplyHostPalette()
{
    if (FFrame == nullptr)
        return;
    // With neither a host palette nor the host style, no branch runs and the frame keeps the
    // colours it has.
    if (FHasHostPalette)
        FFrame->ApplyPalette(FHostPalette);
    else if (FUseHostStyle)
        FFrame->ApplyPalette(VrHostDockPalette(this));
}

void TvelReportDesigner::ApplyPalette(const velDockManager::TvelDockPalette& APalette)
{
    // Kept even without a frame; EnsureFrame applies it later through ApplyHostPalette.
    FHostPalette = APalette;
    FHasHostPalette = true;
    if (FFrame != nullptr)
        FFrame->ApplyPalette(FHostPalette);
}

void TvelReportDesigner::SetReportStore(std::shared_ptr<IvrReportStore> AStore)
{
    TvrReportStorage::SetStore(std::move(AStore));
}

void TvelReportDesigner::SaveLayout()
{
    if (FFrame != nullptr)
        FFrame->SaveLayout();
}

TvrReport* TvelReportDesigner::Report() const
{
    return FFrame != nullptr ? FFrame->Report() : nullptr;
}

std::string TvelReportDesigner::FileName() const
{
    return FFrame != nullptr ? FFrame->FileName() : FPendingFile;
}

bool TvelReportDesigner::Modified() const
{
    return FFrame != nullptr && FFrame->Modified();
}

velDockManager::TvelDockManager* TvelReportDesigner::DockManager() const
{
    return FFrame != nullptr ? FFrame->DockManager() : nullptr;
}

void TvelReportDesigner::ShowDesigner()
{
    // Uses EnsureFrame and not Frame(), so in design mode it shows the placeholder instead of
    // throwing.
    EnsureFrame();
    setVisible(true);
    if (FFrame != nullptr)
        FFrame->setVisible(true);
}

// Frame() loads a pending file before the command runs: LoadFromFile on an unplaced control
// followed by SaveToFile builds the frame, loads the first file and then saves it under the second
// name.
void TvelReportDesigner::NewReport() { Frame().NewReport(); }

void TvelReportDesigner::LoadFromFile(const std::string& AFileName)
{
    if (FFrame != nullptr) {
        FFrame->LoadFromFile(AFileName);
        return;
    }
    // With the error code, a failing file system query gives false instead of its own exception. A
    // directory also counts as not found.
    std::error_code error;
    if (!std::filesystem::is_regular_file(AFileName, error))
        throw Velmora::Core::EFileNotFoundException(
            VrFrameFormat("fileNotFound", "Reportdatei nicht gefunden: %s", {AFileName}));
    // A control with a parent builds the frame and loads at once. Without one the name waits for
    // event() to see a parent, or for the first command; a second call before that replaces it.
    FPendingFile = AFileName;
    if (parentWidget() != nullptr)
        EnsureFrame();
}

void TvelReportDesigner::SaveToFile(const std::string& AFileName) { Frame().SaveToFile(AFileName); }
void TvelReportDesigner::LoadFromStore(const std::string& AName) { Frame().LoadFromStore(AName); }
void TvelReportDesigner::SaveToStore(const std::string& AName) { Frame().SaveToStore(AName); }
void TvelReportDesigner::ShowPreview() { Frame().ShowPreview(); }
void TvelReportDesigner::ExportPdf(const std::string& AFileName) { Frame().ExportPdf(AFileName); }
void TvelReportDesigner::ExportPdf(const std::string& AFileName, const TvrPdfExportOptions& AOptions) { Frame().ExportPdf(AFileName, AOptions); }
void TvelReportDesigner::ExportTo(TvrExportFormat AFormat, const std::string& AFileName) { Frame().ExportTo(AFormat, AFileName); }
void TvelReportDesigner::Print() { Frame().Print(); }
void TvelReportDesigner::RegisterDataSource(const std::shared_ptr<IvrDataSource>& ASource) { Frame().RegisterDataSource(ASource); }
void TvelReportDesigner::RegisterConnection(const std::shared_ptr<IvrSqlConnection>& AConnection) { Frame().RegisterConnection(AConnection); }
void TvelReportDesigner::UnregisterDataSource(const std::string& AName) { Frame().UnregisterDataSource(AName); }
void TvelReportDesigner::NewReportFromBase(const std::string& ABaseFileName) { Frame().NewFromBase(ABaseFileName); }
void TvelReportDesigner::InsertImage(const std::string& AFileName) { Frame().InsertImage(AFileName); }
std::string TvelReportDesigner::EmbedFont(const std::string& AFileName) { return Frame().EmbedFontFile(AFileName); }

void TvelReportDesigner::AddCsvDataSource(const std::string& AName, const std::string& AFileName)
{
    TvrDesignerFrame& frame = Frame();
    frame.Report()->AddCsvSource(AName, AFileName);
    frame.RefreshDataLists();
}

void TvelReportDesigner::SetGrid(bool AShow, bool ASnap, TvrLength ASize)
{
    TvrDesignerFrame& frame = Frame();
    frame.SetGridSize(ASize);
    frame.SetSnapToGrid(ASnap);
    frame.SetShowGrid(AShow);
}

bool TvelReportDesigner::event(QEvent* AEvent)
{
    // The base class handles the parent change first, so the frame is built in a control that is
    // already placed. Without a pending file a new parent builds nothing.
    const bool result = QWidget::event(AEvent);
    if (AEvent->type() == QEvent::ParentChange && !FPendingFile.empty() && parentWidget() != nullptr)
        EnsureFrame();
    return result;
}

bool TvelReportDesigner::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // The new palette is read once the change is through: the call only waits in the queue.
    if (AWatched == qApp && AEvent->type() == QEvent::ApplicationPaletteChange)
        QMetaObject::invokeMethod(this, [this] { ApplyHostPalette(); }, Qt::QueuedConnection);
    return QWidget::eventFilter(AWatched, AEvent);
}

void TvelReportDesigner::paintEvent(QPaintEvent* AEvent)
{
    QWidget::paintEvent(AEvent);
    if (!FDesignMode)
        return;
    QPainter painter(this);
    const QColor color = QColor::fromRgba(0xFF1264A3u);
    QPen pen(color, 1, Qt::DashLine);
    painter.setPen(pen);
    // A one-pixel pen draws one pixel beyond the rectangle's width and height. At 800 by 600 the
    // rectangle becomes 799 by 599, and the outline covers pixels 0 to 799 and 0 to 599.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("velReport Designer – ") + objectName());
}

} // namespace velReport
