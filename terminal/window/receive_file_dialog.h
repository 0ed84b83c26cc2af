#pragma once
// "Receive File": by which protocol, into which folder, and for XMODEM,
// which carries no name, the file's name.

#include "transfer/file_transfer.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

class TReceiveFileDialog : public QDialog {
    Q_OBJECT

public:
    explicit TReceiveFileDialog(QWidget* Parent = nullptr);

    QComboBox* ProtocolCombo = nullptr; // XMODEM, YMODEM
    QLineEdit* FolderEdit = nullptr;
    QPushButton* BrowseButton = nullptr;
    QLineEdit* NameEdit = nullptr; // XMODEM only
    QPushButton* ReceiveButton = nullptr;
    QPushButton* CancelButton = nullptr;

    TReceiveRequest Request() const;

private:
    void protocolChanged();
};
