#pragma once
// The window beside the terminal while a transfer runs: the file, a bar,
// bytes, rate, time left and blocks sent again, and Cancel. It does not hold
// the main window: the terminal goes on and the menus stay usable.

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class TFileTransfer;

class TTransferProgressWindow : public QDialog {
    Q_OBJECT

public:
    TTransferProgressWindow(TFileTransfer& Transfer, QWidget* Parent = nullptr);

    QLabel* FileLabel = nullptr;
    QProgressBar* Bar = nullptr;
    QLabel* BytesLabel = nullptr;    // "65536 of 1048576 bytes"
    QLabel* RateLabel = nullptr;     // "110.5 KB/s"
    QLabel* TimeLeftLabel = nullptr; // "0:08 left"
    QLabel* RetriesLabel = nullptr;  // "3 blocks sent again"
    QPushButton* CancelButton = nullptr;

    // Shows the transfer's progress now.
    void Refresh();

protected:
    void closeEvent(QCloseEvent* Event) override; // closing cancels

private:
    TFileTransfer& FTransfer;
};
