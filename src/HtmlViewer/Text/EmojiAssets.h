#pragma once

// Emoji images: one 72 x 72 PNG per emoji sequence, named by its asset key, in a folder
// or in one zip archive. The source is found once per process, images load on demand
// into a process-wide cache under one lock, and an emoji grapheme is drawn as its
// image. Missing images are not errors: the emoji is drawn as text, and a key that
// failed once is not tried again. A damaged archive disables emoji images.
//
// Where the source is looked for, first match wins:
//   1. the environment variable VELMORA_EMOJI_ASSETS (a folder or a zip file);
//   2. <program folder>/Assets/Emojis/velmora-emojis.zip, then .../72x72;
//   3. <program folder>/../share/velmora/Assets/Emojis/velmora-emojis.zip, then
//      .../72x72 (the installed data folder).
// The current folder is never searched: a mail's attachment saved there must not
// become the program's emoji set.

#include "HtmlViewer/Text/Canvas.h"

#include <string>
#include <string_view>

namespace HtmlViewer {

inline constexpr const char* EmojiAssetsEnvironmentVariable = "VELMORA_EMOJI_ASSETS";

// The asset folder or archive as a full path, or empty.
std::string ResolveEmojiAssetRoot();
// Resolves the root on the first call only and opens the archive.
void EnsureEmojiAssetSource();
bool EmojiAssetExists(const std::string& AKey);
THtmlBitmap LoadEmojiBitmap(const std::string& AKey);
bool TryGetEmojiBitmap(std::string_view AGrapheme, THtmlBitmap& ABitmap, std::string& AKey);
void CloseEmojiAssetArchive();
// The emoji cluster (not its key) drawn stretched into ARect; false when no image.
bool DrawEmojiAsset(IHtmlCanvas* ACanvas, std::string_view AGrapheme, const TRectF& ARect, float AOpacity);

// Closes the archive and forgets the root, the cache and the missing keys, so the next
// lookup resolves the source again (tests and tools that switch sources).
void ResetEmojiAssets();

// The painting of the emoji text label (TVelEmojiText): a one-line caption whose emoji
// are images, in the local rectangle of the control. False, with nothing drawn, when
// the caption holds no emoji or word wrap is on: the plain label painting applies.
struct THtmlEmojiCaption {
    std::string Text;
    float FontSize = 12;
    THtmlFontStyles FontStyles = 0;
    std::string FontFamily;
    TAlphaColor Color = 0xFF000000;
    THtmlCanvasTextAlign HorizontalAlign = hctaLeading;
    THtmlCanvasTextAlign VerticalAlign = hctaCenter;
    bool WordWrap = false;
    float Opacity = 1;
};
bool PaintEmojiCaption(IHtmlCanvas& ACanvas, const TRectF& ALocalRect, const THtmlEmojiCaption& ACaption);

}
