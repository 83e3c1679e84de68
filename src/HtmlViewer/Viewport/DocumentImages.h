#pragma once

// Putting the images of a document into the shared bitmap cache before a paint asks for
// them: an image file the program registers under a URL (an inline attachment under its
// cid: URL, an image inserted into a draft), every image of the document on display, and
// every image an HTML text names. Remote images are requested only while the viewport
// allows them, and while a user's remote-image load is tracked each remote key is
// announced to the tracker before it is requested.

#include <string>

namespace HtmlViewer {

class THtmlViewerViewport;

// Loads AFileName (a regular file of at most 32 MiB) at once and caches it under the
// key of AUrl, replacing an earlier bitmap; the live viewers showing it refresh. False
// (and nothing changed) for an empty key, a missing or unreadable file or no image.
bool RegisterLocalImage(THtmlViewerViewport& AViewport, const std::string& AUrl, const std::string& AFileName);
// Requests every image of the displayed document: those of its blocks, runs, cells and
// nested HTML (each nested text scanned once), then its image preload hints.
void RequestDocumentImages(THtmlViewerViewport& AViewport);
// Requests each image an HTML text names once, without showing the text.
void PreloadImagesFromHtml(THtmlViewerViewport& AViewport, const std::string& AHtml);

}
