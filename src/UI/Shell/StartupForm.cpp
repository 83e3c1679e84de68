/*
 * Shows a splash window while the program starts and reports the progress in it. One shared state
 * holds the window, the time it was shown and the clock and pause used for waiting.
 * ShowStartupForm creates the window, the progress functions pass their steps to its SetStep, and
 * CloseStartupForm holds it for the minimum time before deleting it. Without a window the
 * progress, event and close functions do nothing, so the start can call them either way. SetStep
 * paints at once and runs waiting events, because the start keeps the event loop from doing so.
 */
#include "UI/Shell/StartupForm.h"

#include "UI/Shell/ShellLocalization.h"
#include "UI/Shell/ShellText.h"

#include <QtCore/QDate>
#include <QtCore/QFileInfo>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <filesystem>
#include <thread>

namespace Velmora::UI {

namespace {

const QColor BackdropColour(0xF5, 0xF9, 0xFD);
const QColor BackdropBorderColour(0xBD, 0xD2, 0xE6);
const QColor BrandColour(0x2B, 0x57, 0x9A);
// The fourth value is the alpha, 38 of 255 or about 15 per cent, so the brand colour shows through
// the disc.
const QColor GlowColour(0x1B, 0xC0, 0xEA, 0x26);
const QColor ProductDetailColour(0xD8, 0xED, 0xFF);
const QColor WelcomeColour(0x17, 0x25, 0x34);
const QColor StatusColour(0x2B, 0x57, 0x9A);
const QColor StartupDetailColour(0x60, 0x70, 0x80);
const QColor TrackColour(0xDD, 0xE8, 0xF2);
const QColor FillColour(0x00, 0xA7, 0xE1);

// The right-hand column keeps a margin of 36 to the brand panel and to the window's edge; the
// texts and the progress track share it.
constexpr int ContentLeft = TVelmoraStartupForm::BrandPanelWidth + 36;
constexpr int ContentRight = TVelmoraStartupForm::ClientWidth - 36;

// The logo "velmora-mark.png" from the first place that has it.
QPixmap LoadLogo()
{
    namespace fs = std::filesystem;
    fs::path program = ProgramFolder();
    // The program's own folder wins, then a tree three levels above it, then the current
    // directory. From /w/build/bin/x the second place is /w/Assets/Branding.
    const fs::path places[] = {
        program / "Branding",
        fs::absolute(program / ".." / ".." / ".." / "Assets" / "Branding").lexically_normal(),
        fs::current_path() / "Assets" / "Branding",
    };
    for (const fs::path& folder : places) {
        fs::path file = folder / "velmora-mark.png";
        std::error_code error;
        // With the error code a folder that cannot be read does not throw and the next place is
        // tried. The first existing file ends the search even if it cannot be decoded; the pixmap
        // is then null, which paintEvent tests for.
        if (fs::exists(file, error))
            return QPixmap(QString::fromStdString(file.string()));
    }
    return {};
}

// The clock and the pause are replaceable, so the minimum time can run without real waiting.
struct TSplashState {
    TVelmoraStartupForm* Form = nullptr;
    std::chrono::steady_clock::time_point ShownAt;
    TStartupClock Clock = [] { return std::chrono::steady_clock::now(); };
    TStartupPause Pause = [](std::chrono::milliseconds ADuration) { std::this_thread::sleep_for(ADuration); };
};

TSplashState& Splash()
{
    // Created on first use and holds the window as a plain pointer, so the end of the process does
    // not delete a window left open; CloseStartupForm does that.
    static TSplashState state;
    return state;
}

}

QString StartupFooterText(int AYear)
{
    return QStringLiteral("© %1 Tervane · Velmora").arg(AYear);
}

TVelmoraStartupForm::TVelmoraStartupForm(QWidget* AParent)
    : QWidget(AParent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("TVelmoraStartupForm"));
    setFixedSize(ClientWidth, ClientHeight);
    // These are the texts for a returning user; SetFirstStart and SetStep replace them later.
    FWelcome = ShellText("startup.welcome", "Willkommen zurück");
    FStatus = ShellText("startup.status", "Velmora wird gestartet");
    FDetail = ShellText("startup.detail", "Die Arbeitsumgebung wird vorbereitet …");
    FLogo = LoadLogo();
    ApplyProductTexts();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TVelmoraStartupForm::SetFirstStart(bool AFirstStart)
{
    FWelcome = AFirstStart ? ShellText("startup.welcome.first", "Willkommen bei Velmora")
                           : ShellText("startup.welcome", "Willkommen zurück");
    // Only queues the paint; the SetStep that follows in ShowStartupForm brings it to the screen.
    update();
}

void TVelmoraStartupForm::ApplyProductTexts()
{
    setWindowTitle(QStringLiteral("Velmora"));
    FFooter = StartupFooterText(QDate::currentDate().year());
}

void TVelmoraStartupForm::SetStep(const QString& AStatus, const QString& ADetail, float AProgress)
{
    // Reads the year again at each step, so the footer stays right when a start runs past New
    // Year.
    ApplyProductTexts();
    FStatus = AStatus;
    FDetail = ADetail;
    // Keeps the bar inside its track: 1.2 becomes 1.0 and a negative value 0.
    FProgress = std::clamp(AProgress, 0.0f, 1.0f);
    repaint();
    // Handlers can run inside this call, so it stays the last step and no field is touched after
    // it.
    QCoreApplication::processEvents();
}

QRect TVelmoraStartupForm::ProgressTrackRect() const
{
    return QRect(ContentLeft, 268, ContentRight - ContentLeft, 8);
}

int TVelmoraStartupForm::ProgressFillWidth() const
{
    // Adding 0.5 before the cut rounds to the nearest pixel: on a track 311 wide, 0.08 gives
    // 24.88, then 25.38, and so 25 where a plain cut gives 24.
    return static_cast<int>(ProgressTrackRect().width() * FProgress + 0.5f);
}

void TVelmoraStartupForm::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), BackdropColour);

    QRect brand(0, 0, BrandPanelWidth, ClientHeight);
    painter.fillRect(brand, BrandColour);
    QPoint brandCentre(BrandPanelWidth / 2, 140);
    painter.setPen(Qt::NoPen);
    painter.setBrush(GlowColour);
    painter.drawEllipse(brandCentre, 97, 97);
    // Without a logo the glow disc stays empty and the rest of the panel is painted as usual.
    if (!FLogo.isNull())
        painter.drawPixmap(QRect(brandCentre.x() - 78, brandCentre.y() - 78, 156, 156),
            FLogo.scaled(156, 156, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    painter.setPen(Qt::white);
    painter.setFont(BrandFont(26, true));
    painter.drawText(QRect(0, 248, BrandPanelWidth, 44), Qt::AlignCenter, QStringLiteral("Velmora"));
    painter.setPen(ProductDetailColour);
    painter.setFont(BrandFont(10, false));
    // Looked up at each paint, unlike the stored texts of the right-hand column, so it follows the
    // current language by itself.
    painter.drawText(QRect(0, 292, BrandPanelWidth, 22), Qt::AlignCenter,
        ShellText("whatsNew.tagline", "Mail · Kalender · Kontakte"));

    int width = ContentRight - ContentLeft;
    painter.setPen(WelcomeColour);
    painter.setFont(BrandFont(20, true));
    painter.drawText(QRect(ContentLeft, 72, width, 40), Qt::AlignLeft | Qt::AlignVCenter, FWelcome);
    QFont statusFont = BrandFont(13, true);
    painter.setFont(statusFont);
    painter.setPen(StatusColour);
    // The status has a single line and is shortened to the column's width; the detail wraps in its
    // own area.
    painter.drawText(QRect(ContentLeft, 132, width, 28), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(statusFont).elidedText(FStatus, Qt::ElideRight, width));
    painter.setFont(BrandFont(10.5, false));
    painter.setPen(StartupDetailColour);
    painter.drawText(QRect(ContentLeft, 166, width, 80), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, FDetail);

    QRect track = ProgressTrackRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(TrackColour);
    painter.drawRoundedRect(track, 4, 4);
    int fill = ProgressFillWidth();
    // At zero only the empty track is seen.
    if (fill > 0) {
        painter.setBrush(FillColour);
        painter.drawRoundedRect(QRect(track.left(), track.top(), fill, track.height()), 4, 4);
    }
    painter.setPen(StartupDetailColour);
    painter.setFont(BrandFont(9, false));
    painter.drawText(QRect(ContentLeft, ClientHeight - 40, width, 24), Qt::AlignLeft | Qt::AlignVCenter, FFooter);

    // Without antialiasing the one-pixel frame falls on whole pixels and stays sharp. It is drawn
    // last, so that it also lies over the brand panel.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(BackdropBorderColour, 1));
    // An outline of width 1 reaches one pixel beyond the rectangle's size, so without the -1 the
    // right and bottom edges would fall outside the window.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void ShowStartupForm(bool AFirstStart)
{
    TSplashState& splash = Splash();
    // A call while the window exists changes nothing, not even the welcome text; after
    // CloseStartupForm a new window can be made.
    if (splash.Form != nullptr)
        return;
    splash.Form = new TVelmoraStartupForm();
    splash.Form->SetFirstStart(AFirstStart);
    // The minimum time counts from here. A replacement clock must be set before this line, or the
    // start and the later readings come from different clocks.
    splash.ShownAt = splash.Clock();
    splash.Form->show();
    splash.Form->raise();
    // This first step also paints the window and runs the waiting events, so it is on screen
    // before the start goes on.
    SetStartupProgressText("startup.ui.status", "Oberfläche wird vorbereitet", "startup.ui.detail",
        "Fenster, Design und lokale Einstellungen werden geladen …", 0.08f);
}

void SetStartupProgress(const QString& AStatus, const QString& ADetail, float AProgress)
{
    if (TVelmoraStartupForm* form = Splash().Form)
        form->SetStep(AStatus, ADetail, AProgress);
}

void SetStartupProgressText(std::string_view AStatusKey, std::string_view AStatusFallback, std::string_view ADetailKey,
    std::string_view ADetailFallback, float AProgress)
{
    // Spares the two catalogue lookups when there is no window to show them.
    if (Splash().Form == nullptr)
        return;
    SetStartupProgress(ShellText(AStatusKey, AStatusFallback), ShellText(ADetailKey, ADetailFallback), AProgress);
}

void CloseStartupForm()
{
    TSplashState& splash = Splash();
    if (splash.Form == nullptr)
        return;
    // A quick start waits here in pauses of 10 ms, with events still handled; once the minimum has
    // passed, the loop is skipped. Clock or pause must move the time forward, or the loop does not
    // end.
    while (splash.Clock() - splash.ShownAt < MinimumStartupFormTime) {
        QCoreApplication::processEvents();
        splash.Pause(std::chrono::milliseconds(10));
    }
    TVelmoraStartupForm* form = splash.Form;
    // Cleared before the window is hidden and deleted, so that code running meanwhile finds no
    // window and not a dying one.
    splash.Form = nullptr;
    form->hide();
    delete form;
}

TVelmoraStartupForm* StartupForm() { return Splash().Form; }

void ProcessStartupEvents()
{
    // Once the splash is gone this does nothing, and events are left to the normal loop.
    if (Splash().Form != nullptr)
        QCoreApplication::processEvents();
}

// Both must be callable, since they are used without a test. They stay in force for later splash
// windows too, as closing does not restore the defaults.
void SetStartupFormClock(TStartupClock AClock, TStartupPause APause)
{
    Splash().Clock = std::move(AClock);
    Splash().Pause = std::move(APause);
}

}
