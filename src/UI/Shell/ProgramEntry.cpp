#include "UI/Dialogs/ViewSettingsDialog.h"
#include "UI/Shell/ProgramEntry.h"

#include "Core/Exceptions.h"
#include "Core/HeapPolicy.h"
#include "Core/SafeFiles.h"
#include "Core/SelfTestModes.h"
#include "Core/Threading.h"
#include "HtmlViewer/Text/QtTextBackend.h"
#include "Infrastructure/Context/Context.h"
#include "Infrastructure/Shell/SingleInstance.h"
#include "Infrastructure/Storage/DataRootUpkeep.h"
#include "Infrastructure/Storage/PlatformCredentialVault.h"
#include "Infrastructure/Storage/StorageErrors.h"
#include "Infrastructure/Storage/StorageFiles.h"
#include "Infrastructure/Storage/StorageLayout.h"
#include "UI/Shell/BrowserResources.h"
#include "UI/Shell/GraphicsBackend.h"
#include "UI/Views/PlainTexts.h"
#include "velRibbon/Fonts/BrandFonts.h"
#include "UI/RichEditor/DocumentWorkspace.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Shell/ShellLocalization.h"
#include "UI/Shell/StartModes.h"
#include "UI/Shell/StartupForm.h"
#include "UI/Views/PrivateFolders.h"
#include "UI/Views/Theme.h"
#include "UI/Shell/StartupTrace.h"
#include "UI/Shell/ViewPreferences.h"

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtGui/QFontDatabase>
#include <QtWidgets/QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <filesystem>
#include <memory>
#include <thread>
#include <typeinfo>

extern "C" char __executable_start;

namespace Velmora::UI {

namespace {

// With VELMORA_TURN_TRACE_FILE set, a timer on the main thread notes every turn of the
// event loop that kept it from firing for more than 20 ms: a line "END GAP" per such
// turn, both in milliseconds (END on the monotonic clock, which other processes of the
// machine read alike), appended to that file.
void StartTurnTrace(QObject* AOwner)
{
    const char* name = std::getenv("VELMORA_TURN_TRACE_FILE");
    if (name == nullptr || *name == '\0')
        return;
    auto* timer = new QTimer(AOwner);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(5);
    auto last = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
    QObject::connect(timer, &QTimer::timeout, AOwner, [file = std::string(name), last] {
        const auto now = std::chrono::steady_clock::now();
        const double gap = std::chrono::duration<double, std::milli>(now - *last).count();
        *last = now;
        if (gap <= 20)
            return;
        const auto end = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
        char line[64];
        const int length = std::snprintf(line, sizeof line, "%lld %.1f\n", static_cast<long long>(end), gap);
        if (length > 0)
            Core::AppendToRegularFile(file, std::string_view(line, static_cast<size_t>(length)));
    });
    timer->start();
}

// The application object. Qt cannot carry an exception through its event loop, so an
// error escaping an event handler is kept here and ends the loop with code 1; the entry
// routine handles it after the loop as an error of the loop.
class TVelmoraApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* AReceiver, QEvent* AEvent) override
    {
        try {
            return QApplication::notify(AReceiver, AEvent);
        } catch (...) {
            Escaped(std::current_exception());
            return false;
        }
    }

    void Escaped(std::exception_ptr AError)
    {
        if (!FError)
            FError = AError;
        exit(1);
    }

    std::exception_ptr FError;
};

// "Velmora::Core::EArgumentException" → "EArgumentException".
std::string ShortTypeName(const std::type_info* AType)
{
    if (AType == nullptr)
        return "Exception";
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(AType->name(), nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && demangled ? demangled.get() : AType->name();
    size_t colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

// The trace line of an error of the program's error base escaping the loop. The raise
// address is not recorded by our errors; 0 stands for it.
void TraceUnhandled(const Core::Exception& AError, const std::type_info* AType)
{
    char place[96];
    std::snprintf(place, sizeof place, " [module=%016llX address=%016llX]",
        static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&__executable_start)), 0ull);
    WriteStartupTrace("UNHANDLED_EXCEPTION=" + ShortTypeName(AType) + ": " + AError.Message() + place);
}

void MigrateStorageBeforeStart()
{
    auto vault = std::make_shared<Infrastructure::TPlatformCredentialVault>();
    Infrastructure::TVelmoraStorageLayout::MigrateDefaultRootBeforeOpen(vault);
}

// The remote-image cache lives in "cache/remote-images" of the data root (kept 21
// days); making its folder also makes the data root on a first start.
void ConfigureImageCacheFolder()
{
    Infrastructure::TVelmoraStorageLayout layout(Infrastructure::TVelmoraStorageLayout::DefaultProfileFile());
    layout.EnsureDirectories();
    ConfigureRemoteImageCache(layout.RootDirectory());
}

// A short-lived controller applies the stored style before any window exists.
void ApplyStartupStyle()
{
    TVelmoraThemeController controller(Infrastructure::TVelmoraStorageLayout::DefaultRootDirectory());
    controller.ApplyGlobalStyle(controller.LoadPreferredStyle(), false);
}

void SplashStep(std::string_view AName, float AProgress)
{
    struct TStep {
        std::string_view Name, StatusKey, Status, DetailKey, Detail;
    };
    static constexpr TStep Steps[] = {
        { "ui", "startup.ui.status", "Oberfläche wird vorbereitet", "startup.ui.detail",
            "Fenster, Design und lokale Einstellungen werden geladen …" },
        { "tools", "startup.tools.status", "Werkzeuge werden vorbereitet", "startup.tools.detail",
            "Editoren und Dialoge werden sicher initialisiert …" },
        { "language", "startup.language.status", "Sprache wird angewendet", "startup.language.detail",
            "Menüs und Bedienelemente werden eingerichtet …" },
        { "mailboxes", "startup.mailboxes.status", "Postfächer werden geöffnet", "startup.mailboxes.detail",
            "Der lokale Datenbestand und die Arbeitsansicht werden verbunden …" },
    };
    for (const TStep& step : Steps)
        if (step.Name == AName)
            SetStartupProgressText(step.StatusKey, step.Status, step.DetailKey, step.Detail, AProgress);
}

bool HasDisplay()
{
    return std::getenv("QT_QPA_PLATFORM") != nullptr || std::getenv("DISPLAY") != nullptr
        || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

// Steps 3 to 22 of the start, with the guard held; the result is the exit code.
int RunWithGuard(int AArgc, char** AArgv)
{
    WriteStartupTrace("VELMORA_STORAGE_MIGRATION_BEGIN");
    MigrateStorageBeforeStart();
    // A profile that has no store yet (an older one has been moved into place by now) is
    // started for the first time.
    const bool firstStart = !std::filesystem::exists(Infrastructure::TVelmoraStorageLayout::DefaultProfileFile());
    WriteStartupTrace("VELMORA_STORAGE_READY");
    // Before anything reads the settings, the trace or the consents: private modes, no
    // link, FIFO or folder in a file's place, no litter of killed writes.
    Infrastructure::UpkeepDataRoot(Infrastructure::TVelmoraStorageLayout::DefaultRootDirectory());
    // Forwarded messages and browser views in clear that a killed run left.
    RemoveLeftClearTextFiles();
    WriteStartupTrace("DATA_ROOT_CHECKED");
    if (!Core::IsSynchronizedMessageManagerInstalled())
        throw Core::EInvalidOperation("Der synchronisierte FMX-Nachrichtenmanager konnte nicht aktiviert werden.");
    SelectGraphicsBackend(AArgc, AArgv);
    if (!HasDisplay())
        throw Core::EInvalidOperation(
            "Kein Bildschirm (DISPLAY, WAYLAND_DISPLAY oder QT_QPA_PLATFORM), auf dem Velmora erscheinen kann.");
    // Fontconfig reads its configuration when Qt first asks for fonts.
    HtmlViewer::UsePinnedFontConfiguration();
    // The application object comes before the fonts can be registered with it.
    TVelmoraApplication application(AArgc, AArgv);
    application.setQuitOnLastWindowClosed(false);
    StartTurnTrace(&application);
    ShowLabelsAndToolTipsAsPlainText(application);
    HtmlViewer::InstallQtTextBackend();
    // "Fonts/TervaneSans" beside the program, else the program folder itself.
    WriteStartupTrace(velRibbon::InstallBrandFonts() ? "BRAND_FONT_REGISTERED" : "BRAND_FONT_MISSING");
    ConfigureImageCacheFolder();
    InstallBrowserResourceTlsPolicy();
    // Form descriptions create the rich editor's controls and components by class name.
    RegisterProgramEditorClasses();
    WriteStartupTrace("HTML_CONFIGURED");
    WriteStartupTrace("APPLICATION_INITIALIZED");
    ApplyStartupStyle();
    WriteStartupTrace("STARTUP_STYLE_APPLIED");
    WriteGraphicsDiagnosticFile();

    if (IsHeadlessStartupSelfTest()) {
        RunHeadlessStartupSelfTest();
        return 0;
    }

    InitializeStartupLanguage();
    ShowStartupForm(firstStart);
    SplashStep("ui", 0.18f);
    // Registered here, created by the event loop when it starts (posted right before
    // the loop runs: the splash processes events while the dialogs are made, and the
    // window must not come before them).
    WriteStartupTrace("MAIN_FORM_CREATED");
    SplashStep("tools", 0.48f);
    RegisterViewSettingsDialog();
    // A call posted to the main thread meanwhile waits for one dialog, not for thirty.
    CreateApplicationDialogs([] { ProcessStartupEvents(); });
    SplashStep("language", 0.70f);
    SplashStep("mailboxes", 0.78f);
    WriteStartupTrace("APPLICATION_RUN");

    // The main window's creation and first show continue the start.
    QTimer::singleShot(0, &application, [&application] {
        TVelmoraMainForm* form = nullptr;
        try {
            form = new TVelmoraMainForm();
            form->setAttribute(Qt::WA_DeleteOnClose);
            QObject::connect(form, &QObject::destroyed, &application, [] { QCoreApplication::quit(); });
            form->FormCreate();
            form->show();
        } catch (...) {
            // A window whose creation failed is gone before the error is handled.
            if (form != nullptr) {
                QObject::disconnect(form, &QObject::destroyed, &application, nullptr);
                delete form;
            }
            application.Escaped(std::current_exception());
        }
    });
    int exitCode = 0;
    application.exec();
    StopRemoteImageCache();
    if (application.FError) {
        try {
            std::rethrow_exception(application.FError);
        } catch (const Core::Exception& error) {
            TraceUnhandled(error, abi::__cxa_current_exception_type());
            // A self-test run never ends as a success after an error: the dialog and
            // editor runs end here with 1, every other run through the last-chance
            // handler, which ends with 1 as well.
            if (!SwallowsEscapedErrors())
                throw;
            exitCode = 1;
        }
    }
    DestroyApplicationDialogs();
    if (StartupForm() != nullptr)
        delete StartupForm();
    return exitCode;
}

}

void RunHeadlessStartupSelfTest()
{
    std::string root;
    {
        Infrastructure::TVelmoraStorageLayout layout(Infrastructure::TVelmoraStorageLayout::DefaultProfileFile());
        layout.MigrateLegacyPreferences();
        root = layout.RootDirectory();
    }
    {
        TVelmoraViewPreferences preferences(root);
        preferences.Load();
        preferences.Save();
    }
    {
        Infrastructure::TVelmoraContext context(Infrastructure::TVelmoraStorageLayout::DefaultProfileFile(), true,
            Infrastructure::vwpAutomatic, nullptr);
    }
    std::string result = StartPath("VELMORA_STARTUP_SMOKE_RESULT");
    if (!result.empty())
        WriteSelfTestResultFile(result, "PASS");
    std::string stopFile = StartPath("VELMORA_STARTUP_SMOKE_STOP_FILE");
    if (!stopFile.empty()) {
        for (int i = 0; i < 2400; ++i) {
            std::error_code error;
            if (std::filesystem::exists(stopFile, error))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
}

void InitializeStartupLanguage()
{
    std::string tag = "auto";
    try {
        TVelmoraViewPreferences preferences(Infrastructure::TVelmoraStorageLayout::DefaultRootDirectory());
        preferences.Load();
        tag = preferences.FLanguageTag;
    } catch (...) {
        tag = "auto";
    }
    InitializeLocalization(ProgramLanguageFolder(), tag);
}

int RunProgram(int AArgc, char** AArgv)
{
    Core::KeepFreedHeapForReuse();
    StartStartupStopwatch();
    // What the file steps set aside or cannot do is a line of the start-up trace.
    Core::SetFileDiagnosticSink([](std::string_view AText) { WriteStartupTrace(AText); });
    WriteStartupTrace("PROGRAM_BEGIN");
    std::unique_ptr<Infrastructure::TBrimvaleSingleInstanceGuard> guard;
    int exitCode = 0;
    try {
        guard = std::make_unique<Infrastructure::TBrimvaleSingleInstanceGuard>(SingleInstanceName());
        WriteStartupTrace("SINGLE_INSTANCE_GUARD_CREATED");
        WriteStartupTrace("SINGLE_INSTANCE_ACQUIRE_BEGIN");
        if (!guard->TryAcquire())
            return 0;
        WriteStartupTrace("SINGLE_INSTANCE_ACQUIRED");
        exitCode = RunWithGuard(AArgc, AArgv);
    } catch (const std::exception& error) {
        // The last-chance handler: the lock goes first, then the report.
        guard.reset();
        std::fprintf(stderr, "Velmora: %s\n", error.what());
        Infrastructure::DisconnectPlatformCredentialVault();
        return 1;
    } catch (...) {
        guard.reset();
        std::fputs("Velmora: unbekannter Fehler.\n", stderr);
        return 1;
    }
    guard.reset();
    Infrastructure::DisconnectPlatformCredentialVault();
    return exitCode;
}

}
