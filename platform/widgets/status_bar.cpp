#include "platform/widgets/status_bar.h"

#include <QLabel>

TStatusBar::TStatusBar(const QList<int>& widths, QWidget* parent) : QStatusBar(parent) {
    setSizeGripEnabled(true);
    for (int i = 0; i < widths.size(); ++i) {
        auto* panel = new QLabel(this);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setContentsMargins(2, 0, 2, 0);
        if (i + 1 < widths.size())
            panel->setFixedWidth(widths[i]);
        else
            panel->setMinimumWidth(widths[i]);
        addWidget(panel, i + 1 < widths.size() ? 0 : 1);
        panels_.append(panel);
    }
}

QLabel* TStatusBar::AddSideField(const QString& objectName) {
    auto* field = new QLabel(this);
    field->setObjectName(objectName);
    field->setFrameShape(QFrame::Panel);
    field->setFrameShadow(QFrame::Sunken);
    field->setVisible(false);
    addPermanentWidget(field);
    return field;
}

QString TStatusBar::PanelText(int index) const {
    return panels_[index]->text();
}

void TStatusBar::SetPanelText(int index, const QString& text) {
    if (panels_[index]->text() != text) panels_[index]->setText(text);
}
