#pragma once

// The file dialogs the document surface and the workspace ask: an interface whose
// program form is the system's file dialog, and the translation of filters written as
// "Description|*.a;*.b|..." into Qt's "Description (*.a *.b);;...".

#include <QString>

#include <memory>

class QWidget;

namespace velRichEditor {

struct TVelFileDialogRequest {
  QString Title;
  // "Description|*.a;*.b|Description|*.c"
  QString Filter;
  // Without the full stop: "pdf".
  QString DefaultExtension;
  // The proposed name.
  QString FileName;
};

class IVelFileDialog {
public:
  virtual ~IVelFileDialog() = default;
  // True with the chosen name when the user confirms.
  virtual bool OpenFile(const TVelFileDialogRequest& ARequest, QString& AFileName) = 0;
  virtual bool SaveFile(const TVelFileDialogRequest& ARequest, QString& AFileName) = 0;
};

// Qt's filter text of a filter written as "Description|*.a;*.b|..."; a description that
// already ends in its patterns in brackets keeps them once.
QString QtFileDialogFilter(const QString& AFilter);

// The system file dialog (modal, over AParent).
std::shared_ptr<IVelFileDialog> CreateSystemFileDialog(QWidget* AParent = nullptr);

}
