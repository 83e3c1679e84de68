#pragma once

// IHtmlClipboard over the desktop clipboard through Qt (QClipboard, QMimeData), for the
// HTML editor's copy and paste. The clipboard routines of the application layer speak in
// the formats of the HTML clipboard format; a Linux desktop (X11 or Wayland) keeps MIME
// targets instead, and this class maps one onto the other:
//
// | Format                  | Target                                          |
// |-------------------------|-------------------------------------------------|
// | "HTML Format" (CF_HTML) | "text/html": the HTML document itself, UTF-8     |
// | "CF_UNICODETEXT"        | "text/plain;charset=utf-8" (and Qt's text)      |
// | "PNG", "image/png"      | "image/png"                                     |
// | "JFIF"                  | "image/jpeg"                                    |
// | "CF_DIBV5", "CF_DIB"    | "image/bmp" without its 14-byte file header     |
//
// Reading "HTML Format" wraps the target's document into a CF_HTML payload: the
// document lies between StartHTML and EndHTML, and the fragment is what stands between
// the "<!--StartFragment-->" and "<!--EndFragment-->" comments when the document has
// both (as browsers and this program write them), else the content of the document's
// body element when it has a body start tag, else the whole document. A document
// in UTF-16 (with a byte order mark) is read as such. Writing "HTML Format" unwraps the
// payload: the target holds the bytes from StartHTML to EndHTML (the whole payload
// after its header when those offsets do not hold), without terminating zeros.
// "CF_UNICODETEXT" goes in and out as UTF-16LE with one terminating zero character.
//
// The desktop clipboard has no lock: Open succeeds whenever the application's clipboard
// is there and the caller is on the user-interface thread. Empty clears it; each SetData
// puts everything set since Empty on the clipboard at once (a Qt clipboard owner
// publishes one QMimeData) and gives false when the clipboard does not then offer the
// format. Everything runs on the user-interface thread of a QGuiApplication, whose event
// loop must run for other programs to read what was written.

#include "Application/Clipboard/ClipboardHtml.h"

#include <memory>
#include <string>
#include <string_view>

namespace Velmora::UI {

class TQtHtmlClipboard : public Application::IHtmlClipboard {
public:
    TQtHtmlClipboard();
    ~TQtHtmlClipboard() override;

    bool IsFormatAvailable(std::string_view AFormat) override;
    bool Offers(std::string_view AFormat) override;
    bool Open() override;
    void Close() override;
    bool TryGetData(std::string_view AFormat, size_t AMaximum, std::string& AData) override;
    bool Empty() override;
    bool SetData(std::string_view AFormat, std::string AData) override;

private:
    struct TState;
    std::unique_ptr<TState> FState;
};

// The CF_HTML payload of a "text/html" document (see above); no terminating zero.
std::string WrapHtmlDocumentAsCfHtml(std::string_view ADocument);
// The document of a CF_HTML payload (see above).
std::string UnwrapCfHtmlDocument(std::string_view APayload);

}
