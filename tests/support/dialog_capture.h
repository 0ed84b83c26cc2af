#pragma once
// Captures every box the program would show, for as long as it lives.

#include "platform/dialogs.h"

#include <QList>
#include <QStringList>

class DialogCapture {
public:
    explicit DialogCapture(int answer = mrOk);
    ~DialogCapture();
    DialogCapture(const DialogCapture&) = delete;
    DialogCapture& operator=(const DialogCapture&) = delete;

    const QList<DialogRequest>& requests() const { return requests_; }
    QStringList texts() const;
    void clear() { requests_.clear(); }

private:
    QList<DialogRequest> requests_;
    DialogHandler previous_;
};
