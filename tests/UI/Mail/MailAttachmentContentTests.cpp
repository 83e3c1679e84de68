/*
 * Writes an inline image through the attachment store of an encrypted mailbox, lets the message
 * HTML resolve it, and then searches the disk for its plaintext. The key has to be registered for
 * the attachment root before the image is written, or the file would not be an envelope. The image
 * content is a readable marker, so a byte search finds any plain copy.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Core/Base64.h"
#include "Domain/MailEntities.h"
#include "Infrastructure/Storage/AttachmentProtection.h"
#include "UI/Mail/MailAttachmentContent.h"

namespace fs = std::filesystem;
using namespace Velmora;

namespace {

std::vector<std::string> FilesContaining(const fs::path& AFolder, const std::string& ANeedle)
{
    // A folder that cannot be opened yields the end iterator and so no hits, the same answer as a
    // folder without the needle.
    std::vector<std::string> hits;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(AFolder, error); it != fs::recursive_directory_iterator(); ++it) {
        if (!it->is_regular_file())
            continue;
        std::ifstream in(it->path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.find(ANeedle) != std::string::npos)
            hits.push_back(it->path().string());
    }
    return hits;
}

}

// An inline image of an encrypted mailbox is shown from memory: the message HTML gets a
// data URL, and no file anywhere holds the image's plaintext.
TEST(MailAttachmentContent, EncryptedInlineImagesBecomeDataUrlsWithoutPlaintextFiles)
{
    // The process id keeps test runs that go on side by side out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("velmora-inline-" + std::to_string(::getpid()));
    const std::string root = (folder / "attachments").string();
    Infrastructure::RegisterAttachmentKey(root, "mailbox-secret");
    const std::string marker = "PNG-PLAINTEXT-MARKER-31337";
    const std::string path = root + "/msg/logo.png";
    const std::vector<uint8_t> bytes(marker.begin(), marker.end());
    Infrastructure::WriteAttachmentBytes(path, bytes, false);
    // Without this check the search below could pass or fail for the wrong reason, as a plain file
    // would hold the marker itself.
    ASSERT_TRUE(Infrastructure::IsAttachmentEnvelope(path));

    Domain::TMailAttachment attachment;
    // The stored id carries angle brackets while the cid: link has none, so the two have to be
    // matched without them.
    attachment.ContentId = "<logo@mail>";
    attachment.IsInline = true;
    attachment.LocalPath = path;
    attachment.ContentType = "image/png";
    const std::string html = UI::ResolveInlineImages("<img src=\"cid:logo@mail\">", { attachment });
    EXPECT_EQ(html, "<img src=\"data:image/png;base64," + Core::Base64Encode(marker) + "\">");
    EXPECT_TRUE(FilesContaining(folder, marker).empty());
    const std::string views = Infrastructure::AttachmentViewDirectory();
    if (!views.empty()) {
        EXPECT_TRUE(FilesContaining(views, marker).empty());
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}
