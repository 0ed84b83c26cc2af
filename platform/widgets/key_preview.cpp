/*
 * Filters the events of the whole application to offer one window's key presses to a handler
 * first, and swallows a press when the handler turns its non-zero code into 0.
 */
#include "platform/widgets/key_preview.h"

#include "platform/base/dialogs.h"
#include "platform/widgets/virtual_keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

TKeyPreview::TKeyPreview(QWidget* window, Handler handler)
    : QObject(window), window_(window), handler_(std::move(handler)) {
    qApp->installEventFilter(this);
}

TKeyPreview::~TKeyPreview() {
    qApp->removeEventFilter(this);
}

bool TKeyPreview::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != window_) return false;
    // A key no control takes goes up to the parents, passing here again:
    // preview it once, at its first receiver.
    QWidget* focus = QApplication::focusWidget();
    QWidget* first = focus && focus->window() == window_ ? focus : window_;
    if (widget != first) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const int pressed = VirtualKey(*key);
    // A key without a code reaches the handler as 0 already, so the original is kept in pressed: a
    // 0 left alone must not count as taken.
    int code = pressed;
    RunHandler([&] { handler_(code, key->modifiers()); });
    return pressed != 0 && code == 0;
}
