// TForm1: a function key sent again and again (Function Keys page, Repeat).

#include "terminal/window/Unit1.h"

#include "platform/base/clock.h"
#include "platform/widgets/virtual_keys.h"
#include "terminal/core/status_text.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

void TForm1::buildRepeatControls(QWidget* Keys) {
    // In the room right of the second column of keys.
    auto* label = new QLabel(QStringLiteral("Repeat"), Keys);
    label->move(704, 12);
    RepeatKeyCombo = new QComboBox(Keys);
    RepeatKeyCombo->setObjectName(QStringLiteral("RepeatKeyCombo"));
    for (int n = 1; n <= 12; ++n)
        RepeatKeyCombo->addItem(QStringLiteral("F%1").arg(n));
    RepeatKeyCombo->setGeometry(704, 30, 90, 22);
    RepeatIntervalEdit = new QSpinBox(Keys);
    RepeatIntervalEdit->setObjectName(QStringLiteral("RepeatIntervalEdit"));
    RepeatIntervalEdit->setRange(TFeatureSettings::MinRepeatMs, TFeatureSettings::MaxRepeatMs);
    RepeatIntervalEdit->setSuffix(QStringLiteral(" ms"));
    RepeatIntervalEdit->setToolTip(
        QStringLiteral("Send the key's text every so many milliseconds"));
    RepeatIntervalEdit->setGeometry(704, 58, 90, 22);
    RepeatButton = new QPushButton(QStringLiteral("Start"), Keys);
    RepeatButton->setObjectName(QStringLiteral("RepeatButton"));
    RepeatButton->setGeometry(704, 88, 90, 25);
    RepeatButton->setEnabled(false); // while a link is in use, as the send buttons
    RepeatTimer = new QTimer(this);
    RepeatTimer->setTimerType(Qt::PreciseTimer);
}

bool TForm1::linkInUse() const {
    return StatusTexts(Session.StatusInput()).linkInUse;
}

void TForm1::RepeatKeyComboChange() {
    RepeatIntervalEdit->setValue(Features.repeatMs[size_t(RepeatKeyCombo->currentIndex())]);
}

void TForm1::RepeatIntervalEditChange() {
    Features.repeatMs[size_t(RepeatKeyCombo->currentIndex())] = RepeatIntervalEdit->value();
}

void TForm1::RepeatButtonClick() {
    if (RepeatingKey())
        StopRepeat();
    else
        StartRepeat(RepeatKeyCombo->currentIndex() + 1);
}

void TForm1::StartRepeat(int Key) {
    StopRepeat();
    if (!linkInUse()) return;
    RepeatKeyCombo->setCurrentIndex(Key - 1);
    // The first send at once; a text that cannot be decoded stops here.
    SendSpecial(FEdit(Key)->text().toLatin1());
    RepeatKey = Key;
    RepeatTimer->start(RepeatIntervalEdit->value());
    RepeatButton->setText(QStringLiteral("Stop"));
    RepeatKeyCombo->setEnabled(false);
    RepeatIntervalEdit->setEnabled(false);
}

void TForm1::StopRepeat() {
    RepeatTimer->stop();
    RepeatKey = 0;
    RepeatButton->setText(QStringLiteral("Start"));
    RepeatKeyCombo->setEnabled(true);
    RepeatIntervalEdit->setEnabled(true);
}

void TForm1::RepeatTimerTimer() {
    if (!RepeatingKey() || !linkInUse()) return StopRepeat();
    try {
        SendSpecial(FEdit(RepeatKey)->text().toLatin1());
    } catch (...) {
        StopRepeat(); // one error box, not one per interval
        throw;
    }
    // Each send restarts Timer1's period, so a key repeating faster than it
    // would hold the receive tick off for good: run the tick when it is due.
    if (Timer1->isActive() && Now().toMSecsSinceEpoch() - LastTickMs >= Timer1->interval())
        Timer1Timer();
}

void TForm1::repeatEscapeKey(int& Key) {
    if (Key != VK_ESCAPE || !RepeatingKey()) return;
    StopRepeat();
    Key = 0; // taken: the send box keeps its text
}
