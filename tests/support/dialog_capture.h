#pragma once
// Captures every box the program would show, for as long as it lives.

#include "platform/base/dialogs.h"

#include <QList>
#include <QStringList>

#include <functional>

class DialogCapture {
public:
    explicit DialogCapture(int answer = mrOk);
    ~DialogCapture();
    DialogCapture(const DialogCapture&) = delete;
    DialogCapture& operator=(const DialogCapture&) = delete;

    const QList<DialogRequest>& requests() const { return requests_; }
    QStringList texts() const;
    void clear() { requests_.clear(); }
    // From now on each box is answered by this (after it is kept); an empty
    // one goes back to the fixed answer.
    void answerWith(std::function<int(const DialogRequest&)> answerer) {
        answerer_ = std::move(answerer);
    }

private:
    QList<DialogRequest> requests_;
    DialogHandler previous_;
    std::function<int(const DialogRequest&)> answerer_;
};
