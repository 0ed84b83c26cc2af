#pragma once
// TStatusBar: a status bar of fixed-width text panels, numbered from 0.

#include <QList>
#include <QStatusBar>

class QLabel;

class TStatusBar : public QStatusBar {
public:
    // One panel per width; the last one takes what room is left.
    TStatusBar(const QList<int>& widths, QWidget* parent = nullptr);

    int PanelCount() const { return int(panels_.size()); }
    QString PanelText(int index) const;
    void SetPanelText(int index, const QString& text);

private:
    QList<QLabel*> panels_;
};
