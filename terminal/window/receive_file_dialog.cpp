/*
 * Asks which protocol to receive a file with, into which folder and, for XMODEM, under what name.
 * The protocol box drives the name field through protocolChanged, and Request gathers the fields
 * as they stand. Nothing is checked or created here; the folder and name go to the caller as
 * typed.
 */
#include "terminal/window/receive_file_dialog.h"

#include "transfer/transfer_text.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TReceiveFileDialog::TReceiveFileDialog(QWidget* Parent) : QDialog(Parent) {
    setWindowTitle(QStringLiteral("Receive File"));
    auto* column = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    column->addLayout(form);

    ProtocolCombo = new QComboBox(this);
    // Each entry carries its protocol as data, and that is what the other methods read, so the
    // order and wording of the entries can change freely, except for the preselected index below.
    for (const TTransferProtocol p : {TTransferProtocol::Xmodem, TTransferProtocol::Ymodem})
        ProtocolCombo->addItem(ProtocolName(p), int(p));
    ProtocolCombo->setCurrentIndex(1);
    form->addRow(QStringLiteral("Protocol:"), ProtocolCombo);

    auto* folderRow = new QHBoxLayout;
    FolderEdit = new QLineEdit(QDir::currentPath(), this);
    FolderEdit->setMinimumWidth(360);
    BrowseButton = new QPushButton(QStringLiteral("Browse..."), this);
    // An auto-default button with the focus would take the Enter key from Receive.
    BrowseButton->setAutoDefault(false);
    folderRow->addWidget(FolderEdit, 1);
    folderRow->addWidget(BrowseButton);
    form->addRow(QStringLiteral("Into folder:"), folderRow);

    NameEdit = new QLineEdit(QStringLiteral("received.bin"), this);
    form->addRow(QStringLiteral("File name (XMODEM):"), NameEdit);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ReceiveButton = new QPushButton(QStringLiteral("Receive"), this);
    ReceiveButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setAutoDefault(false);
    buttons->addWidget(ReceiveButton);
    buttons->addWidget(CancelButton);
    column->addLayout(buttons);

    connect(ReceiveButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(BrowseButton, &QPushButton::clicked, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(
            this, QStringLiteral("Receive File"), FolderEdit->text());
        // A cancelled folder dialog returns an empty string, and the typed folder stays.
        if (!folder.isEmpty()) FolderEdit->setText(folder);
    });
    connect(ProtocolCombo, &QComboBox::currentIndexChanged, this, [this] { protocolChanged(); });
    // The preselection was made before the signal was connected, so the name field is set to match
    // by hand.
    protocolChanged();
}

void TReceiveFileDialog::protocolChanged() {
    // Disabling keeps the text, so a name typed for XMODEM is still there after switching to
    // YMODEM and back.
    NameEdit->setEnabled(ProtocolCombo->currentData().toInt() == int(TTransferProtocol::Xmodem));
}

TReceiveRequest TReceiveFileDialog::Request() const {
    TReceiveRequest r;
    r.protocol = TTransferProtocol(ProtocolCombo->currentData().toInt());
    r.folder = FolderEdit->text();
    // Filled in for either protocol, even while the field is disabled; it has meaning only with
    // XMODEM.
    r.xmodemName = NameEdit->text();
    return r;
}
