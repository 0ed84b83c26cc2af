#pragma once
// The open, save and font dialogs. Each command sets a title, runs Execute
// and reads the answer. Tests answer the dialogs through the answerers. A
// chosen file whose name is not UTF-8 keeps its bytes (RecoverFileName).

#include <QFont>
#include <QString>
#include <QStringList>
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
    // Choices of what to write, offered as the dialog's file types; none by
    // default. FilterIndex is the one chosen first, then the one the user chose.
    QStringList Filters;
    int FilterIndex = 0;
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
    QStringList filters;
    int filter = 0;
};
struct FileDialogAnswer {
    FileDialogAnswer(std::optional<QString> path = std::nullopt, int filter = -1)
        : path(std::move(path)), filter(filter) {}
    std::optional<QString> path; // nothing for Cancel
    int filter;                  // -1: as offered
};
// An answerer returns the chosen path (and file type), or nothing for Cancel.
using FileDialogAnswerer = std::function<FileDialogAnswer(const FileDialogRequest&)>;
using FontDialogAnswerer = std::function<std::optional<QFont>(const QFont&)>;

// Each returns the answerer it replaces; an empty one restores the real dialog.
FileDialogAnswerer SetFileDialogAnswerer(FileDialogAnswerer answerer);
FontDialogAnswerer SetFontDialogAnswerer(FontDialogAnswerer answerer);
