#pragma once
// TStatusBar: a status bar of fixed-width text panels, numbered from 0, and
// fields beside them.

#include <QLabel>
#include <QList>
#include <QStatusBar>

// A field beside the panels, with a whole text and a brief one ("Log: x.log"
// and "Log"). It shows the whole text where there is room, else the brief
// one, else as much of that as fits, cut off with an ellipsis: the panels
// keep their widths, and the fields share what room is left. Whoever sets
// the texts gives the whole one as the tooltip.
class TSideField : public QLabel {
public:
    explicit TSideField(QWidget* parent = nullptr);
    // Use this, not setText: the row needs both widths.
    void SetTexts(const QString& whole, const QString& brief);
    // The text as painted at the field's width now.
    QString ShownText() const;
    QSize sizeHint() const override;        // the whole text
    QSize minimumSizeHint() const override; // an ellipsis
    int BriefWidth() const;                 // the brief text

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int frameAround() const;
    QString brief_;
};

class TStatusBar : public QStatusBar {
public:
    // One panel per width. The last one takes what room is left after the
    // fields, narrower than its width where the window is (never narrower
    // than its text).
    TStatusBar(const QList<int>& widths, QWidget* parent = nullptr);

    int PanelCount() const { return int(panels_.size()); }
    QString PanelText(int index) const;
    void SetPanelText(int index, const QString& text);
    // A field of its own at the right, beside the panels (which stay as they
    // are), hidden until its owner shows it.
    TSideField* AddSideField(const QString& objectName);

private:
    QList<QLabel*> panels_;
    QWidget* row_ = nullptr;
};
