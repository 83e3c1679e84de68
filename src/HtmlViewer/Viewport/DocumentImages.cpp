/*
 * Gets images decoded or requested before painting needs them, by two routes. A local file is
 * read, decoded, shrunk and admitted to the image store within the call, and viewers are then told
 * by key. URLs found in a laid-out document or in plain HTML are handed to RequestImageLoad
 * instead. Both URL paths check the viewport's FAllowRemoteImages first, but only the document
 * walk reports remote keys to the load tracker.
 */
#include "HtmlViewer/Viewport/DocumentImages.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Images/ImageDecoding.h"
#include "HtmlViewer/Images/ImageLoadQueue.h"
#include "HtmlViewer/Images/ImageStore.h"
#include "HtmlViewer/MailPrep/RemoteImageLoadTracker.h"
#include "HtmlViewer/Resources/PreloadHints.h"
#include "HtmlViewer/Text/TextMeasurement.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unordered_set>

namespace HtmlViewer {

namespace {

bool IsBlank(const std::string& AText) { return Velmora::Core::Trim(AText).empty(); }

// The bytes of a regular file no larger than the decoder accepts; false otherwise (a
// device, a pipe or a directory is never opened).
bool ReadImageFile(const std::string& AFileName, std::string& ABytes)
{
    // The error_code overloads report a failed query through this variable instead of throwing, so
    // a missing file simply ends in false.
    std::error_code error;
    const std::filesystem::path path(AFileName);
    if (!std::filesystem::is_regular_file(path, error) || error)
        return false;
    const auto size = std::filesystem::file_size(path, error);
    // Checked before opening, so an empty or oversized file costs no read.
    if (error || size == 0 || size > MaxEncodedImageBytes)
        return false;
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        return false;
    ABytes.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    // A file that changed length after the size query, or a read that broke off, gives another
    // count and is refused; ABytes may then hold partial content.
    return ABytes.size() == size;
}

// One walk of RequestDocumentImages.
class TDocumentImageWalk {
public:
    explicit TDocumentImageWalk(THtmlViewerViewport& AViewport)
        : FViewport(AViewport)
    {
    }

    // Every URL of the walk passes through here. Repeats are not filtered: a URL named by both a
    // block and a hint reaches RequestImageLoad twice.
    void Request(const std::string& AUrl)
    {
        const std::string url(Velmora::Core::Trim(AUrl));
        if (url.empty())
            return;
        const bool remote = IsRemoteUrl(url);
        if (remote && !FViewport.FAllowRemoteImages)
            return;
        bool tracked = false;
        THtmlRemoteImageLoadTracker* tracker = FViewport.RemoteImageLoadTracker();
        if (remote && tracker && tracker->Active()) {
            const std::string key = NormalizeImageUrl(url);
            // A remote URL without a key cannot be announced, so it is still requested, but
            // untracked.
            if (!key.empty()) {
                tracker->AddExpected(key);
                tracked = true;
            }
        }
        RequestImageLoad(FViewport, url, tracked);
    }

    void RequestRuns(const std::vector<THtmlLayoutRun>& ARuns)
    {
        for (const THtmlLayoutRun& run : ARuns)
            if (run.Kind == mlrImage && !IsBlank(run.Object().ImageUrl))
                Request(run.Object().ImageUrl);
    }

    void ScanNestedHtml(const std::string& AHtml)
    {
        // The digest stands for the text, so two cells with the same nested HTML cause one scan.
        // The set lasts for one walk; a later walk scans again.
        if (IsBlank(AHtml) || !FScanned.insert(Md5Hex(AHtml)).second)
            return;
        for (const THtmlBrowserPreloadHint& hint : DiscoverPreloadHints(AHtml, {}))
            if (hint.Kind == hbpkImage)
                Request(hint.Url);
    }

private:
    THtmlViewerViewport& FViewport;
    std::unordered_set<std::string> FScanned;
};

// The HTML a cell shows as structured content: its nested document, else its content
// markup. The viewer's table adapters make the finer choice when they paint.
const std::string& CellStructuredHtml(const THtmlLayoutCell& ACell)
{
    // Returns a reference into the cell, valid only as long as the cell. A NestedHtml of spaces
    // alone counts as blank and yields ContentHtml.
    return IsBlank(ACell.NestedHtml) ? ACell.ContentHtml : ACell.NestedHtml;
}

}

bool RegisterLocalImage(THtmlViewerViewport&, const std::string& AUrl, const std::string& AFileName)
{
    // 1-3.
    const std::string key = NormalizeImageUrl(AUrl);
    std::string bytes;
    if (key.empty() || !ReadImageFile(AFileName, bytes))
        return false;
    THtmlDecodedImage image = DecodeImageFromBytes(bytes);
    if (image.Bitmap.IsNull() || image.Bitmap.Width() <= 0 || image.Bitmap.Height() <= 0)
        return false;
    // Must precede the downscaling: a 4000 x 3000 bitmap without a natural size records 4000 x
    // 3000, however small the cached bitmap becomes.
    if (!(image.NaturalSize.Width > 0 && image.NaturalSize.Height > 0))
        image.NaturalSize = { static_cast<float>(image.Bitmap.Width()), static_cast<float>(image.Bitmap.Height()) };
    DownscaleLargeBitmap(image.Bitmap);
    // 4. Replaces an earlier bitmap with its natural size; pending and back-off end.
    if (!AdmitImageBitmap(key, image.Bitmap, image.NaturalSize, true))
        return false;
    // Raised after the bitmap is admitted and before the viewers refresh, so the refresh already
    // runs under the new generation.
    RaiseGlobalImageGeneration();
    // 5.
    RefreshViewersForLoadedImages({ key });
    return true;
}

void RequestDocumentImages(THtmlViewerViewport& AViewport)
{
    // One walk serves blocks, cells and hints, which lets FScanned catch nested HTML repeated
    // across blocks.
    TDocumentImageWalk walk(AViewport);
    // 1. Blocks, their runs, nested HTML and cells.
    for (const THtmlLayoutBlock& block : AViewport.FBlocks) {
        walk.Request(block.MetaUrl);
        walk.Request(block.BackgroundImageUrl);
        walk.RequestRuns(block.Runs);
        walk.ScanNestedHtml(block.NestedHtml);
        for (const THtmlLayoutCell& cell : block.Table().CellItems) {
            walk.Request(cell.ImageUrl);
            walk.Request(cell.BackgroundImageUrl);
            walk.RequestRuns(cell.Runs);
            walk.ScanNestedHtml(CellStructuredHtml(cell));
        }
    }
    // 2. The document's image hints.
    for (const THtmlBrowserPreloadHint& hint : AViewport.FDocumentPreloadHints)
        if (hint.Kind == hbpkImage)
            walk.Request(hint.Url);
}

void PreloadImagesFromHtml(THtmlViewerViewport& AViewport, const std::string& AHtml)
{
    if (IsBlank(AHtml))
        return;
    std::unordered_set<std::string> requested;
    for (const THtmlBrowserPreloadHint& hint : DiscoverPreloadHints(AHtml, {})) {
        if (hint.Kind != hbpkImage)
            continue;
        const std::string key = NormalizeImageUrl(hint.Url);
        // Two hints that normalize to one key give one request, made with the first hint's URL.
        if (key.empty() || !requested.insert(key).second)
            continue;
        // A preload is no way around the consent: remote images only while allowed.
        if (IsRemoteUrl(key) && !AViewport.FAllowRemoteImages)
            continue;
        // Passed as untracked: a preload adds nothing to the keys a running remote-image load
        // waits for.
        RequestImageLoad(AViewport, hint.Url, false);
    }
}

}
