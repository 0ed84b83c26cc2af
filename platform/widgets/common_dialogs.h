#pragma once
// The open, save and font dialogs. Each command sets a title, runs Execute
// and reads the answer. Tests answer the dialogs through the answerers. A
// chosen file whose name is not UTF-8 keeps its bytes (RecoverFileName).

#include <QFont>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

class TOpenDialog {
public:
    QString Title;
    QString FileName;
    // True when the user chose a file; FileName then holds it.
    bool Execute(QWidget* parent = nullptr);
};

// Does not ask before replacing an existing file.
class TSaveDialog {
public:
    QString Title;
    QString FileName;
    QString InitialDir; // the folder it opens in, when FileName names none
    bool Execute(QWidget* parent = nullptr);
};

class TFontDialog {
public:
    QFont Font;
    bool Execute(QWidget* parent = nullptr);
};

struct FileDialogRequest {
    bool save = false;
    QString title;
    QString fileName;
    QString initialDir;
};
// An answerer returns the chosen path, or nothing for Cancel.
using FileDialogAnswerer = std::function<std::optional<QString>(const FileDialogRequest&)>;
using FontDialogAnswerer = std::function<std::optional<QFont>(const QFont&)>;

// Each returns the answerer it replaces; an empty one restores the real dialog.
FileDialogAnswerer SetFileDialogAnswerer(FileDialogAnswerer answerer);
FontDialogAnswerer SetFontDialogAnswerer(FontDialogAnswerer answerer);
