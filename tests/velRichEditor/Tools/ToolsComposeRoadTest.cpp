// The editing tools on the road of a reply: the compose service makes the reply, the
// surface shows it, the size picker inserts a table, the toolbar adds a row, the column
// ruler widens a column, the tab ruler adds a stop that a typed Tab then uses, find and
// replace run over the same document, and the draft the store keeps holds all of it.

#include "../Surface/SurfaceTestSupport.h"

#include "../ComposeRoadSupport.h"
#include "Application/Compose/ComposeService.h"
#include "velRichEditor/Tools/EditorTools.h"

#include <QVBoxLayout>

namespace {

using namespace Velmora;
using namespace SurfaceTests;
using ::testing::_;

const std::string kToolsRoadAccountId = "a0000000-0000-4000-8000-0000000000de";

struct TToolsRoad {
  std::shared_ptr<Infrastructure::Testing::TInMemoryMailRepository> Mails =
      RichEditorTesting::MakeComposeRoadMails(kToolsRoadAccountId);
  std::unique_ptr<Application::TComposeService> Compose;

  TToolsRoad() {
    Compose = std::make_unique<Application::TComposeService>(Mails, nullptr);
  }
};

class ToolsComposeRoad : public SurfaceFixture {};

TEST_F(ToolsComposeRoad, TheToolsEditAReplyWhoseDraftKeepsTheTableTheWidthAndTheTab) {
  TToolsRoad road;
  Domain::TMailMessage original;
  original.AccountId = kToolsRoadAccountId;
  original.BodyKind = Domain::mbkHtml;
  original.FromName = "Max";
  original.FromAddress = "max@example.test";
  original.ToAddresses = "erika@example.test";
  original.Subject = "Termin";
  original.BodyHtml = "<html><body><p>Geht Freitag? Bis dann</p></body></html>";
  Domain::TMailMessage reply = road.Compose->CreateFrom(original, Application::cmReply, true);
  ASSERT_FALSE(reply.BodyHtml.empty());

  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* surface = new velRichEditor::TVelHtmlEditorSurface(&window);
  surface->setMinimumSize(640, 300);
  auto* picker = new velRichEditor::TVelHtmlTableSizePicker(&window);
  auto* toolbar = new velRichEditor::TVelHtmlTableToolbar(&window);
  auto* columns = new velRichEditor::TVelHtmlTableColumnRuler(&window);
  auto* tabs = new velRichEditor::TVelHtmlTabRuler(&window);
  for (QWidget* widget : std::initializer_list<QWidget*>{tabs, surface, picker, toolbar, columns})
    layout->addWidget(widget);
  picker->setFixedSize(244, 190);
  toolbar->setFixedSize(720, 38);
  columns->setFixedSize(360, 38);
  tabs->setFixedSize(320, 34);
  window.resize(760, 760);
  window.show();
  surface->LoadHtmlDocument(QString::fromStdString(reply.BodyHtml));
  for (velRichEditor::TVelEditorToolControl* tool :
      std::initializer_list<velRichEditor::TVelEditorToolControl*>{picker, toolbar, columns, tabs})
    tool->SetEditor(surface);
  ASSERT_TRUE(surface->Editable());

  // The caret at the start of the reply's own (empty) first paragraph: a 2 x 2 table by keys.
  const std::vector<HtmlViewer::THtmlNode*> nodes = surface->DocumentModel().Document()->EditableTextNodes();
  ASSERT_FALSE(nodes.empty());
  ASSERT_TRUE(surface->SetSelectionSourceRange({nodes.front()->NodeId, 0, nodes.front()->NodeId, 0}));
  picker->setFocus();
  QTest::keyClick(picker, Qt::Key_Home);
  QTest::keyClick(picker, Qt::Key_Right);
  QTest::keyClick(picker, Qt::Key_Down);
  QTest::keyClick(picker, Qt::Key_Return);
  ASSERT_EQ(surface->EditedHtml().count(QStringLiteral("<td")), 4) << surface->EditedHtml().toStdString();

  // The caret is in the new table: the toolbar adds a row below by keys.
  toolbar->setFocus();
  QTest::keyClick(toolbar, Qt::Key_Home);
  QTest::keyClick(toolbar, Qt::Key_Right);
  QTest::keyClick(toolbar, Qt::Key_Return);
  ASSERT_EQ(surface->EditedHtml().count(QStringLiteral("<tr")), 3) << surface->EditedHtml().toStdString();

  // The column ruler widens the caret's column.
  columns->RefreshColumnState();
  ASSERT_TRUE(columns->CanResize());
  ASSERT_TRUE(columns->CommitWidth(180));
  ASSERT_TRUE(surface->EditedHtml().contains(QStringLiteral("180px"))) << surface->EditedHtml().toStdString();

  // A tab stop at 96 px, added by a click; a Tab typed in the reply's text goes to it.
  surface->TabStops().Clear();
  QTest::mouseClick(tabs, Qt::LeftButton, {}, QPoint(int(tabs->PositionToX(96)), 20));
  ASSERT_EQ(surface->TabStops().Count(), 1);
  ASSERT_EQ(surface->TabStops().GetItem(0)->PositionPx(), 96);
  HtmlViewer::THtmlNode* quote = ModelTextNode(*surface, "Freitag");
  ASSERT_NE(quote, nullptr);
  ASSERT_TRUE(surface->SetSelectionSourceRange({quote->NodeId, 0, quote->NodeId, 0}));
  const QString beforeTab = surface->EditedHtml();
  QTest::keyClick(EditingCanvas(*surface), Qt::Key_Tab);
  const QString withTab = surface->EditedHtml();
  ASSERT_NE(withTab, beforeTab);
  EXPECT_TRUE(withTab.contains(QStringLiteral("data-vel-tab-position-px=\"96\""))) << withTab.toStdString();

  // Find and replace over the same document.
  EXPECT_TRUE(surface->FindText(QStringLiteral("freitag"), velRichEditor::vhsdForward, false, true, true));
  EXPECT_EQ(surface->ReplaceAll(QStringLiteral("Freitag"), QStringLiteral("Samstag"), true, true), 1);

  reply.BodyHtml = surface->EditedHtml().toStdString();
  road.Compose->SaveDraft(reply);
  const Domain::TMailMessage* stored = nullptr;
  for (const auto& message : road.Mails->Messages)
    if (message.Id == reply.Id) stored = &message;
  ASSERT_NE(stored, nullptr);
  const QString body = QString::fromStdString(stored->BodyHtml);
  EXPECT_EQ(body.count(QStringLiteral("<tr")), 3);
  EXPECT_TRUE(body.contains(QStringLiteral("180px")));
  EXPECT_TRUE(body.contains(QStringLiteral("data-vel-tab-position-px=\"96\"")));
  EXPECT_TRUE(body.contains(QStringLiteral("Samstag")) && !body.contains(QStringLiteral("Freitag")));
  EXPECT_EQ(body, QString(withTab).replace(QStringLiteral("Freitag"), QStringLiteral("Samstag")));
}

}  // namespace
