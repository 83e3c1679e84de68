// The rich document on the road of a message: markup → e-mail HTML → a draft of the
// compose service, saved and read back from the store → the MIME bytes that are sent;
// and a reply's quote back into markup.

#include "velRichEditor/Document/RichDocument.h"
#include "velRichEditor/Export/EmailRenderer.h"
#include "velRichEditor/Import/HtmlMarkupParser.h"

#include "../Infrastructure/Imap/InMemoryMailRepository.h"
#include "Application/Compose/ComposeService.h"
#include "Infrastructure/Mime/MimeBuilder.h"

#include <gtest/gtest.h>

namespace {

using namespace Velmora;
using ::testing::_;

const std::string RoadAccountId = "a0000000-0000-4000-8000-0000000000bb";

// The decoded body of the first text/html part.
std::string HtmlPartOf(const std::string& ABytes) {
  const size_t type = ABytes.find("Content-Type: text/html");
  // Without an HTML part the result is empty, so each search in it comes up with npos and the
  // checks fail.
  if (type == std::string::npos) return {};
  const size_t headerEnd = ABytes.find("\r\n\r\n", type);
  const std::string headers = ABytes.substr(type, headerEnd - type);
  // The part ends at the line that starts with the two dashes of a boundary. If there is none, the
  // length computed below is still huge, and substr cuts it off at the end of the bytes.
  const size_t boundary = ABytes.find("\r\n--", headerEnd + 4);
  const std::string body = ABytes.substr(headerEnd + 4, boundary - headerEnd - 4);
  // Only quoted-printable needs decoding here; a body in another encoding is returned as it
  // stands.
  if (headers.find("quoted-printable") == std::string::npos) return body;
  std::string decoded;
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '=') {
      decoded += body[i];
    } else if (body.compare(i, 3, "=\r\n") == 0) {
      // An equals sign at a line's end is a soft break that yields no output. Two characters are
      // skipped here and the loop's own step takes the third.
      i += 2;
    } else if (i + 2 < body.size()) {
      // The two hex digits after the equals sign become one byte, so "=C3" adds the byte C3. The
      // size check above keeps both digits inside the body.
      decoded += static_cast<char>(std::stoi(body.substr(i + 1, 2), nullptr, 16));
      i += 2;
    }
  }
  return decoded;
}

}

TEST(RichComposeRoad, RenderedDocumentIsTheSentHtml) {
  auto mails = std::make_shared<Infrastructure::Testing::TInMemoryMailRepository>();
  Domain::TMailAccount account;
  account.Id = RoadAccountId;
  account.DisplayName = "Erika";
  account.EmailAddress = "erika@example.test";
  Domain::TMailFolder drafts;
  drafts.Id = "drafts";
  drafts.AccountId = RoadAccountId;
  drafts.Kind = Domain::mfkDrafts;
  mails->Folders.push_back(drafts);
  ON_CALL(*mails, GetAccounts()).WillByDefault([account] { return std::vector<Domain::TMailAccount>{account}; });
  // The lambda keeps a plain pointer because the mock itself stores it: a shared pointer would
  // make the mock own itself and never be freed. The folders are looked up at call time, the first
  // one of the wanted kind wins, and AFolder is written only on a match.
  ON_CALL(*mails, TryGetFolderByKind(_, _, _))
      .WillByDefault([repository = mails.get()](const Core::TEntityId&, Domain::TMailFolderKind AKind, Domain::TMailFolder& AFolder) {
        for (const auto& folder : repository->Folders)
          if (folder.Kind == AKind) {
            AFolder = folder;
            return true;
          }
        return false;
      });

  velRichEditor::TVelRichDocument document;
  // One line for each construct checked in the sent mail. "24. Dezember" counts as an item of a
  // numbered list, which must keep its number and not start again at 1.
  document.LoadFromMarkupText(QStringLiteral("# Grüße\r\n24. Dezember **geschlossen**\r\n- [Plan](https://example.test/plan)"));
  const QString html = velRichEditor::RenderEmailHtmlDocument(&document, QStringLiteral("Öffnungszeiten"));

  Application::TComposeService compose(mails, nullptr);
  Domain::TMailMessage draft = compose.CreateNew(RoadAccountId);
  draft.Subject = "Öffnungszeiten";
  draft.ToAddresses = "Max <max@example.test>";
  draft.BodyHtml = html.toStdString();
  draft.BodyText = "Grüße";
  compose.SaveDraft(draft);

  // Points into the store's own messages, so nothing may be added to them while it is in use.
  const Domain::TMailMessage* stored = nullptr;
  for (const auto& message : mails->Messages)
    if (message.Id == draft.Id) stored = &message;
  ASSERT_NE(stored, nullptr);
  // The store must return the HTML unchanged; otherwise the checks on the sent bytes would no
  // longer speak for the renderer.
  EXPECT_EQ(stored->BodyHtml, html.toStdString());

  const std::string sentHtml = HtmlPartOf(Infrastructure::BuildMimeBytes(account, *stored, {}));
  EXPECT_NE(sentHtml.find("<ol start=\"24\""), std::string::npos) << sentHtml;
  EXPECT_NE(sentHtml.find("<strong>geschlossen</strong>"), std::string::npos);
  EXPECT_NE(sentHtml.find("<a href=\"https://example.test/plan\""), std::string::npos);
  // The builder writes the part in the smallest charset that holds it.
  EXPECT_TRUE(sentHtml.find("Gr\xFC\xDF" "e</h1>") != std::string::npos || sentHtml.find("Grüße</h1>") != std::string::npos);
}

TEST(RichComposeRoad, ReplyQuoteConvertsToMarkup) {
  Domain::TMailMessage original;
  original.BodyKind = Domain::mbkHtml;
  original.FromName = "Max";
  original.FromAddress = "max@example.test";
  original.Subject = "Termin";
  // The star in "5*3" is a plain character in HTML but also the sign that marks styles in the
  // markup, so it has to survive the conversion and the parsing as text.
  original.BodyHtml = "<html><body><p>Geht <b>Freitag</b>?</p><p>5*3</p></body></html>";
  const std::string quoted = Application::TComposeService::BuildQuotedHtml(original, "T");
  const QString markup = velRichEditor::ConvertHtmlToMarkup(QString::fromStdString(quoted), velRichEditor::TVelHtmlImportProfile::vhipEmail);
  EXPECT_TRUE(markup.contains(QStringLiteral("max@example.test")));
  velRichEditor::TVelRichDocument document;
  document.LoadFromMarkupText(markup);
  bool boldFound = false;
  bool starsFound = false;
  for (const auto& block : document.Blocks())
    for (const auto& run : block->Runs()) {
      // The run must be exactly "Freitag": bold that spread to "Geht " or to the question mark
      // would give a different run text and fail.
      boldFound = boldFound || (run.Text() == QStringLiteral("Freitag") && run.Styles().Contains(velRichEditor::TVelRichInlineStyle::vrisBold));
      starsFound = starsFound || run.Text() == QStringLiteral("5*3");
    }
  EXPECT_TRUE(boldFound) << markup.toStdString();
  EXPECT_TRUE(starsFound) << markup.toStdString();
}
