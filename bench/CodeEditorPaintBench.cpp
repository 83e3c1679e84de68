// The code editor's paint on a 5,000-line script: one full repaint of a screen in the middle
// of the text, and one repaint after typing a character at line 2,500 (the line states of the
// whole text are kept between paints, so the edit rescans only what it changed). The peer,
// measured in the same run, is a QPlainTextEdit of the same size showing the same text at the
// same place, painted the same way and typed into at the same position.
//
//   cmake --preset release && cmake --build --preset release --target CodeEditorPaintBench
//   QT_QPA_PLATFORM=offscreen build-release/bin/CodeEditorPaintBench [ROUNDS]

#include "velCodingEditor/Control.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using TClock = std::chrono::steady_clock;

namespace {

constexpr int ScriptLines = 5000;
constexpr int MiddleLine = 2500;

QString BenchScript()
{
    const QStringList block = {
        "{ Betrag je Zeile",
        "  und Summe im Fuß }",
        "procedure BetragVorher%1(Sender: TObject);",
        "var S: String;",
        "begin",
        "  (* negative Beträge rot *)",
        "  if Value('Kunden.Umsatz') < 0 then",
        "    Sender.Color := RGB(200, 0, 0)",
        "  else",
        "    Sender.Text := FormatFloat('#,##0.00', Value('Kunden.Umsatz')) + ' €'; // Betrag",
    };
    QStringList lines;
    for (int i = 0; lines.size() < ScriptLines; ++i)
        for (const QString& line : block)
            lines << QString(line).replace(QStringLiteral("%1"), QString::number(i));
    while (lines.size() > ScriptLines)
        lines.removeLast();
    return lines.join(QStringLiteral("\r\n"));
}

double MillisSince(TClock::time_point AStart)
{
    return std::chrono::duration<double, std::milli>(TClock::now() - AStart).count();
}

double Median(std::vector<double> ASamples)
{
    std::sort(ASamples.begin(), ASamples.end());
    return ASamples[ASamples.size() / 2];
}

double PaintOnce(QWidget& AWidget, QImage& AImage)
{
    const TClock::time_point start = TClock::now();
    QPainter painter(&AImage);
    AWidget.render(&painter);
    painter.end();
    return MillisSince(start);
}

}

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 41;
    const QString script = BenchScript();
    const QSize size(800, 600);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);

    velCodingEditor::TvelCodingEditor editor;
    editor.resize(size);
    editor.SetText(script);
    editor.VerticalBar()->setValue(MiddleLine - 10);
    PaintOnce(editor, image); // the first paint scans every line once

    QPlainTextEdit peer;
    peer.resize(size);
    QFont font;
    font.setFamilies({QStringLiteral("Consolas"), QStringLiteral("monospace")});
    font.setPixelSize(13);
    peer.setFont(font);
    peer.setLineWrapMode(QPlainTextEdit::NoWrap);
    peer.setPlainText(QString(script).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    peer.verticalScrollBar()->setValue(MiddleLine - 10);
    PaintOnce(peer, image);

    std::vector<double> editorFull, peerFull, editorTyped, peerTyped;
    for (int i = 0; i < rounds; ++i) {
        editorFull.push_back(PaintOnce(editor, image));
        peerFull.push_back(PaintOnce(peer, image));

        TClock::time_point start = TClock::now();
        editor.Document().SetCaret(MiddleLine, 8, false);
        editor.Document().InsertChar(u'x');
        editor.VerticalBar()->setValue(MiddleLine - 10);
        double typing = MillisSince(start);
        editorTyped.push_back(typing + PaintOnce(editor, image));

        start = TClock::now();
        QTextCursor cursor(peer.document()->findBlockByNumber(MiddleLine));
        cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 8);
        cursor.insertText(QStringLiteral("x"));
        peer.verticalScrollBar()->setValue(MiddleLine - 10);
        typing = MillisSince(start);
        peerTyped.push_back(typing + PaintOnce(peer, image));
    }

    const double ef = Median(editorFull), pf = Median(peerFull), et = Median(editorTyped), pt = Median(peerTyped);
    std::printf("code editor paint, %d lines, %dx%d, median of %d rounds\n", ScriptLines, size.width(), size.height(), rounds);
    std::printf("  full repaint in the middle: editor %.3f ms, QPlainTextEdit %.3f ms, ratio %.2f\n", ef, pf, ef / pf);
    std::printf("  typed character + repaint:  editor %.3f ms, QPlainTextEdit %.3f ms, ratio %.2f\n", et, pt, et / pt);
    std::printf("  lines rescanned by the last typed character: %d\n", editor.LineStateCache().LinesScanned());
    return 0;
}
