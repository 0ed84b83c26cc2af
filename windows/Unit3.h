#pragma once
// TForm3: the Help window. It shows the help file beside the program
// ("<program>.txt"), read once when the window is created.

#include <QDialog>

class QPlainTextEdit;

class TForm3 : public QDialog {
    Q_OBJECT

public:
    explicit TForm3(QWidget* parent = nullptr); // builds the window, then FormCreate

    QPlainTextEdit* Memo1 = nullptr;

    // Loads the help file. Throws EFOpenError when it cannot be read; the
    // window then stays empty.
    void FormCreate();
    int ShowModal() { return exec(); }
};
