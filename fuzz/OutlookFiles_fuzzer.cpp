// Fuzz target of the Outlook readers of the import: a message file or template (.msg,
// .oft: an OLE compound file, read through libgsf), a personal folders file (.pst, read
// through libpff) with its folder tree walked item by item, and the compressed RTF of a
// body. The input's first bytes choose: a compound file's signature, a data file's
// "!BDN", anything else is RTF (compressed, and as it stands). Every attachment's content
// is read, embedded messages among them. Contract: no sanitizer report, only our
// Exception types escape, and what is read stays within the bounds of the readers.

#include "FuzzSupport.h"

#include "Core/Exceptions.h"
#include "Infrastructure/Files/OutlookImport.h"
#include "Infrastructure/Files/OutlookRtf.h"

#include <cstdio>
#include <memory>
#include <string>

#include <unistd.h>

using namespace Velmora;
using namespace Velmora::Infrastructure;
using VelmoraFuzz::Check;

namespace {

// The readers open files by name: the input as a file of this process.
class TOutlookFuzzFile {
public:
    TOutlookFuzzFile(std::string_view ABytes, const char* AExtension)
        : FPath("/tmp/velmora-outlook-fuzz-" + std::to_string(::getpid()) + AExtension)
    {
        std::FILE* file = std::fopen(FPath.c_str(), "wb");
        Check(file != nullptr);
        Check(std::fwrite(ABytes.data(), 1, ABytes.size(), file) == ABytes.size());
        std::fclose(file);
    }
    ~TOutlookFuzzFile() { std::remove(FPath.c_str()); }
    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
};

void ReadAttachments(const TOutlookItemRecord& AItem)
{
    for (const TOutlookAttachmentRecord& attachment : AItem.Attachments)
        if (attachment.Content) {
            try {
                (void)attachment.Content();
            } catch (const Core::Exception&) {
            }
        }
}

void WalkFolder(IOutlookFolderSource& AFolder, int ADepth)
{
    (void)AFolder.Name();
    const int32_t items = AFolder.ItemCount();
    for (int32_t i = 0; i < items; ++i) {
        try {
            ReadAttachments(AFolder.ReadItem(i));
        } catch (const Core::Exception&) {
        }
    }
    // Folder trees nested deeper than this are no file a user has.
    if (ADepth >= 32)
        return;
    const int32_t folders = AFolder.FolderCount();
    for (int32_t i = 0; i < folders; ++i)
        WalkFolder(*AFolder.Folder(i), ADepth + 1);
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input = VelmoraFuzz::Text(data, size);
    try {
        if (input.starts_with("\xD0\xCF\x11\xE0")) {
            const TOutlookFuzzFile file(input, ".msg");
            ReadAttachments(ReadMsgFileItem(file.Path()));
        } else if (input.starts_with("!BDN")) {
            const TOutlookFuzzFile file(input, ".pst");
            const std::unique_ptr<IOutlookFolderSource> root = OpenPstFolderTree(file.Path());
            WalkFolder(*root, 0);
        } else {
            if (const std::optional<std::string> rtf = OutlookItems::DecompressOutlookRtf(input))
                (void)OutlookItems::ReadOutlookRtfBody(*rtf, 1252);
            (void)OutlookItems::ReadOutlookRtfBody(input, 1252);
        }
    } catch (const Core::Exception&) {
    }
    return 0;
}
