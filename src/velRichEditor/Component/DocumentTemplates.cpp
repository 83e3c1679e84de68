/*
 * Builds three German starter texts as lists of lines, joins each list with CR LF and hands the
 * result to the memo in one AssignText call. The e-mail and the letter take in the stored greeting
 * and signature; the meeting notes use neither.
 */
#include "velRichEditor/Component/DocumentTemplates.h"

#include "velRichEditor/Memo/Memo.h"

#include <QStringList>

namespace velRichEditor {

void TVelDocumentTemplates::LoadEmailTemplate(const QString& ASubject, const QString& ARecipientName,
    const QString& ABodyHint) {
  if (!FEditor) return;
  // With the default greeting and the recipient "Team" the third line reads "Guten Tag Team,". An
  // empty string becomes a blank line, and the default signature holds a CR LF itself, so that one
  // entry fills two lines.
  const QStringList lines{ASubject, QString(), FDefaultGreeting + u' ' + ARecipientName + u',', QString(), ABodyHint,
      QString(), QStringLiteral("Wichtige Punkte:"), QStringLiteral("- erster Punkt"), QStringLiteral("- zweiter Punkt"),
      QStringLiteral("- naechster Schritt"), QString(), FDefaultSignature};
  FEditor->AssignText(lines.join(QStringLiteral("\r\n")));
}

void TVelDocumentTemplates::LoadLetterTemplate(const QString& ARecipientName, const QString& AHeadline,
    const QString& ABodyHint) {
  if (!FEditor) return;
  // The letter names the recipient on a separate line and greets without a name: "Guten Tag,".
  const QStringList lines{AHeadline, QString(), ARecipientName, QString(), FDefaultGreeting + u',', QString(), ABodyHint,
      QString(), QStringLiteral("Zusammenfassung:"), QStringLiteral("- Punkt eins"), QStringLiteral("- Punkt zwei"),
      QString(), FDefaultSignature};
  FEditor->AssignText(lines.join(QStringLiteral("\r\n")));
}

void TVelDocumentTemplates::LoadMeetingNotesTemplate(const QString& AHeadline) {
  if (!FEditor) return;
  const QStringList lines{AHeadline, QString(), QStringLiteral("Teilnehmer:"), QStringLiteral("- Name 1"),
      QStringLiteral("- Name 2"), QString(), QStringLiteral("Themen:"), QStringLiteral("1. Thema eins"),
      QStringLiteral("2. Thema zwei"), QString(), QStringLiteral("Entscheidungen:"),
      QStringLiteral("Ergebnis und Beschluss eintragen")};
  FEditor->AssignText(lines.join(QStringLiteral("\r\n")));
}

}
