#pragma once

// Three built-in starting documents for a markup memo: an e-mail, a letter and meeting
// notes, each a fixed markup text with the caller's values inserted as given, written
// into the memo as one undoable step.

#include <QString>

namespace velRichEditor {

class TVelMemo;

class TVelDocumentTemplates {
public:
  TVelMemo* Editor() const { return FEditor; }
  void SetEditor(TVelMemo* AEditor) { FEditor = AEditor; }
  const QString& DefaultGreeting() const { return FDefaultGreeting; }
  void SetDefaultGreeting(const QString& AValue) { FDefaultGreeting = AValue; }
  const QString& DefaultSignature() const { return FDefaultSignature; }
  void SetDefaultSignature(const QString& AValue) { FDefaultSignature = AValue; }

  // Each does nothing without an editor.
  void LoadEmailTemplate(const QString& ASubject, const QString& ARecipientName, const QString& ABodyHint);
  void LoadLetterTemplate(const QString& ARecipientName, const QString& AHeadline, const QString& ABodyHint);
  void LoadMeetingNotesTemplate(const QString& AHeadline);

private:
  QString FDefaultGreeting = QStringLiteral("Guten Tag");
  QString FDefaultSignature = QStringLiteral("Mit freundlichen Gruessen\r\nvelRichEditor Team");
  TVelMemo* FEditor = nullptr;
};

}
