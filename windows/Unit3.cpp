#include "windows/Unit3.h"
#include "platform/widgets/design_font.h"

#include "platform/base/dialogs.h"
#include "platform/files/app_files.h"
#include "platform/files/text_files.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

TForm3::TForm3(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Varnolt Help"));
    setFont(DesignFont("MS Sans Serif", 11));
    resize(870, 640);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    Memo1->setFont(DesignFont("Courier New", 11));
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth); // long lines wrap: no horizontal bar
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(Memo1);
    // A missing help file is reported like any failure at creation, and the
    // program goes on with an empty window.
    RunHandler([this] { FormCreate(); });
}

void TForm3::FormCreate() {
    const QList<QByteArray> lines =
        LoadStringsFromFile(ChangeFileExt(ExeName(), QStringLiteral(".txt")));
    Memo1->setPlainText(QString::fromLatin1(lines.join('\n')));
}
