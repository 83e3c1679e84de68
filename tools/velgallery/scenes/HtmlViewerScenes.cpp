// The HTML viewer control: a small order mail loaded through the preparation, a mail of
// old table layout wider than the pane, and the loading text shown before a mail arrives.

#include "../GalleryScene.h"

#include "HtmlViewer/Control/HtmlViewer.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

#include <QApplication>

#include <memory>

namespace {

using HtmlViewer::THtmlViewer;

// A mail of the kind the reading pane shows most: a banner, a greeting, a box with the
// order, a rule and a footer, with one remote image that stays blocked.
constexpr const char* FixtureMail = R"html(<!DOCTYPE html>
<html><head><style>
  body { margin: 0; font-family: sans-serif; color: #1F2933; }
  .banner { background: #2B72D6; color: #FFFFFF; padding: 18px 24px; font-size: 20px; }
  .box { background: #F1F5F9; border-radius: 8px; padding: 12px 16px; margin: 16px 24px; }
  p { margin: 12px 24px; }
  hr { border: 0; border-top: 1px solid #C8D1DC; margin: 16px 24px; }
  .footer { color: #6B7785; font-size: 12px; }
</style></head>
<body>
  <div class="banner">Ihre Bestellung ist unterwegs</div>
  <p>Hallo Frau Berger,</p>
  <p>vielen Dank für Ihre Bestellung. Das Paket hat unser Lager heute verlassen.</p>
  <div class="box">Bestellnummer 2026-48213<br>Lieferung voraussichtlich am Freitag, 19. Dezember</div>
  <img src="https://images.example.invalid/tracking-pixel.png" width="1" height="1">
  <hr>
  <p class="footer">Kühlhaus Nord GmbH · Hafenstraße 12 · 20457 Hamburg</p>
</body></html>)html";

// A newsletter of the early 2000s: a fixed-width table of 760 px with a framed price
// table (border attribute), wider than the pane it is shown in.
constexpr const char* WideMail = R"html(<html><body bgcolor="#ffffff">
<table width="760" cellpadding="4" cellspacing="0" border="0"><tr>
<td width="560" valign="top"><font face="Arial" size="+1"><b>Angebote der Woche</b></font><br>
<font face="Arial" size="-1">Alle Preise gelten bis Samstag. Solange der Vorrat reicht.</font>
<table border="1" cellpadding="4"><tr><th>Artikel</th><th>Preis</th></tr>
<tr><td>Kaffee, 500 g</td><td>4,99 EUR</td></tr><tr><td>Tee, 100 Beutel</td><td>3,49 EUR</td></tr></table></td>
<td width="200" valign="top" bgcolor="#ffeecc"><font face="Arial" size="-1">Rechte Spalte: Gutschein am Ende</font></td>
</tr></table></body></html>)html";

std::unique_ptr<THtmlViewer> MakeViewer(const GalleryScenes::TSceneOptions& AOptions)
{
    auto viewer = std::make_unique<THtmlViewer>();
    viewer->setAttribute(Qt::WA_DontShowOnScreen, true);
    viewer->show();
    viewer->resize(AOptions.Width > 0 ? AOptions.Width : 640, AOptions.Height > 0 ? AOptions.Height : 360);
    QApplication::processEvents();
    return viewer;
}

std::unique_ptr<QWidget> MakeMail(const GalleryScenes::TSceneOptions& AOptions)
{
    auto viewer = MakeViewer(AOptions);
    viewer->LoadHtml(FixtureMail);
    return viewer;
}

std::unique_ptr<QWidget> MakeWideMail(const GalleryScenes::TSceneOptions& AOptions)
{
    GalleryScenes::TSceneOptions options = AOptions;
    options.Width = AOptions.Width > 0 ? AOptions.Width : 480;
    auto viewer = MakeViewer(options);
    viewer->LoadHtml(WideMail);
    QApplication::processEvents();
    return viewer;
}

std::unique_ptr<QWidget> MakeLoading(const GalleryScenes::TSceneOptions& AOptions)
{
    auto viewer = MakeViewer(AOptions);
    viewer->ShowLoading("Nachricht wird geladen ...");
    return viewer;
}

const GalleryScenes::Registration htmlViewerMail("htmlviewer.mail",
    "viewer control at 640 x 360 showing a prepared order mail, remote image blocked", MakeMail);
const GalleryScenes::Registration htmlViewerWide("htmlviewer.widemail",
    "viewer control at 480 x 360 showing a 760 px table mail with a framed table: horizontal scroll bar", MakeWideMail);
const GalleryScenes::Registration loading("htmlviewer.loading", "viewer control showing a loading text", MakeLoading);

}
