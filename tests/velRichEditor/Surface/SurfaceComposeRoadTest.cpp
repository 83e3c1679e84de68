// The surface on the road of a reply: the compose service makes the reply with its quote,
// the surface loads it in the e-mail profile, a person types into it, and its EditedHtml
// becomes the body of the draft the store keeps. An untouched reply comes back byte for byte.

#include "SurfaceTestSupport.h"

#include "../ComposeRoadSupport.h"
#include "Application/Compose/ComposeService.h"

namespace {

using namespace Velmora;
using namespace SurfaceTests;
using ::testing::_;

const std::string kSurfaceRoadAccountId = "a0000000-0000-4000-8000-0000000000dd";

struct TSurfaceRoad {
  std::shared_ptr<Infrastructure::Testing::TInMemoryMailRepository> Mails =
      RichEditorTesting::MakeComposeRoadMails(kSurfaceRoadAccountId);
  std::unique_ptr<Application::TComposeService> Compose;

  TSurfaceRoad() {
    Compose = std::make_unique<Application::TComposeService>(Mails, nullptr);
  }

  Domain::TMailMessage Reply() {
    Domain::TMailMessage original;
    original.AccountId = kSurfaceRoadAccountId;
    original.BodyKind = Domain::mbkHtml;
    original.FromName = "Max";
    original.FromAddress = "max@example.test";
    original.ToAddresses = "erika@example.test";
    original.Subject = "Termin";
    original.BodyHtml = "<html><body><p>Geht <b>Freitag</b>? Gr\xC3\xBC\xC3\x9F" "e &amp; bis dann</p></body></html>";
    return Compose->CreateFrom(original, Application::cmReply, true);
  }

  const Domain::TMailMessage* Stored(const std::string& AId) const {
    for (const auto& message : Mails->Messages)
      if (message.Id == AId) return &message;
    return nullptr;
  }
};

class SurfaceComposeRoad : public SurfaceFixture {};

TEST_F(SurfaceComposeRoad, ATypedReplyIsTheStoredDraftBodyAndAnUntouchedOneComesBackByteForByte) {
  TSurfaceRoad road;
  Domain::TMailMessage reply = road.Reply();
  ASSERT_FALSE(reply.BodyHtml.empty());

  auto surface = MakeShownSurface();
  ASSERT_EQ(surface->DocumentProfile(), velRichEditor::TVelEditorDocumentProfile::vedpEmail);
  surface->LoadHtmlDocument(QString::fromStdString(reply.BodyHtml));
  EXPECT_TRUE(surface->Editable());
  EXPECT_EQ(surface->EditedHtml().toStdString(), reply.BodyHtml);

  // The quote is in the document; the caret goes in front of it and a person types.
  ASSERT_TRUE(PlaceCaret(*surface, "Geht", 0));
  int changes = 0;
  surface->SetOnChange([&](QObject*) { ++changes; });
  QTest::keyClicks(EditingCanvas(*surface), QStringLiteral("Ja, gern: "));
  EXPECT_EQ(changes, 10);
  const std::string typed = surface->EditedHtml().toStdString();
  EXPECT_NE(typed.find("Ja, gern: Geht"), std::string::npos) << typed;
  EXPECT_NE(typed.find("Gr\xC3\xBC\xC3\x9F" "e &amp; bis dann"), std::string::npos) << typed;

  reply.BodyHtml = typed;
  road.Compose->SaveDraft(reply);
  const Domain::TMailMessage* stored = road.Stored(reply.Id);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->BodyHtml, typed);

  // A second reply loaded and saved without an edit keeps its HTML as it came.
  Domain::TMailMessage untouched = road.Reply();
  const std::string original = untouched.BodyHtml;
  surface->LoadHtmlDocument(QString::fromStdString(original));
  untouched.BodyHtml = surface->EditedHtml().toStdString();
  road.Compose->SaveDraft(untouched);
  ASSERT_NE(road.Stored(untouched.Id), nullptr);
  EXPECT_EQ(road.Stored(untouched.Id)->BodyHtml, original);
}

}  // namespace
