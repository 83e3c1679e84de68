/*
 * Shows two modal dialogs, one that downloads an offered update and one that lists the changes of
 * the release. The update dialog downloads on a worker thread, which never touches a widget: it
 * queues progress and its outcome to the dialog's thread, where FRun sorts out steps of an earlier
 * run. FBusy and FAllowClose decide what the buttons, Escape and the window's close box may do
 * meanwhile, and Execute joins the worker before it returns. The other dialog builds a fixed set
 * of change slots once and fills or hides them before each showing.
 */
#include "UI/Shell/UpdateDialogs.h"

#include "Core/Localization.h"
#include "UI/Dialogs/WindowSizing.h"
#include "UI/Shell/ShellText.h"
#include "UI/Views/PathGlyphs.h"
#include "UI/Views/UiLocalization.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace Velmora::UI {

namespace {

// 100 ms between two progress reports, in the unit of UpdateClockNs.
constexpr int64_t ProgressIntervalNs = 100'000'000;

// A steady clock, so a change of the system time neither blocks nor floods the progress display.
int64_t UpdateClockNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The name becomes the object name, the colour goes into the label's own style sheet, and the
// transparent background lets the panel behind show through.
QLabel* MakeUpdateLabel(QWidget* AParent, const char* AName, double APointSize, bool ABold, const char* AColor)
{
    auto* label = new QLabel(AParent);
    label->setObjectName(QString::fromLatin1(AName));
    label->setFont(BrandFont(APointSize, ABold));
    label->setStyleSheet(QStringLiteral("color:%1;background:transparent").arg(QString::fromLatin1(AColor)));
    return label;
}

// The what's-new glyphs: small stroked drawings in a 24-unit box.
const char* WhatsNewGlyphPath(std::string_view AName)
{
    if (AName == "sparkle")
        return "M12 2 C12 8 16 12 22 12 C16 12 12 16 12 22 C12 16 8 12 2 12 C8 12 12 8 12 2 "
               "M19 2 L19 6 M17 4 L21 4";
    if (AName == "bug")
        return "M8 9 C8 5 16 5 16 9 L16 15 C16 20 8 20 8 15 L8 9 M8 12 L4 12 M16 12 L20 12 M8 16 L4 18 M16 16 L20 18 "
               "M8 9 L5 7 M16 9 L19 7 M12 9 L12 19";
    // Every other name, "arrow_trending" among them, gets this rising line with an arrow head.
    return "M3 17 L9 11 L13 15 L21 7 M15 7 L21 7 L21 13";
}

// Draws at twice the size and marks the pixmap with that ratio, so it stays sharp on dense
// displays: size 24 gives 48 × 48 pixels, while the painter still works in 24 units. The glyph is
// inset by 2 on each side, here to a 20-unit box, so that the stroke is not cut at the edge.
QPixmap WhatsNewGlyph(std::string_view AName, const QColor& AColor, int ASize)
{
    const qreal ratio = 2.0;
    QPixmap pixmap(QSize(ASize, ASize) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    StrokePathGlyph(painter, ParseSvgPath(WhatsNewGlyphPath(AName)), QRectF(2, 2, ASize - 4, ASize - 4), AColor, 1.6);
    return pixmap;
}

// One entry of the list: each text is a catalogue key with its German fallback.
struct TWhatsNewChange {
    const char* Glyph;
    const char* TitleKey;
    const char* Title;
    const char* DescriptionKey;
    const char* Description;
};

// The changes of this release; the slots after them stay hidden.
constexpr std::array<TWhatsNewChange, 3> WhatsNewChanges {{
    { "bug", "whatsNew.readStateSync.title", "Gelesen-Status schneller auf allen Geräten", "whatsNew.readStateSync.description",
        "Gelesen-, Ungelesen- und Kennzeichnungsänderungen werden sofort zur Synchronisierung vorgemerkt; Exchange-Änderungen "
        "werden auch aus regulären Updates übernommen." },
    { "arrow_trending", "whatsNew.exchangeAppointmentRetry.title", "Exchange-Termine ohne Eigenschaftsfehler",
        "whatsNew.exchangeAppointmentRetry.description",
        "Velmora sendet Besprechungsoptionen nur dort, wo Exchange sie unterstützt, und wiederholt Änderungen ohne ein vom "
        "Server ausdrücklich abgewiesenes Feld." },
    { "bug", "whatsNew.pimSyncReliability.title", "Kalender und PIM synchronisieren zuverlässiger",
        "whatsNew.pimSyncReliability.description",
        "Kalender, Kontakte, Aufgaben und Notizen halten Datenbankschreibvorgänge kürzer und warten geordnet aufeinander, "
        "statt bei längeren Abgleichen abzubrechen." },
}};

// The constructor draws the slot pictures from this table, and PrepareContent changes only texts
// and visibility. The first names therefore have to agree with the glyphs named in WhatsNewChanges
// when its entries change.
constexpr std::array<const char*, TVelWhatsNewDialog::ChangeSlots> WhatsNewSlotGlyphs { "bug", "arrow_trending", "bug",
    "arrow_trending", "bug", "arrow_trending", "arrow_trending", "bug", "arrow_trending" };

QString UpdateText(const char* AKey, const char* AFallback) { return LocalizedQText(AKey, AFallback); }

}

// Thins out the reports of the download. The first one passes because ALastPosted is still 0, and
// the last one because AReceived has reached ATotal. In between, a report 50 ms after the previous
// one is held back and one after 100 ms passes.
bool ShouldPostUpdateProgress(int64_t ALastPosted, int64_t ANow, int64_t AReceived, int64_t ATotal)
{
    return !(ALastPosted > 0 && AReceived < ATotal && ANow - ALastPosted < ProgressIntervalNs);
}

// Builds the detail line and hands back the percentage through APercent. For 5242880 of 20971520
// bytes the numbers are 5.0, 20.0 and 25.
std::string UpdateProgressDetail(int64_t AReceived, int64_t ATotal, double& APercent)
{
    const double megabyte = 1048576.0;
    if (ATotal <= 0) {
        // The total is unknown, so there is no division; the negative value tells ShowProgress to
        // leave the bar as it is.
        APercent = -1;
        return LocalizedFormat("updateDialog.received", "%.1f MB geladen", { static_cast<double>(AReceived) / megabyte });
    }
    // Clamped, so a download larger than announced still ends at 100.
    APercent = std::clamp(static_cast<double>(AReceived) * 100.0 / static_cast<double>(ATotal), 0.0, 100.0);
    return LocalizedFormat("updateDialog.progress", "%.1f von %.1f MB – %.0f %%",
        { static_cast<double>(AReceived) / megabyte, static_cast<double>(ATotal) / megabyte, APercent });
}

// Lays the controls out at fixed positions in a window of fixed size and installs the default
// download and modal functions. The texts that depend on the offer come later from Prepare.
TVelUpdateDialog::TVelUpdateDialog(QWidget* AParent)
    : QDialog(AParent)
{
    setObjectName(QStringLiteral("TVelUpdateDialog"));
    setWindowTitle(QStringLiteral("Velmora-Update"));
    // CustomizeWindowHint turns off the default title bar hints, so only the buttons named here
    // appear.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setFixedSize(560, 230);
    setModal(true);

    auto* surface = new QWidget(this);
    surface->setObjectName(QStringLiteral("Surface"));
    // Needed for a plain QWidget to paint the background its style sheet gives it.
    surface->setAttribute(Qt::WA_StyledBackground);
    surface->setStyleSheet(QStringLiteral("#Surface{background:#ffffff}"));
    surface->setGeometry(0, 0, 560, 230);

    auto* badge = new QWidget(surface);
    badge->setObjectName(QStringLiteral("VersionBadge"));
    badge->setAttribute(Qt::WA_StyledBackground);
    badge->setStyleSheet(QStringLiteral("#VersionBadge{background:#E3F0FC;border:1px solid #9EC5EA;border-radius:15px}"));
    badge->setGeometry(22, 20, 76, 30);
    FVersionBadgeLabel = MakeUpdateLabel(badge, "VersionBadgeLabel", 12 * 0.75, true, "#0F5D9E");
    FVersionBadgeLabel->setAlignment(Qt::AlignCenter);
    FVersionBadgeLabel->setGeometry(0, 0, 76, 30);

    FTitleLabel = MakeUpdateLabel(surface, "TitleLabel", 16 * 0.75, true, "#172534");
    FTitleLabel->setGeometry(22, 62, 516, 26);
    FStatusLabel = MakeUpdateLabel(surface, "StatusLabel", 11 * 0.75, false, "#1467B3");
    FStatusLabel->setGeometry(22, 92, 516, 20);
    FDetailLabel = MakeUpdateLabel(surface, "DetailLabel", 11 * 0.75, false, "#607080");
    FDetailLabel->setWordWrap(true);
    FDetailLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FDetailLabel->setGeometry(22, 114, 516, 40);

    FDownloadProgress = new QProgressBar(surface);
    FDownloadProgress->setObjectName(QStringLiteral("DownloadProgress"));
    FDownloadProgress->setRange(0, 100);
    FDownloadProgress->setTextVisible(false);
    // Ends at x = 538 like the labels and the install button (388 + 150), which leaves the same
    // margin of 22 on both sides.
    FDownloadProgress->setGeometry(22, 160, 516, 8);
    FDownloadProgress->hide();

    FCancelButton = new QPushButton(UpdateText("updateDialog.later", "Später"), surface);
    FCancelButton->setObjectName(QStringLiteral("CancelButton"));
    FCancelButton->setGeometry(268, 184, 110, 30);
    FInstallButton = new QPushButton(UpdateText("updateDialog.install", "Jetzt aktualisieren"), surface);
    FInstallButton->setObjectName(QStringLiteral("InstallButton"));
    FInstallButton->setGeometry(388, 184, 150, 30);
    FInstallButton->setDefault(true);
    FInstallButton->setAutoDefault(true);
    // An auto-default button would become the default on receiving focus. Without it, Enter stays
    // bound to the install button.
    FCancelButton->setAutoDefault(false);
    setTabOrder(FInstallButton, FCancelButton);
    connect(FInstallButton, &QPushButton::clicked, this, [this] { StartDownload(); });
    connect(FCancelButton, &QPushButton::clicked, this, [this] { CancelClicked(); });

    // Held as a function so that another download can take its place. The installer lives only for
    // this call, on the worker's thread, and gets the progress and cancel callbacks moved into it.
    FDownload = [](const Infrastructure::TUpdateOffer& AOffer, Infrastructure::TVelmoraUpdateProgress AProgress,
                    Infrastructure::TVelmoraUpdateCancelled ACancelled, Infrastructure::TVerifiedSetup& ASetup,
                    std::string& AError) {
        Infrastructure::TVelmoraUpdateInstaller installer(std::move(AProgress), std::move(ACancelled));
        return installer.DownloadAndVerify(AOffer, ASetup, AError);
    };
    // Also replaceable, so Execute can run without a real modal loop.
    FOpenModal = [](QDialog* ADialog) { return ADialog->exec(); };
}

void TVelUpdateDialog::RefreshLocalization()
{
    setWindowTitle(QString::fromStdString(LocalizedDesignText("Velmora-Update")));
    // While a download runs, or after one has failed and its worker is not yet joined, the buttons
    // carry other texts (cancel or close) that must not be overwritten.
    if (FBusy || FWorker.joinable())
        return;
    FInstallButton->setText(UpdateText("updateDialog.install", "Jetzt aktualisieren"));
    FCancelButton->setText(UpdateText("updateDialog.later", "Später"));
}

// The cancel request comes first so that the join need not wait for a whole download. The join is
// required because the worker's callbacks use this dialog.
TVelUpdateDialog::~TVelUpdateDialog()
{
    FCancelRequested.store(1);
    JoinWorker();
}

// Waits for the worker and makes its thread object free for the next run; does nothing when no
// download was started.
void TVelUpdateDialog::JoinWorker()
{
    if (!FWorker.joinable())
        return;
    FWorker.join();
    // What the finished run posted and has not run yet does nothing now.
    ++FRun;
}

// The label shows one line cut with an ellipsis at its width, so the full title goes into the tool
// tip.
void TVelUpdateDialog::SetTitle(const QString& AText)
{
    FTitleLabel->setToolTip(AText);
    FTitleLabel->setText(FTitleLabel->fontMetrics().elidedText(AText, Qt::ElideRight, FTitleLabel->width()));
}

// Shows the dialog for one offer and returns true only when the download succeeded. ASetup is
// emptied at the start and filled only on success, so a caller never sees the result of an earlier
// offer.
bool TVelUpdateDialog::Execute(const Infrastructure::TUpdateOffer& AOffer, Infrastructure::TVerifiedSetup& ASetup)
{
    ASetup = {};
    // A joinable worker means that an earlier Execute has not returned yet.
    if (FWorker.joinable())
        return false;
    FUpdateInfo = AOffer;
    FAllowClose = false;
    FBusy = false;
    FSuccess = false;
    FInstaller = {};
    FLastProgressTicks = 0;
    // StartDownload does not clear this flag, so a cancel from the last showing would otherwise
    // stop the next download at once.
    FCancelRequested.store(0);
    FitFormToDisplay(this);
    Prepare(AOffer);
    FOpenModal(this);
    // Joined before FSuccess and FInstaller are read. The new run number also keeps late progress
    // steps out of the next showing.
    JoinWorker();
    if (FSuccess)
        ASetup = FInstaller;
    return FSuccess;
}

// Puts every control back to the state before a download, since the same dialog may have been
// shown before with a failed or cancelled one. It also allows closing again until StartDownload
// forbids it.
void TVelUpdateDialog::Prepare(const Infrastructure::TUpdateOffer& AOffer)
{
    FUpdateInfo = AOffer;
    FAllowClose = true;
    FBusy = false;
    FVersionBadgeLabel->setText(QString::fromStdString(AOffer.LatestVersion));
    const QString title = QString::fromStdString(AOffer.Title).trimmed();
    // A title that is empty or only blanks gives way to the general text.
    SetTitle(title.isEmpty() ? UpdateText("updateDialog.title", "Eine neue Velmora-Version ist verfügbar") : title);
    FStatusLabel->setText(AOffer.Mandatory
            ? UpdateText("updateDialog.required", "Dieses Update ist für den sicheren Betrieb erforderlich.")
            : UpdateText("updateDialog.available", "Das signierte Update kann jetzt installiert werden."));
    FDetailLabel->setText(QString::fromStdString(
        LocalizedFormat("updateDialog.package", "Paket: %s · %s/%s", { AOffer.FileName, AOffer.PlatformOs, AOffer.CpuArch })));
    FDownloadProgress->setValue(0);
    FDownloadProgress->hide();
    FInstallButton->setEnabled(true);
    FInstallButton->setText(UpdateText("updateDialog.install", "Jetzt aktualisieren"));
    FCancelButton->setEnabled(true);
    FCancelButton->setText(UpdateText("updateDialog.later", "Später"));
}

// Switches the dialog to its busy state and starts the worker. The state is set before the thread
// exists, so the first queued step already finds FBusy set.
void TVelUpdateDialog::StartDownload()
{
    // After a failure the worker stays joinable until Execute joins it, so one showing makes at
    // most one download.
    if (FBusy || FWorker.joinable())
        return;
    FAllowClose = false;
    FBusy = true;
    FStatusLabel->setText(UpdateText("updateDialog.downloading", "Update wird sicher heruntergeladen …"));
    FDetailLabel->setText(QString::fromStdString(FUpdateInfo.FileName));
    FDownloadProgress->setValue(0);
    FDownloadProgress->show();
    FInstallButton->setEnabled(false);
    FCancelButton->setEnabled(true);
    FCancelButton->setText(UpdateText("common.cancel", "Abbrechen"));
    // The install button has just been disabled, so the focus moves to the control that still
    // works.
    FCancelButton->setFocus();
    // Reset before the thread starts; from then on only the worker reads and writes it, which is
    // why it needs no lock.
    FLastProgressTicks = 0;
    const uint64_t run = FRun;
    // The offer and the download function are captured as copies, so the worker does not depend on
    // the members after the start.
    FWorker = std::thread([this, run, offer = FUpdateInfo, download = FDownload] {
        Infrastructure::TVerifiedSetup setup;
        std::string error;
        bool success = false;
        try {
            success = download(
                offer, [this, run](int64_t AReceived, int64_t ATotal) { PostProgress(run, AReceived, ATotal); },
                [this] { return FCancelRequested.load() != 0; }, setup, error);
        } catch (const std::exception& failure) {
            // The exception text takes the place of the error; success is still false here, so the
            // dialog shows the run as failed.
            error = failure.what();
        }
        // The result travels by value, as the worker's locals are gone when the step runs. Using
        // the dialog as receiver runs the step on its thread and drops it if the dialog is
        // destroyed first.
        QMetaObject::invokeMethod(this, [this, run, success, setup, error] {
            if (run == FRun)
                DownloadCompleted(success, setup, error);
        }, Qt::QueuedConnection);
    });
}

// Called on the worker's thread for each report of the download; only those that pass the interval
// test reach the event queue.
void TVelUpdateDialog::PostProgress(uint64_t ARun, int64_t AReceived, int64_t ATotal)
{
    const int64_t now = UpdateClockNs();
    if (!ShouldPostUpdateProgress(FLastProgressTicks, now, AReceived, ATotal))
        return;
    // Updated only for a posted report, so the interval counts from the last one the user could
    // see.
    FLastProgressTicks = now;
    const uint64_t run = ARun;
    QMetaObject::invokeMethod(this, [this, run, AReceived, ATotal] {
        // Compared on the dialog's thread, the one on which JoinWorker changes FRun.
        if (run == FRun)
            ShowProgress(AReceived, ATotal);
    }, Qt::QueuedConnection);
}

void TVelUpdateDialog::ShowProgress(int64_t AReceived, int64_t ATotal)
{
    // A report that arrives after the end must not overwrite the final text.
    if (!FBusy)
        return;
    double percent = -1;
    FDetailLabel->setText(QString::fromStdString(UpdateProgressDetail(AReceived, ATotal, percent)));
    if (percent >= 0)
        FDownloadProgress->setValue(static_cast<int>(percent));
}

// Ends the run on the dialog's thread. Success and cancel close the dialog; a failure keeps it
// open, so the user can read the reason.
void TVelUpdateDialog::DownloadCompleted(bool ASuccess, const Infrastructure::TVerifiedSetup& ASetup, const std::string& AError)
{
    FBusy = false;
    // Released in every outcome, so that reject and closeEvent no longer hold the window open.
    FAllowClose = true;
    // Tested before the cancel flag: a cancel that came too late to stop the download still ends
    // as accepted.
    if (ASuccess) {
        FSuccess = true;
        FInstaller = ASetup;
        FDownloadProgress->setValue(100);
        FStatusLabel->setText(UpdateText("updateDialog.ready", "Update wurde geprüft und ist bereit."));
        FDetailLabel->setText(UpdateText("updateDialog.setupStarts", "Das Setup wird nach dem sicheren Beenden gestartet."));
        done(QDialog::Accepted);
        return;
    }
    // The user asked for this end, so no error text is shown.
    if (FCancelRequested.load() != 0) {
        done(QDialog::Rejected);
        return;
    }
    FStatusLabel->setText(UpdateText("updateDialog.failed", "Das Update konnte nicht geladen werden."));
    FDetailLabel->setText(QString::fromStdString(AError));
    // A retry is not offered here, since the finished worker is joined only after the dialog has
    // closed.
    FInstallButton->setEnabled(false);
    FCancelButton->setEnabled(true);
    FCancelButton->setText(UpdateText("common.close", "Schließen"));
    FCancelButton->setFocus();
}

// Has two meanings: during a download it asks the worker to stop, otherwise it closes the dialog
// as rejected.
void TVelUpdateDialog::CancelClicked()
{
    if (FBusy) {
        // Only a request. The download reads it through its cancel callback, and the dialog stays
        // open until DownloadCompleted arrives.
        FCancelRequested.store(1);
        // Disabled to show that the request was taken; reject reads this state as well, so a
        // repeated Escape does nothing.
        FCancelButton->setEnabled(false);
        FStatusLabel->setText(UpdateText("updateDialog.cancelling", "Download wird abgebrochen …"));
        return;
    }
    done(QDialog::Rejected);
}

void TVelUpdateDialog::reject()
{
    // Escape is the cancel button's key; during the download it asks the worker to stop.
    if (FBusy) {
        if (FCancelButton->isEnabled())
            CancelClicked();
        return;
    }
    QDialog::reject();
}

void TVelUpdateDialog::closeEvent(QCloseEvent* AEvent)
{
    // Ignoring the event keeps the window, because a running worker still reports to it.
    if (!FAllowClose) {
        AEvent->ignore();
        return;
    }
    QDialog::closeEvent(AEvent);
}

// Builds the brand panel on the left and, on the right, the header, the scrolling list and the
// footer. Version, brand texts, logo and changes stay empty until PrepareContent.
TVelWhatsNewDialog::TVelWhatsNewDialog(QWidget* AParent)
    : QDialog(AParent)
{
    setObjectName(QStringLiteral("TVelWhatsNewDialog"));
    setWindowTitle(QStringLiteral("Neu in Velmora"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setFixedSize(820, 600);
    setModal(true);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("TVelWhatsNewDialog{background:#F5F9FD}"));

    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* brand = new QWidget(this);
    brand->setObjectName(QStringLiteral("BrandPanel"));
    brand->setAttribute(Qt::WA_StyledBackground);
    brand->setStyleSheet(QStringLiteral("#BrandPanel{background:#2B579A}"));
    brand->setFixedWidth(180);
    auto* brandLayout = new QVBoxLayout(brand);
    brandLayout->setContentsMargins(20, 40, 16, 24);
    brandLayout->setSpacing(8);
    FBrandLogo = new QLabel(brand);
    FBrandLogo->setObjectName(QStringLiteral("BrandLogo"));
    FBrandLogo->setFixedSize(96, 96);
    // The logo file may have any size; it is scaled to the fixed 96 × 96 label.
    FBrandLogo->setScaledContents(true);
    brandLayout->addWidget(FBrandLogo);
    FBrandProductLabel = MakeUpdateLabel(brand, "BrandProductLabel", 18, true, "#ffffff");
    FBrandVersionLabel = MakeUpdateLabel(brand, "BrandVersionLabel", 10, false, "#D8E6F7");
    FBrandTaglineLabel = MakeUpdateLabel(brand, "BrandTaglineLabel", 9, false, "#D8E6F7");
    FBrandTaglineLabel->setWordWrap(true);
    brandLayout->addWidget(FBrandProductLabel);
    brandLayout->addWidget(FBrandVersionLabel);
    brandLayout->addWidget(FBrandTaglineLabel);
    brandLayout->addStretch(1);
    root->addWidget(brand);

    auto* content = new QWidget(this);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(28, 28, 28, 20);
    contentLayout->setSpacing(10);

    auto* header = new QWidget(content);
    header->setObjectName(QStringLiteral("HeaderLayout"));
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(10);
    auto* headerGlyph = new QLabel(header);
    headerGlyph->setObjectName(QStringLiteral("HeaderGlyph"));
    headerGlyph->setPixmap(WhatsNewGlyph("sparkle", QColor(0x2B, 0x57, 0x9A), 28));
    headerLayout->addWidget(headerGlyph);
    auto* badge = new QWidget(header);
    badge->setObjectName(QStringLiteral("VersionBadge"));
    badge->setAttribute(Qt::WA_StyledBackground);
    badge->setStyleSheet(QStringLiteral("#VersionBadge{background:#E3F0FC;border:1px solid #9EC5EA;border-radius:13px}"));
    auto* badgeLayout = new QHBoxLayout(badge);
    badgeLayout->setContentsMargins(12, 3, 12, 3);
    FVersionBadgeLabel = MakeUpdateLabel(badge, "VersionBadgeLabel", 9, true, "#0F5D9E");
    badgeLayout->addWidget(FVersionBadgeLabel);
    headerLayout->addWidget(badge);
    headerLayout->addStretch(1);
    contentLayout->addWidget(header);

    FTitleLabel = MakeUpdateLabel(content, "TitleLabel", 16, true, "palette(window-text)");
    FIntroLabel = MakeUpdateLabel(content, "IntroLabel", 10, false, "palette(window-text)");
    contentLayout->addWidget(FTitleLabel);
    contentLayout->addWidget(FIntroLabel);

    auto* scroll = new QScrollArea(content);
    scroll->setObjectName(QStringLiteral("ChangesLayout"));
    // Lets the list take the width of the view, so the descriptions wrap and only their height has
    // to scroll.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent}"));
    auto* changes = new QWidget(scroll);
    changes->setStyleSheet(QStringLiteral("background:transparent"));
    auto* changesLayout = new QVBoxLayout(changes);
    changesLayout->setContentsMargins(0, 4, 6, 4);
    changesLayout->setSpacing(10);
    // Creates all slots up front, whether used or not, and keeps their widgets in three arrays
    // with the same index, so PrepareContent never has to build or delete any.
    for (int i = 0; i < ChangeSlots; ++i) {
        const QString number = QString::number(i + 1);
        auto* entry = new QWidget(changes);
        entry->setObjectName(QStringLiteral("Change%1Layout").arg(number));
        entry->setAttribute(Qt::WA_StyledBackground);
        // The number in the selector ties the border to this one frame; a rule without a selector
        // would pass it on to the labels inside.
        entry->setStyleSheet(QStringLiteral("#Change%1Layout{background:#ffffff;border:1px solid #DCE6F0;border-radius:6px}").arg(number));
        auto* entryLayout = new QHBoxLayout(entry);
        entryLayout->setContentsMargins(14, 12, 14, 12);
        entryLayout->setSpacing(12);
        auto* glyph = new QLabel(entry);
        glyph->setObjectName(QStringLiteral("Change%1Glyph").arg(number));
        glyph->setPixmap(WhatsNewGlyph(WhatsNewSlotGlyphs[static_cast<size_t>(i)], QColor(0x14, 0x67, 0xB3), 24));
        glyph->setAlignment(Qt::AlignTop);
        entryLayout->addWidget(glyph);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(3);
        auto* title = MakeUpdateLabel(entry, "", 11, true, "#172534");
        title->setObjectName(QStringLiteral("Change%1Title").arg(number));
        auto* description = MakeUpdateLabel(entry, "", 9.5, false, "#40505F");
        description->setObjectName(QStringLiteral("Change%1Description").arg(number));
        description->setWordWrap(true);
        texts->addWidget(title);
        texts->addWidget(description);
        entryLayout->addLayout(texts, 1);
        changesLayout->addWidget(entry);
        FChangeEntries[static_cast<size_t>(i)] = entry;
        FChangeTitles[static_cast<size_t>(i)] = title;
        FChangeDescriptions[static_cast<size_t>(i)] = description;
    }
    // Takes up the spare height, so a few entries stay at the top and are not pulled apart.
    changesLayout->addStretch(1);
    scroll->setWidget(changes);
    // The stretch factor gives the list all the height that header, intro and footer leave.
    contentLayout->addWidget(scroll, 1);

    auto* footer = new QWidget(content);
    footer->setObjectName(QStringLiteral("FooterLayout"));
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    footerLayout->addStretch(1);
    FCloseButton = new QPushButton(footer);
    FCloseButton->setObjectName(QStringLiteral("CloseButton"));
    FCloseButton->setMinimumWidth(120);
    FCloseButton->setDefault(true);
    footerLayout->addWidget(FCloseButton);
    contentLayout->addWidget(footer);
    root->addWidget(content, 1);

    connect(FCloseButton, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    FOpenModal = [](QDialog* ADialog) { return ADialog->exec(); };
    RefreshLocalization();
}

// Renews only the caption and the close button; the other texts are fetched anew by PrepareContent
// at each showing.
void TVelWhatsNewDialog::RefreshLocalization()
{
    setWindowTitle(UpdateText("whatsNew.caption", "Neu in Velmora"));
    FCloseButton->setText(UpdateText("common.close", "Schließen"));
    FCloseButton->setToolTip(QString::fromStdString(LocalizedDesignText("Fenster schliessen")));
}

// Returns the first logo that exists, or an empty string. The order matters: the folder beside the
// program wins over the two Assets folders. For the second place a program folder
// /src/build/ui/bin leads to /src/Assets/Branding, as three levels are removed.
std::string TVelWhatsNewDialog::FindBrandLogo(const std::string& AProgramFolder, const std::string& ACurrentFolder)
{
    namespace fs = std::filesystem;
    const fs::path program(AProgramFolder);
    const std::array<fs::path, 3> places { program / "Branding" / "velmora-mark.png",
        (program / ".." / ".." / ".." / "Assets" / "Branding" / "velmora-mark.png").lexically_normal(),
        fs::path(ACurrentFolder) / "Assets" / "Branding" / "velmora-mark.png" };
    for (const fs::path& place : places) {
        std::error_code error;
        // The overload with an error code does not throw, so an unreadable place counts as missing
        // and the search goes on.
        if (fs::is_regular_file(place, error))
            return place.string();
    }
    return {};
}

// Fills the dialog for one version and can be called again, since it sets every text and the
// visibility of each slot anew.
void TVelWhatsNewDialog::PrepareContent(const std::string& AVersion)
{
    const std::string logo = FindBrandLogo(QCoreApplication::applicationDirPath().toStdString(), QDir::currentPath().toStdString());
    // Without a logo file an empty pixmap clears the label, so no picture of an earlier call
    // remains.
    FBrandLogo->setPixmap(logo.empty() ? QPixmap() : QPixmap(QString::fromStdString(logo)));
    const QString version = QString::fromStdString(AVersion);
    setWindowTitle(UpdateText("whatsNew.caption", "Neu in Velmora"));
    FBrandProductLabel->setText(QStringLiteral("Velmora"));
    FBrandVersionLabel->setText(UpdateText("whatsNew.version", "Version") + QLatin1Char(' ') + version);
    FBrandTaglineLabel->setText(UpdateText("whatsNew.tagline", "Mail · Kalender · Kontakte"));
    FTitleLabel->setText(UpdateText("whatsNew.title", "Neu in Velmora"));
    FIntroLabel->setText(UpdateText("whatsNew.intro", "Das ist neu und verbessert:"));
    FVersionBadgeLabel->setText(version);
    FCloseButton->setText(UpdateText("common.close", "Schließen"));
    FCloseButton->setToolTip(QString::fromStdString(LocalizedDesignText("Fenster schliessen")));
    for (size_t i = 0; i < FChangeEntries.size(); ++i) {
        // Slots past the end of the table have no text to read. With three changes, indexes 0 to 2
        // are filled and the rest are hidden below.
        if (i < WhatsNewChanges.size()) {
            const TWhatsNewChange& change = WhatsNewChanges[i];
            FChangeTitles[i]->setText(UpdateText(change.TitleKey, change.Title));
            FChangeDescriptions[i]->setText(UpdateText(change.DescriptionKey, change.Description));
        }
        // Set for used slots too, so a slot hidden earlier comes back.
        FChangeEntries[i]->setVisible(i < WhatsNewChanges.size());
    }
}

// The content is set before the window is fitted to the display and opened, so the dialog appears
// with its texts in place. How it was closed is not reported.
void TVelWhatsNewDialog::Execute(const std::string& AVersion)
{
    PrepareContent(AVersion);
    FitFormToDisplay(this);
    RememberForegroundForm(this);
    FOpenModal(this);
}

}
