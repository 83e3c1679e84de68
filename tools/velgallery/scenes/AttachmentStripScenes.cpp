// The attachment strip with the chips of a typical German business mail.

#include "../GalleryScene.h"

#include "UI/Views/AttachmentStrip.h"

#include <memory>

namespace {

using namespace Velmora;

// Builds an attachment strip with six fixed attachments and registers it under one scene name. The
// options may replace the 600 px width and switch to dark colours. The height is worked out from
// the width, so a height given in the options has no effect here.
std::unique_ptr<QWidget> MakeStrip(const GalleryScenes::TSceneOptions& AOptions)
{
    auto strip = std::make_unique<UI::TVelmoraAttachmentStrip>();
    const int width = AOptions.Width > 0 ? AOptions.Width : 600;
    if (AOptions.Dark)
        strip->ApplyPalette(0xFF1F2329, 0xFFE6EAF0, 0xFF9AA5B1, 0xFF3A414B, 0xFF264F78, 0xFF2A3038);
    auto add = [](const char* AId, const char* AName, int64_t ASize) {
        Domain::TMailAttachment attachment;
        attachment.Id = AId;
        attachment.FileName = AName;
        attachment.SizeBytes = ASize;
        return attachment;
    };
    strip->SetAttachments({ add("1", "Angebot_Kühlhaus_Nord_2026.pdf", 1'843'200),
        add("2", "Grundriss Obergeschoss.dwg", 5'120'000), add("3", "Fotos Baustelle.zip", 48'230'400),
        add("4", "Stundenzettel_Dezember.xlsx", 38'912), add("5", "README", 812), add("6", "Übergabe.eml", 91'000) });
    // The height is asked for after the attachments are set, so it can take the six chips at this
    // width into account; the cast drops any fraction.
    strip->resize(width, static_cast<int>(strip->RequiredHeightForWidth(static_cast<float>(width))));
    // The index counts from 0, so 2 picks "Fotos Baustelle.zip".
    strip->SetSelectedIndex(2);
    return strip;
}

const GalleryScenes::Registration chips("attachmentstrip.chips",
    "attachment strip at 600 px: six chips in two rows, the third selected", MakeStrip);

}
