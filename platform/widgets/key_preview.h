#pragma once
// Key preview for a window: every key pressed in the window reaches the
// handler before the focused control sees it. The key then goes on to the
// control as usual, unless the handler set its code to 0: then the window
// has taken it.

#include <QObject>
#include <functional>

class QWidget;

class TKeyPreview : public QObject {
public:
    // handler(virtual key code, modifiers); a code set to 0 stops the key.
    using Handler = std::function<void(int& Key, Qt::KeyboardModifiers Shift)>;
    TKeyPreview(QWidget* window, Handler handler);
    ~TKeyPreview() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    Handler handler_;
};
