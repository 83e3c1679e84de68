// Saving and restoring the manager's arrangement: the layout string, layout files, named
// profiles in a profile folder and the automatic profile saved after every change.

#include "velDockManager/FloatingWindow.h"
#include "velDockManager/Manager.h"
#include "velDockManager/Panel.h"
#include "velDockManager/LayoutFile.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace velDockManager {

namespace {

using Json = nlohmann::ordered_json;
// Documents read: sorted objects, so a look-up or a repeated member is not a scan.
using ReadJson = nlohmann::json;
namespace fs = std::filesystem;

constexpr int KAutoSaveDelay = 900;

// Strips spaces and the control characters from tab to carriage return, independent of the locale.
// Text made only of these becomes empty, which the callers treat as missing.
std::string Trimmed(std::string_view AText)
{
    const auto isSpace = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    size_t begin = 0;
    size_t end = AText.size();
    while (begin < end && isSpace(static_cast<unsigned char>(AText[begin])))
        ++begin;
    while (end > begin && isSpace(static_cast<unsigned char>(AText[end - 1])))
        --end;
    return std::string(AText.substr(begin, end - begin));
}

// Characters no file system of the supported desktops accepts in a name, so that profile
// folders can be copied between machines.
bool IsValidFileName(std::string_view AName)
{
    // The bytes are taken as unsigned so that those of multi-byte UTF-8 characters, 128 and above,
    // do not turn negative and count as control characters.
    for (unsigned char c : AName)
        if (c < 32 || std::string_view("<>:\"/\\|?*").find(static_cast<char>(c)) != std::string_view::npos)
            return false;
    return true;
}

// The pointer refers into AObj and is valid only as long as that document lives. A missing member
// and one that is not an integer, such as 10.5, both give null.
const ReadJson* IntegerMember(const ReadJson& AObj, const char* AName)
{
    const auto it = AObj.find(AName);
    return it != AObj.end() && it->is_number_integer() ? &*it : nullptr;
}

}

std::string TvelDockManager::SaveLayoutToString()
{
    // Brings the model's bounds up to date with the windows on screen before it is written out.
    CaptureFloatingBounds();
    Json doc = FLayout.SaveToJSON();
    if (QWidget* form = window()) {
        // For a maximized window the normal rectangle is stored, so that leaving the maximized
        // state after a restore leads back to the former size.
        const QRect bounds = form->isMaximized() && form->normalGeometry().isValid() ? form->normalGeometry()
                                                                                      : form->geometry();
        Json placement = Json::object();
        placement["x"] = bounds.x();
        placement["y"] = bounds.y();
        placement["width"] = bounds.width();
        placement["height"] = bounds.height();
        placement["maximized"] = form->isMaximized();
        doc["mainWindow"] = std::move(placement);
    }
    // Invalid UTF-8 in a string is written as the replacement character; the default handler would
    // throw and the save would fail.
    return doc.dump(2, ' ', false, Json::error_handler_t::replace);
}

void TvelDockManager::CaptureFloatingBounds()
{
    for (auto& view : FFloatViews) {
        TvelDockSite* site = FLayout.FindSite(view->SiteId);
        // A view whose window is missing or hidden keeps the bounds the model already has.
        if (site && view->Window && view->Window->isVisible())
            site->SetBounds(view->Window->ScreenBounds());
    }
}

// Throws when the layout contradicts what a registered panel allows. It must run on a scratch
// model, before the real one is touched.
void TvelDockManager::ValidateLayout(TvelDockLayout& AScratch)
{
    for (auto& panel : FPanels) {
        TvelDockTabNode* node = AScratch.FindTabNode(panel->Id());
        TvelDockSite* site = node ? AScratch.SiteOf(node) : nullptr;
        if (site && site->Floating() && !panel->CanFloat())
            throw EvelDockLayoutError(Velmora::Core::FormatMessage(
                "Das feste Panel \"%s\" darf nicht schwebend wiederhergestellt werden.", {panel->Id()}));
        // A panel that cannot be closed has to be in a tab group or auto-hidden. One that can be
        // closed may be absent.
        if (!panel->CanClose() && !node && !AScratch.IsAutoHidden(panel->Id()))
            throw EvelDockLayoutError(
                Velmora::Core::FormatMessage("Das feste Panel \"%s\" fehlt im gespeicherten Layout.", {panel->Id()}));
    }
}

void TvelDockManager::LoadLayoutFromString(std::string_view AText)
{
    // Parsing without exceptions gives a discarded value for malformed text, which is not an
    // object either, so the check below covers both cases.
    const ReadJson doc = ReadJson::parse(AText.begin(), AText.end(), nullptr, false);
    if (!doc.is_object())
        throw EvelDockLayoutError("Layoutdaten sind kein gültiges JSON-Objekt.");
    std::vector<std::string> registered;
    registered.reserve(FPanels.size());
    for (auto& panel : FPanels)
        registered.push_back(panel->Id());
    {
        // The scratch model goes through the same two steps as FLayout below, so the arrangement
        // that was checked is the one that gets loaded.
        TvelDockLayout scratch;
        scratch.LoadFromJSON(&doc);
        scratch.RetainPanels(registered);
        ValidateLayout(scratch);
    }
    CloseFlyout();
    FLayout.LoadFromJSON(&doc);
    FLayout.RetainPanels(registered);
    // A layout may name a place on a display that is gone: keep every window reachable.
    for (int i = 0; i < FLayout.FloatingCount(); ++i) {
        TvelDockSite* site = FLayout.GetFloatingSite(i);
        // Only windows placed on the screen are clamped, as the work areas are in screen
        // coordinates; inner sites keep their bounds.
        if (!site->Inner())
            site->SetBounds(DockPlatform().ClampToDisplays(site->Bounds()));
    }
    if (FRestoreMainWindow)
        RestoreHostPlacement(doc);
    FLastActivePanel = std::string(1, '\0');
    Synchronize();
    // Windows kept from before the load take the loaded places too.
    for (auto& view : FFloatViews)
        if (TvelDockSite* site = FLayout.FindSite(view->SiteId); site && view->Window)
            view->Window->SetScreenBounds(site->Bounds());
    NotifyLayoutChanged();
}

// A missing or incomplete placement is no error: the host window simply stays where it is, and the
// rest of the layout still applies.
void TvelDockManager::RestoreHostPlacement(const ReadJson& ADoc)
{
    QWidget* form = window();
    const auto it = ADoc.find("mainWindow");
    if (!form || it == ADoc.end() || !it->is_object())
        return;
    const ReadJson* x = IntegerMember(*it, "x");
    const ReadJson* y = IntegerMember(*it, "y");
    const ReadJson* width = IntegerMember(*it, "width");
    const ReadJson* height = IntegerMember(*it, "height");
    if (!x || !y || !width || !height)
        return;
    const auto maximizedIt = it->find("maximized");
    const bool maximized = maximizedIt != it->end() && maximizedIt->is_boolean() && maximizedIt->get<bool>();
    // The window returns to its normal state first, so that the geometry set below becomes its
    // normal rectangle. Maximizing comes last for the same reason.
    form->setWindowState(form->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
    // A stored size of 120 by 90 becomes 200 by 150. The minimum is applied before clamping, which
    // may still shrink the window to the work area.
    const double w = std::max<double>(width->get<int64_t>(), 200);
    const double h = std::max<double>(height->get<int64_t>(), 150);
    const QRectF rect = DockPlatform().ClampToDisplays(
        QRectF(static_cast<double>(x->get<int64_t>()), static_cast<double>(y->get<int64_t>()), w, h));
    form->setGeometry(static_cast<int>(std::lround(rect.left())), static_cast<int>(std::lround(rect.top())),
        static_cast<int>(std::lround(rect.width())), static_cast<int>(std::lround(rect.height())));
    if (maximized)
        form->setWindowState(form->windowState() | Qt::WindowMaximized);
}

void TvelDockManager::SaveLayout(const std::string& AFileName)
{
    // The text is complete before the file is touched, so an error while building it leaves the
    // file as it was.
    WriteFileReplacing(AFileName, SaveLayoutToString());
}

void TvelDockManager::LoadLayout(const std::string& AFileName)
{
    std::string text = ReadWholeFile(AFileName);
    // Drops a UTF-8 byte order mark, which some editors put at the start of a file.
    if (text.size() > 2 && text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    LoadLayoutFromString(text);
}

std::string TvelDockManager::ProfileDirectoryPath() const
{
    if (!FProfileDirectory.empty())
        return FProfileDirectory;
    // Only the last extension is removed: "dock.demo.exe" gives the folder name "dock.demo".
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return (fs::path(data.toStdString()) / "Tervane Software GmbH" / program.toStdString() / "Layouts").string();
}

// Trimming serves the checks only. The file name is built from AName as given, so "Work" becomes
// "Work.json" and surrounding spaces remain part of the name.
std::string TvelDockManager::ProfileFileName(const std::string& AName) const
{
    const std::string trimmed = Trimmed(AName);
    if (trimmed.empty() || !IsValidFileName(AName) || trimmed == "." || trimmed == "..")
        throw EvelDockError(Velmora::Core::FormatMessage("Ungültiger Profilname \"%s\".", {AName}));
    return (fs::path(ProfileDirectoryPath()) / (AName + ".json")).string();
}

void TvelDockManager::SaveProfile(const std::string& AName)
{
    if (FLayoutStore) {
        // A store is only spared blank names; the rules for file names do not apply to it.
        if (Trimmed(AName).empty())
            throw EvelDockError("Layoutname fehlt.");
        FLayoutStore->Save(AName, SaveLayoutToString());
        return;
    }
    SaveLayout(ProfileFileName(AName));
}

void TvelDockManager::LoadProfile(const std::string& AName)
{
    if (FLayoutStore) {
        std::string text;
        // Blank stored text counts as not saved, in line with ProfileExists.
        if (!FLayoutStore->TryLoad(AName, text) || Trimmed(text).empty())
            throw EvelDockError(Velmora::Core::FormatMessage("Layout \"%s\" ist nicht gespeichert.", {AName}));
        // What was just read from the store need not be written back to it.
        struct TLoadingScope {
            bool& Flag;
            explicit TLoadingScope(bool& AFlag) : Flag(AFlag) { Flag = true; }
            // Runs on an exception too. If the flag stayed set after a failed load,
            // ScheduleAutoSave would do nothing from then on.
            ~TLoadingScope() { Flag = false; }
        } scope(FLoadingLayout);
        LoadLayoutFromString(text);
        return;
    }
    LoadLayout(ProfileFileName(AName));
}

bool TvelDockManager::ProfileExists(const std::string& AName) const
{
    if (FLayoutStore) {
        std::string text;
        return FLayoutStore->TryLoad(AName, text) && !Trimmed(text).empty();
    }
    std::error_code error;
    // A file system error reads as "does not exist", but an invalid name still throws from
    // ProfileFileName.
    return fs::is_regular_file(ProfileFileName(AName), error);
}

void TvelDockManager::DeleteProfile(const std::string& AName)
{
    if (FLayoutStore) {
        FLayoutStore->Delete(AName);
        return;
    }
    const std::string fileName = ProfileFileName(AName);
    std::error_code error;
    // Deleting a profile that does not exist is not an error.
    if (!fs::exists(fileName, error))
        return;
    // remove also returns false without an error when the file vanished after the check above;
    // only a real failure throws.
    if (!fs::remove(fileName, error) && error)
        throw Velmora::Core::Exception(Velmora::Core::FormatMessage(
            "Die Datei \"%s\" kann nicht gelöscht werden: %s", {fileName, error.message()}));
}

std::vector<std::string> TvelDockManager::ProfileNames() const
{
    if (FLayoutStore)
        return FLayoutStore->Names();
    std::vector<std::string> names;
    std::error_code error;
    // The error code takes the place of an exception, so a profile folder that does not exist yet
    // gives an empty list.
    for (fs::directory_iterator it(ProfileDirectoryPath(), error), end; !error && it != end; it.increment(error)) {
        const fs::path& path = it->path();
        // The extension is compared with its case, and only the last one is cut off: "a.b.json" is
        // listed as "a.b".
        if (path.extension() == ".json" && it->is_regular_file(error))
            names.push_back(path.stem().string());
    }
    // Sorted by byte value, so "Zoom" comes before "alpha". Names from a store keep the store's
    // order.
    std::sort(names.begin(), names.end());
    return names;
}

void TvelDockManager::SetAutoSaveName(const std::string& AName)
{
    // A blank name becomes empty, which turns automatic loading and saving off.
    FAutoSaveName = Trimmed(AName);
}

bool TvelDockManager::LoadAutoLayout()
{
    if (FAutoSaveName.empty() || !ProfileExists(FAutoSaveName))
        return false;
    // A profile that is rejected while loading is reported as false, and the reason is not passed
    // on.
    try {
        LoadProfile(FAutoSaveName);
        return true;
    } catch (...) {
        return false;
    }
}

void TvelDockManager::SaveAutoLayout()
{
    if (FAutoSaveName.empty() || FDestroying)
        return;
    try {
        SaveProfile(FAutoSaveName);
    } catch (...) {
        // The automatic profile is a convenience; a failed save keeps the previous one.
    }
}

void TvelDockManager::ScheduleAutoSave()
{
    if (FAutoSaveName.empty() || FLoadingLayout || !FAutoSaveTimer || FDestroying)
        return;
    // Each change starts the delay afresh: changes at 0, 500 and 1000 ms lead to one save at about
    // 1900 ms.
    FAutoSaveTimer->Stop();
    FAutoSaveTimer->Start(KAutoSaveDelay);
}

bool TvelDockManager::AutoSavePending() const
{
    return FAutoSaveTimer && FAutoSaveTimer->Active();
}

}
