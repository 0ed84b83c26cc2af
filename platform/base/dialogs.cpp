/*
 * Turns each box into a DialogRequest and hands it to the one installed handler, or writes its
 * text to stderr when there is none. MessageDlg, MessageBox and ShowErrorBox differ only in the
 * request they build. HandleException takes its text from CurrentExceptionMessage and ends in
 * ShowErrorBox. The handler and the title are shared by the whole process and have no lock.
 */
#include "platform/base/dialogs.h"

#include "platform/base/exceptions.h"
#include "platform/base/memory_reserve.h"

#include <cstdio>
#include <new>

namespace {

DialogHandler& handler() {
    static DialogHandler h;
    return h;
}

QString& title() {
    static QString t = QStringLiteral("Varnolt");
    return t;
}

int show(const DialogRequest& request) {
    if (handler()) return handler()(request);
    std::fprintf(stderr, "%s\n", qPrintable(request.text));
    return mrOk;
}

} // namespace

DialogHandler SetDialogHandler(DialogHandler h) {
    DialogHandler previous = std::move(handler());
    handler() = std::move(h);
    return previous;
}

int MessageDlg(const QString& text, TMsgDlgType type, int buttons) {
    return show({DialogRequest::MessageDlg, text, QString(), type, buttons});
}

int MessageBox(const QString& text, const QString& caption) {
    return show({DialogRequest::MessageBox, text, caption, mtCustom});
}

void ShowErrorBox(const QString& text) {
    show({DialogRequest::ErrorBox, text, ApplicationTitle(), mtError});
}

void HandleException() {
    // Out of memory: the room kept for this moment goes first, so that the
    // box and what the user does next find memory.
    try {
        // Throws the current exception again just to learn its type; with none in flight this
        // would end the program through std::terminate.
        throw;
    } catch (const std::bad_alloc&) {
        ReleaseMemoryReserve();
    } catch (...) {
    }
    ShowErrorBox(CurrentExceptionMessage());
}

QString CurrentExceptionMessage() {
    try {
        throw;
    } catch (const Exception& e) {
        // Caught before std::exception, its base: the QString is taken as it is, not decoded again
        // from the bytes of what().
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

QString ApplicationTitle() {
    return title();
}

void SetApplicationTitle(const QString& t) {
    title() = t;
}
