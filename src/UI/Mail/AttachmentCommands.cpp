/*
 * Turns a received message's attachments into files the user can open or keep. Saving all of them
 * runs each one through the availability check, the name cleaning and the search for a free name
 * before copying, while opening and saving a single one act on the given attachment directly. Only
 * opening turns exceptions into status text; the two saving functions let them through.
 */
#include "UI/Mail/AttachmentCommands.h"

#include "Core/Utf8.h"
#include "Infrastructure/Storage/AttachmentProtection.h"
#include "UI/Views/UiLocalization.h"

#include <filesystem>

namespace Velmora::UI {

namespace fs = std::filesystem;

std::string SafeAttachmentFileName(const std::string& AName, const std::string& AFallback)
{
    std::string name = AName;
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    std::string cleaned;
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would count as negative and
    // umlauts would be lost.
    for (char c : name)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
            cleaned += c;
    cleaned = Core::TrimCopy(cleaned);
    if (cleaned.empty() || cleaned == "." || cleaned == "..") {
        // The fallback gets the same cleaning. The recursion ends because "Anlage" survives it,
        // and equal arguments return at once.
        if (AFallback != AName)
            return SafeAttachmentFileName(AFallback, "Anlage");
        return "Anlage";
    }
    return cleaned;
}

std::string FreeAttachmentTarget(const std::string& AFolder, const std::string& AName)
{
    std::error_code error;
    fs::path target = fs::path(AFolder) / AName;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as a
    // taken name.
    if (!fs::exists(fs::symlink_status(target, error)))
        return target.string();
    const fs::path name(AName);
    const std::string stem = name.stem().string();
    const std::string extension = name.extension().string();
    for (int number = 2;; ++number) {
        // Only the last extension is split off: "a.tar.gz" becomes "a.tar (2).gz".
        target = fs::path(AFolder) / (stem + " (" + std::to_string(number) + ")" + extension);
        if (!fs::exists(fs::symlink_status(target, error)))
            return target.string();
    }
}

bool AttachmentFileAvailable(const Domain::TMailAttachment& AAttachment)
{
    // With an error code the check returns false for an unreadable path and does not throw.
    std::error_code error;
    return !Core::TrimCopy(AAttachment.LocalPath).empty() && fs::is_regular_file(AAttachment.LocalPath, error);
}

std::string OpenAttachmentFile(const Domain::TMailAttachment* ASelected, const TAttachmentFileOpener& AOpener)
{
    if (ASelected == nullptr || !AttachmentFileAvailable(*ASelected))
        return LocalizedText("mailFrame.attachment.notLocal", "Die Anlage ist lokal noch nicht verfügbar.");
    try {
        // A received file never runs: one that may hold program code is refused.
        const std::string readable = Infrastructure::ReadableAttachmentPath(ASelected->LocalPath);
        if (AOpener)
            AOpener(readable, Infrastructure::fepRefuse);
        else
            Infrastructure::OpenFileWithShell(readable, Infrastructure::fepRefuse);
    } catch (const std::exception& AError) {
        return LocalizedText("mailFrame.attachment.openFailed", "Die Anlage konnte nicht geöffnet werden: ") + AError.what();
    }
    return {};
}

std::string SaveAttachmentCopy(const Domain::TMailAttachment& AAttachment, const std::string& ATarget)
{
    const fs::path parent = fs::path(ATarget).parent_path();
    // A bare name such as "a.pdf" has no parent, so there is no folder to make.
    if (!parent.empty())
        fs::create_directories(parent);
    Infrastructure::ExportAttachmentCopy(AAttachment.LocalPath, ATarget, true);
    return LocalizedText("compose.attachments.saved", "Die Anlage wurde gespeichert.");
}

std::string SaveAllAttachmentCopies(const std::vector<Domain::TMailAttachment>& AAttachments, const std::string& AFolder)
{
    int32_t saved = 0;
    for (const Domain::TMailAttachment& attachment : AAttachments) {
        if (attachment.IsInline || !AttachmentFileAvailable(attachment))
            continue;
        // Chosen after the previous copy was written, so two attachments named "scan.pdf" become
        // "scan.pdf" and "scan (2).pdf". If a copy throws, the earlier ones stay in the folder.
        const std::string target = FreeAttachmentTarget(AFolder, SafeAttachmentFileName(attachment.FileName, attachment.Id));
        Infrastructure::ExportAttachmentCopy(attachment.LocalPath, target, false);
        ++saved;
    }
    // Zero takes the plural text, whose default starts with a space because the number goes before
    // it.
    return saved == 1 ? LocalizedText("backstage.attachments.one", "Eine Anlage wurde gespeichert.")
                      : std::to_string(saved) + LocalizedText("backstage.attachments.many", " Anlagen wurden gespeichert.");
}

}
