/*
 * Asks the user for a file name through Qt's modal dialog and turns bar-separated filters into the
 * form Qt reads. Opening and saving share one routine and differ in the accept mode and the file
 * mode derived from it; callers reach it through the interface that the factory returns.
 */
#include "velRichEditor/DocumentSurface/FileDialogs.h"

#include <QFileDialog>
#include <QRegularExpression>
#include <QStringList>

namespace velRichEditor {

namespace {

class TSystemFileDialog : public IVelFileDialog {
public:
  explicit TSystemFileDialog(QWidget* AParent) : FParent(AParent) {}
  bool OpenFile(const TVelFileDialogRequest& ARequest, QString& AFileName) override {
    return Run(ARequest, QFileDialog::AcceptOpen, AFileName);
  }
  bool SaveFile(const TVelFileDialogRequest& ARequest, QString& AFileName) override {
    return Run(ARequest, QFileDialog::AcceptSave, AFileName);
  }

private:
  bool Run(const TVelFileDialogRequest& ARequest, QFileDialog::AcceptMode AMode, QString& AFileName) {
    QFileDialog dialog(FParent, ARequest.Title);
    dialog.setAcceptMode(AMode);
    dialog.setFileMode(AMode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setNameFilter(QtFileDialogFilter(ARequest.Filter));
    dialog.setDefaultSuffix(ARequest.DefaultExtension);
    if (!ARequest.FileName.isEmpty()) dialog.selectFile(ARequest.FileName);
    // AFileName is written only on acceptance, so after a cancel the caller's value is unchanged.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    AFileName = dialog.selectedFiles().first();
    return true;
  }
  QWidget* FParent;
};

}  // namespace

QString QtFileDialogFilter(const QString& AFilter) {
  const QStringList parts = AFilter.split(u'|');
  QStringList filters;
  static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
  // Parts are read in pairs, so a last description without patterns is dropped and an empty filter
  // gives an empty text. "PDF (*.pdf)|*.pdf" becomes "PDF (*.pdf)" because the bracketed tail is
  // cut before the patterns are added.
  for (int index = 0; index + 1 < parts.size(); index += 2) {
    QString description = parts[index].trimmed();
    description.remove(trailingPatterns);
    QStringList patterns;
    for (const QString& pattern : parts[index + 1].split(u';', Qt::SkipEmptyParts)) patterns << pattern.trimmed();
    filters << QStringLiteral("%1 (%2)").arg(description, patterns.join(u' '));
  }
  return filters.join(QStringLiteral(";;"));
}

std::shared_ptr<IVelFileDialog> CreateSystemFileDialog(QWidget* AParent) {
  return std::make_shared<TSystemFileDialog>(AParent);
}

}
