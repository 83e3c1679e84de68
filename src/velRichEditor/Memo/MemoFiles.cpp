// The memo's text files: read as UTF-8 when the bytes are UTF-8 (a byte-order mark
// skipped), else as Windows-1252 through ICU; written as UTF-8 without a byte-order mark
// through a temporary file that replaces the old one only when it is complete.

#include "velRichEditor/Memo/Memo.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"

#include <QFile>
#include <QSaveFile>

#include <unicode/ucnv.h>

#include <string_view>
#include <vector>

namespace velRichEditor {

namespace {

QString MemoFileDecodeWindows1252(const QByteArray& ABytes) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open("windows-1252", &status);
  if (!converter || U_FAILURE(status)) return QString::fromLatin1(ABytes);
  std::vector<UChar> out(static_cast<size_t>(ABytes.size()) * 2 + 1);
  const int32_t length = ucnv_toUChars(converter, out.data(), static_cast<int32_t>(out.size()), ABytes.constData(),
      static_cast<int32_t>(ABytes.size()), &status);
  ucnv_close(converter);
  if (U_FAILURE(status)) return QString::fromLatin1(ABytes);
  return QString(reinterpret_cast<const QChar*>(out.data()), length);
}

QString MemoFileDecode(QByteArray ABytes) {
  if (ABytes.startsWith("\xEF\xBB\xBF")) ABytes.remove(0, 3);
  if (Velmora::Core::IsValidUtf8(std::string_view(ABytes.constData(), static_cast<size_t>(ABytes.size()))))
    return QString::fromUtf8(ABytes);
  return MemoFileDecodeWindows1252(ABytes);
}

}  // namespace

void TVelMemo::LoadTextFile(const QString& AFileName) {
  QFile file(AFileName);
  if (!file.open(QIODevice::ReadOnly))
    throw Velmora::Core::EFileNotFoundException(
        QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden: %2").arg(AFileName, file.errorString()).toStdString());
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    throw Velmora::Core::Exception(
        QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden: %2").arg(AFileName, file.errorString()).toStdString());
  QString text = MemoFileDecode(bytes);
  // A text file's last line ends with a line break; it starts no further line.
  if (text.endsWith(u'\n')) text.chop(text.endsWith(QStringLiteral("\r\n")) ? 2 : 1);
  else if (text.endsWith(u'\r')) text.chop(1);
  ClearLoadedHtml();
  FBuffer->SetText(text);
  if (!FApplyingHistory && FHistoryBatchDepth <= 0) TrackDocumentChange();
}

void TVelMemo::SaveTextFile(const QString& AFileName) const {
  QSaveFile file(AFileName);
  const auto fail = [&] {
    throw Velmora::Core::Exception(
        QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden: %2").arg(AFileName, file.errorString()).toStdString());
  };
  if (!file.open(QIODevice::WriteOnly)) fail();
  const QString text = Text();
  QByteArray bytes = text.toUtf8();
  if (!text.isEmpty()) bytes.append("\r\n");
  if (file.write(bytes) != bytes.size()) {
    file.cancelWriting();
    fail();
  }
  if (!file.commit()) fail();
}

}
