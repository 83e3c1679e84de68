// The texts the preview writes itself follow the program's language: the page numbers
// of the footer, the placeholders of pictures, and the title and the empty document's
// prompt until the host gives its own, in English once the program's
// localisation is English and in German again after a switch back.

#include "PreviewTestSupport.h"

#include "velRichEditor/Preview/DocumentPreview.h"

#include "Core/Localization.h"
#include "UI/Views/UiLocalization.h"

#include <QGraphicsScene>
#include <QGraphicsTextItem>

#include <gtest/gtest.h>

#include <set>

namespace {

using velRichEditor::TVelDocumentPreview;
using velRichEditor::TVelRichDocument;

class PreviewLanguage : public ::testing::Test {
protected:
  void SetUp() override { PreviewTest::EnsurePreviewApplication(); }
  void TearDown() override { Velmora::UI::FinalizeLocalization(); }

  // Every label text of a two-page document with page numbers, a missing picture without
  // description and a remote one under way.
  static std::set<QString> ShownLanguageTexts() {
    TVelRichDocument document;
    auto& layout = document.PageLayout();
    layout.PageWidth = 600;
    layout.PageHeight = 400;
    layout.MarginLeft = layout.MarginTop = layout.MarginRight = layout.MarginBottom = 20;
    layout.ShowPageNumbers = true;
    document.AddImage(QString(), QStringLiteral("/nonexistent/sprache.png"), 100, 100);
    document.AddImage(QStringLiteral("Logo"), QStringLiteral("http://127.0.0.1:9/sprache.png"), 100, 150);
    TVelDocumentPreview preview;
    preview.resize(900, 600);
    preview.UsePageLayout();
    preview.SetRemoteImageConsent(velRichEditor::vricAllowed);
    preview.SetDocument(&document);
    std::set<QString> texts;
    for (QGraphicsItem* item : preview.scene()->items())
      if (auto* label = dynamic_cast<QGraphicsTextItem*>(item)) texts.insert(label->toPlainText());
    // And the prompt of an empty document.
    TVelRichDocument empty;
    preview.SetDocument(&empty);
    for (QGraphicsItem* item : preview.scene()->items())
      if (auto* label = dynamic_cast<QGraphicsTextItem*>(item)) texts.insert(label->toPlainText());
    return texts;
  }
};

TEST_F(PreviewLanguage, PageNumbersAndPicturePlaceholdersFollowTheLanguage) {
  struct TCase {
    const char* Tag;  // empty: no localisation set up
    std::vector<QString> Shown;
    std::vector<QString> Absent;
  };
  const QString missing = QStringLiteral("\n/nonexistent/sprache.png");
  const TCase cases[] = {
      {"", {QStringLiteral("Seite 1 / 2"), QStringLiteral("Seite 2 / 2"), QStringLiteral("Bild: ") + missing,
               QStringLiteral("Bildbeschreibung"), QStringLiteral("Bild wird geladen: Logo"),
               QStringLiteral("Dokumentvorschau"), QStringLiteral("Schreiben Sie hier")},
          {}},
      {"en", {QStringLiteral("Page 1 / 2"), QStringLiteral("Page 2 / 2"), QStringLiteral("Picture: ") + missing,
                 QStringLiteral("Picture description"), QStringLiteral("Loading picture: Logo"),
                 QStringLiteral("Document preview"), QStringLiteral("Write here")},
          {QStringLiteral("Seite 1 / 2"), QStringLiteral("Bildbeschreibung"), QStringLiteral("Dokumentvorschau"),
              QStringLiteral("Schreiben Sie hier")}},
      {"de", {QStringLiteral("Seite 1 / 2"), QStringLiteral("Seite 2 / 2"), QStringLiteral("Bild: ") + missing,
                 QStringLiteral("Bildbeschreibung"), QStringLiteral("Bild wird geladen: Logo"),
                 QStringLiteral("Dokumentvorschau"), QStringLiteral("Schreiben Sie hier")},
          {QStringLiteral("Page 1 / 2"), QStringLiteral("Picture description"), QStringLiteral("Write here")}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Tag);
    if (*c.Tag != '\0') {
      if (!Velmora::UI::LocalizationInitialized())
        Velmora::UI::InitializeLocalization(std::string(), c.Tag);
      else
        Velmora::UI::LocalizationCatalog().SetCurrentTag(c.Tag);
    }
    const std::set<QString> shown = ShownLanguageTexts();
    for (const QString& text : c.Shown) EXPECT_EQ(shown.count(text), 1u) << text.toStdString();
    for (const QString& text : c.Absent) EXPECT_EQ(shown.count(text), 0u) << text.toStdString();
  }
  // Texts the host gives stay as given in every language.
  Velmora::UI::LocalizationCatalog().SetCurrentTag("en");
  TVelDocumentPreview preview;
  preview.SetDocumentTitle(QStringLiteral("Brief"));
  preview.SetEmptyDocumentPrompt(QStringLiteral("Schreiben Sie hier Ihre Nachricht."));
  EXPECT_EQ(preview.DocumentTitle(), QStringLiteral("Brief"));
  EXPECT_EQ(preview.EmptyDocumentPrompt(), QStringLiteral("Schreiben Sie hier Ihre Nachricht."));
}

// A translation whose placeholders do not fit the page numbers is not used.
TEST_F(PreviewLanguage, APageNumberTextWithOtherPlaceholdersGivesWayToTheGermanOne) {
  velRichEditor::SetPreviewTextLookup([](std::string_view AKey, std::string_view AGerman) {
    return AKey == "richEditor.preview.pageNumber" ? std::string("Page %s of %d %d") : std::string(AGerman);
  });
  const std::set<QString> shown = ShownLanguageTexts();
  velRichEditor::SetPreviewTextLookup(nullptr);
  EXPECT_EQ(shown.count(QStringLiteral("Seite 2 / 2")), 1u);
}

}  // namespace
