/*
 * Installs a handler that records each request before answering it, and puts the displaced handler
 * back at the end, so nested captures must end in reverse order.
 */
#include "tests/support/dialog_capture.h"

DialogCapture::DialogCapture(int answer) {
    previous_ = SetDialogHandler([this, answer](const DialogRequest& r) {
        requests_.append(r);
        return answerer_ ? answerer_(r) : answer;
    });
}

DialogCapture::~DialogCapture() {
    SetDialogHandler(std::move(previous_));
}

QStringList DialogCapture::texts() const {
    QStringList list;
    for (const DialogRequest& r : requests_)
        list.append(r.text);
    return list;
}
