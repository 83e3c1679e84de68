// The report preview view over a print template: the standard mail report of three pages,
// rendered with the report text measurer, at page width in an 800 x 600 scroll area, on the
// view's grey background in the light style and a dark one in the dark style.

#include "../GalleryScene.h"

#include "Application/Reporting/PrintData.h"
#include "Application/Reporting/StandardReports.h"
#include "velReport/Preview/View.h"
#include "velReport/Rendering/RenderEngine.h"
#include "velReport/Rendering/TextLayout.h"

#include <QScrollArea>
#include <QWidget>

#include <memory>

namespace {

const GalleryScenes::Registration reportPreviewView("reportpreview.view",
    "report preview 800 x 600 at page width over the standard mail print template of three pages, scrolled to the top",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
      // The view receives the pages as a raw pointer, so the box owns them; held in a local
      // variable they would be gone when this function returns.
      struct TReportPreviewGalleryWidget : QScrollArea {
        std::unique_ptr<velReport::TvrRenderedReport> Pages;
      };
      auto box = std::make_unique<TReportPreviewGalleryWidget>();
      box->setFrameShape(QFrame::NoFrame);
      // Width and height fall back separately: 1000 and 0 give 1000 x 600.
      box->resize(AOptions.Width > 0 ? AOptions.Width : 800, AOptions.Height > 0 ? AOptions.Height : 600);
      std::string body;
      // Eighty paragraphs, each ended by a line break, make the text long enough to run over
      // several pages. Fewer or shorter ones change the page count named in the description.
      for (int i = 1; i <= 80; ++i)
        body += "Absatz " + std::to_string(i) + ": Die Quartalszahlen liegen bei, mit Grüßen aus Köln und der Bitte um Rückmeldung.\r\n";
      auto report = Velmora::Application::CreateStandardReport(Velmora::Application::TBrimvaleReportKind::prkMail);
      // The data must be registered before Render, which takes its content from the report.
      report->RegisterDataSource(Velmora::Application::CreateReportData("Quartalszahlen", "Anna Arm <anna@example.org>",
          "18.12.2026", "An: bert@example.org", body));
      // The result is an object of its own, kept in the box, while the report itself ends with
      // this function.
      box->Pages = velReport::TvrRenderEngine::Render(report.get(), 46374.5, velReport::VrReportTextMeasurer());
      auto* view = new velReport::TvrPreviewView;
      // The scroll area takes ownership of the view here, which is why it is created with a plain
      // new and not deleted.
      box->setWidget(view);
      if (AOptions.Dark)
        view->SetBackground(0xFF2B2D31u);
      view->SetPages(box->Pages.get(), false);
      return box;
    });

} // namespace

#include "UI/Shell/ShellLocalization.h"
#include "UI/Views/UiLocalization.h"
#include "velReport/Preview/Frame.h"

#include <QMenu>

namespace {

// The preview frame over the three-page mail print template, rendered, at page width.
std::unique_ptr<velReport::TvrPreviewFrame> GalleryPreviewFrame(const GalleryScenes::TSceneOptions& AOptions)
{
  // The frame works on a raw report pointer, so the report is stored beside it. Callers see only
  // the base type, but the virtual destructor of QWidget releases this member too.
  struct TReportFrameGalleryWidget : velReport::TvrPreviewFrame {
    std::unique_ptr<velReport::TvrReport> Report;
  };
  auto frame = std::make_unique<TReportFrameGalleryWidget>();
  frame->resize(AOptions.Width > 0 ? AOptions.Width : 900, AOptions.Height > 0 ? AOptions.Height : 640);
  std::string body;
  for (int i = 1; i <= 120; ++i)
    body += "Absatz " + std::to_string(i) + ": Die Quartalszahlen liegen bei, mit Grüßen aus Köln und der Bitte um Rückmeldung.\r\n";
  frame->Report = Velmora::Application::CreateStandardReport(Velmora::Application::TBrimvaleReportKind::prkMail);
  frame->Report->RegisterDataSource(Velmora::Application::CreateReportData("Quartalszahlen", "Anna Arm <anna@example.org>",
      "18.12.2026", "An: bert@example.org", body));
  if (AOptions.Dark)
    frame->SetBackground(0xFF2B2D31u);
  // The report is handed over with its data source already registered, and Refresh follows once
  // report and background are set.
  frame->SetReport(frame->Report.get());
  frame->Controller().Refresh();
  return frame;
}

const GalleryScenes::Registration reportPreviewFrame("reportpreview.frame",
    "preview frame 900 x 640 with its tool bar over the three-page mail print template at page width",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> { return GalleryPreviewFrame(AOptions); });

const GalleryScenes::Registration reportPreviewFrameEnglish("reportpreview.frame-en", "the preview frame in English",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
      // The language is switched before the frame is built, so that texts fetched during
      // construction are already English. Nothing here switches it back afterwards.
      Velmora::UI::InitializeLocalization(Velmora::UI::ProgramLanguageFolder(), GalleryScenes::GalleryTag("en"));
      return GalleryPreviewFrame(AOptions);
    });

const GalleryScenes::Registration reportPreviewExportMenu("reportpreview.export-menu",
    "the preview frame's export menu as it drops down from the Export button",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
      // The frame is a member and not a Qt child, so it never appears in the holder. It has to
      // stay alive because the menu shown comes from it.
      struct TExportMenuGalleryWidget : QWidget {
        std::unique_ptr<velReport::TvrPreviewFrame> Frame;
      };
      auto holder = std::make_unique<TExportMenuGalleryWidget>();
      holder->Frame = GalleryPreviewFrame(AOptions);
      QMenu& menu = holder->Frame->ExportMenu();
      // Qt::Widget turns the menu from a popup window into an ordinary child that is drawn inside
      // the holder. Changing the parent also hides a widget, so the show() below is required.
      menu.setParent(holder.get(), Qt::Widget);
      menu.move(0, 0);
      menu.show();
      // The holder takes the menu's preferred size; the width and height options affect only the
      // unseen frame.
      holder->resize(menu.sizeHint());
      return holder;
    });

} // namespace
