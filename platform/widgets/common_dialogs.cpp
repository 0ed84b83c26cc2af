/*
 * Runs the open, save and font dialogs and copies an accepted answer into the caller's object,
 * which Cancel leaves as it was. Open and save both build a request for one shared routine, which
 * passes it to an installed answerer or else shows a Qt dialog. The answerers are shared by the
 * whole process, so replacing one changes the later dialogs of its kind.
 */
#include "platform/widgets/common_dialogs.h"

#include "platform/files/file_names.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontDialog>

namespace {

FileDialogAnswerer& fileAnswerer() {
    static FileDialogAnswerer a;
    return a;
}

FontDialogAnswerer& fontAnswerer() {
    static FontDialogAnswerer a;
    return a;
}

FileDialogAnswer runFileDialog(QWidget* parent, const FileDialogRequest& request) {
    if (fileAnswerer()) return fileAnswerer()(request);
    QFileDialog dialog(parent ? parent : QApplication::activeWindow(), request.title);
    dialog.setFileMode(QFileDialog::AnyFile); // the open dialog does not insist on an existing file
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!request.initialDir.isEmpty()) dialog.setDirectory(request.initialDir);
    if (!request.fileName.isEmpty()) dialog.selectFile(request.fileName);
    if (!request.filters.isEmpty()) {
        dialog.setNameFilters(request.filters);
        // An index outside the list gives an empty name from value(), not a read out of range.
        dialog.selectNameFilter(request.filters.value(request.filter));
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    // indexOf gives -1 when the selected type is not one of those requested, as when the request
    // had none.
    return {dialog.selectedFiles().constFirst(),
            int(request.filters.indexOf(dialog.selectedNameFilter()))};
}

} // namespace

bool TOpenDialog::Execute(QWidget* parent) {
    const auto chosen = runFileDialog(parent, {false, Title, FileName, QString(), {}, 0}).path;
    if (chosen) FileName = RecoverFileName(*chosen);
    return chosen.has_value();
}

bool TSaveDialog::Execute(QWidget* parent) {
    const FileDialogAnswer answer =
        runFileDialog(parent, {true, Title, FileName, InitialDir, Filters, FilterIndex});
    if (!answer.path) return false;
    FileName = RecoverFileName(*answer.path);
    // With three filters only 0 to 2 are taken; -1 keeps the earlier choice.
    if (answer.filter >= 0 && answer.filter < Filters.size()) FilterIndex = answer.filter;
    return true;
}

bool TFontDialog::Execute(QWidget* parent) {
    std::optional<QFont> chosen;
    if (fontAnswerer()) {
        chosen = fontAnswerer()(Font);
    } else {
        bool ok = false;
        const QFont font =
            QFontDialog::getFont(&ok, Font, parent ? parent : QApplication::activeWindow());
        if (ok) chosen = font;
    }
    if (chosen) Font = *chosen;
    return chosen.has_value();
}

FileDialogAnswerer SetFileDialogAnswerer(FileDialogAnswerer answerer) {
    // A moved-from std::function holds an unspecified value, so the next line assigns the slot at
    // once.
    FileDialogAnswerer previous = std::move(fileAnswerer());
    fileAnswerer() = std::move(answerer);
    return previous;
}

FontDialogAnswerer SetFontDialogAnswerer(FontDialogAnswerer answerer) {
    FontDialogAnswerer previous = std::move(fontAnswerer());
    fontAnswerer() = std::move(answerer);
    return previous;
}
