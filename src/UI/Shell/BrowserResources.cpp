#include "UI/Shell/BrowserResources.h"

#include "HtmlViewer/Resources/PersistentImageCache.h"
#include "HtmlViewer/Resources/ResourceLoader.h"
#include "HtmlViewer/Viewport/DocumentPreloads.h"
#include "Infrastructure/Net/Tls.h"
#include "Infrastructure/Storage/StorageErrors.h"
#include "Infrastructure/Storage/StorageFiles.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Velmora::UI {

void InstallBrowserResourceTlsPolicy()
{
    HtmlViewer::SetBrowserTlsPolicy([](void* ACurlHandle) {
        // libcurl keeps a pointer to the handler for the handle's transfers, so handlers
        // live for the process: one per CA bundle file, which FindCaBundle looks up anew
        // for every request (a "cacert.pem" placed later is used from then on).
        static std::mutex lock;
        static std::map<std::string, std::unique_ptr<Infrastructure::TTlsIoHandler>> handlers;
        const std::string bundle = Infrastructure::FindCaBundle();
        Infrastructure::TTlsIoHandler* handler = nullptr;
        {
            std::lock_guard guard(lock);
            auto& slot = handlers[bundle];
            if (!slot)
                // The policy does not depend on the host; libcurl checks the host itself.
                slot = std::make_unique<Infrastructure::TTlsIoHandler>("resource-loader", bundle);
            handler = slot.get();
        }
        handler->ApplyToCurl(ACurlHandle);
    });
}

void ConfigureRemoteImageCache(const std::string& ADataRoot)
{
    const std::string cache = (std::filesystem::path(ADataRoot) / "cache" / "remote-images").string();
    if (int error = Infrastructure::StorageFiles::CreatePrivateDirectories(cache); error != 0)
        throw Infrastructure::EDirectoryNotFound(
            "Der Ordner " + cache + " kann nicht angelegt werden: " + Infrastructure::StorageFiles::SystemErrorText(error), error);
    HtmlViewer::ConfigurePersistentImageCache(cache, 21);
}

void StopRemoteImageCache()
{
    // The preload fetches end before the stores they fill.
    HtmlViewer::StopDocumentPreloads();
    HtmlViewer::ShutdownPersistentImageCache();
}

}
