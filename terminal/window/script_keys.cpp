// TForm1: the script panel and the function keys.

#include "terminal/window/Unit1.h"

#include "platform/files/text_files.h"
#include "platform/widgets/virtual_keys.h"
#include "terminal/core/special_text.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>

QList<QByteArray> TForm1::ScriptLines() const {
    // A script line is a line as the editor shows it: a long text line that
    // wraps is several lines, broken where it wraps.
    QList<QByteArray> lines;
    QTextDocument* document = ScriptMemo->document();
    auto* layout = qobject_cast<QPlainTextDocumentLayout*>(document->documentLayout());
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        // An empty last line is no line: a text that ends with a line break
        // sends no extra empty line, and an empty script sends nothing.
        if (text.isEmpty() && !block.next().isValid()) break;
        if (layout) layout->ensureBlockLayout(block);
        QTextLayout* lineLayout = block.layout();
        if (!lineLayout || lineLayout->lineCount() <= 1 || text.isEmpty()) {
            lines.append(text.toLatin1());
            continue;
        }
        for (int i = 0; i < lineLayout->lineCount(); ++i) {
            const QTextLine line = lineLayout->lineAt(i);
            lines.append(text.mid(line.textStart(), line.textLength()).toLatin1());
        }
    }
    return lines;
}

void TForm1::Button4Click() {
    const QList<QByteArray> lines = ScriptLines();
    bool taken = true;
    for (const QByteArray& line : lines) {
        taken = TransmitText(line) && taken;
        if (CheckBox1->isChecked()) AddTerminalLine(LinePrefixNow(TLineTag::Local) + line);
    }
    if (!taken) logNothingSent(); // once for the script
}

void TForm1::Button5Click() {
    const QList<QByteArray> lines = ScriptLines();
    bool taken = true;
    for (const QByteArray& line : lines) {
        // A malformed code stops the script at this line.
        taken = TransmitText(DecodeSpecial(line)) && taken;
        if (CheckBox1->isChecked()) AddTerminalLine(LinePrefixNow(TLineTag::LocalSpecial) + line);
    }
    if (!taken) logNothingSent();
}

void TForm1::OpenScript1Click() {
    OpenDialog1.Title = QStringLiteral("Load Script");
    if (!OpenDialog1.Execute(this)) return;
    const QByteArray bytes = LoadBytesFromFile(OpenDialog1.FileName);
    // Lone CR or LF become line breaks like CR LF; every other byte stays.
    QByteArray text;
    text.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r') {
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
            text += '\n';
        } else {
            text += c;
        }
    }
    ScriptMemo->setPlainText(QString::fromLatin1(text));
}

void TForm1::SaveScript1Click() {
    SaveDialog1.Title = QStringLiteral("Save Script");
    if (!SaveDialog1.Execute(this)) return;
    // Block by block: the editor's plain text turns U+00A0 (byte 0xA0) into
    // a blank, the blocks' own text keeps it.
    QByteArray text;
    for (QTextBlock block = ScriptMemo->document()->begin(); block.isValid();
         block = block.next()) {
        if (block != ScriptMemo->document()->begin()) text += "\r\n";
        text += block.text().toLatin1();
    }
    SaveBytesToFile(SaveDialog1.FileName, text);
}

void TForm1::functionKey(int Key) {
    if (Key >= VK_F1 && Key <= VK_F12) SendSpecial(FEdit(Key - VK_F1 + 1)->text().toLatin1());
}
