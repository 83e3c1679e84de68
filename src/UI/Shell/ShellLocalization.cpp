#include "UI/Shell/ShellLocalization.h"

#include "Core/Localization.h"

#include <filesystem>
#include <memory>
#include <mutex>

namespace Velmora::UI {

namespace {

std::mutex GCatalogLock;
std::shared_ptr<Core::TVelmoraLocalizationCatalog> GCatalog;

std::shared_ptr<Core::TVelmoraLocalizationCatalog> Catalog()
{
    std::lock_guard guard(GCatalogLock);
    return GCatalog;
}

}

void InitializeLocalization(const std::string& ALanguageFolder, const std::string& ATag)
{
    auto catalog = std::make_shared<Core::TVelmoraLocalizationCatalog>(ALanguageFolder, "de");
    catalog->SetCurrentTag(ATag);
    std::lock_guard guard(GCatalogLock);
    GCatalog = std::move(catalog);
}

bool IsLocalizationInitialized() { return Catalog() != nullptr; }

std::string LocalizedText(std::string_view AKey, std::string_view AFallback)
{
    auto catalog = Catalog();
    return catalog ? catalog->Translate(AKey, AFallback) : std::string(AFallback);
}

std::string ProgramFolder()
{
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path().string() : program.parent_path().string();
}

std::string ProgramLanguageFolder() { return (std::filesystem::path(ProgramFolder()) / "Languages").string(); }

}
