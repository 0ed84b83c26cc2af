#pragma once
// "Send File": which file or files, by which protocol, and for a plain send
// how to pace it. Its fields stay as the user left them while the program
// runs.

#include "transfer/file_transfer.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QGroupBox;

class TSendFileDialog : public QDialog {
    Q_OBJECT

public:
    explicit TSendFileDialog(QWidget* Parent = nullptr);

    QLineEdit* PathEdit = nullptr;
    QPushButton* BrowseButton = nullptr;
    QComboBox* ProtocolCombo = nullptr; // Plain, XMODEM, XMODEM-1K, YMODEM
    QGroupBox* PacingBox = nullptr;     // for Plain only
    QSpinBox* LineDelayEdit = nullptr;  // ms after each line
    QSpinBox* CharDelayEdit = nullptr;  // ms after each character
    QCheckBox* PromptCheck = nullptr;   // wait for the prompt before each next line
    QLineEdit* PromptEdit = nullptr;
    QSpinBox* PromptTimeoutEdit = nullptr; // seconds
    QPushButton* SendButton = nullptr;
    QPushButton* CancelButton = nullptr;

    // What the fields ask for. Several paths stand each in double quotes.
    TSendRequest Request() const;
    // The paths of the path field.
    static QStringList SplitPaths(const QString& Text);

    void BrowseButtonClick();

private:
    void protocolChanged();
};
