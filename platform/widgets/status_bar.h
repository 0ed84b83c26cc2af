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
    // A field of its own at the right, beside the panels (which stay as they
    // are), hidden until its owner shows it.
    QLabel* AddSideField(const QString& objectName);

private:
    QList<QLabel*> panels_;
};
