#pragma once
// TPlotWindow: View > Plot, a window of its own beside the terminal. It
// takes the received lines the terminal view completes, reads their values
// (TPlotParser: the firmware formats, or the user's expression) and plots
// them by their time of arrival. From its first showing to the program's
// end it takes every line, also while it is closed or paused.
//
// Its controls: the last N seconds or everything; y autoscaled or fixed;
// Pause; Clear; where the values come from; the legend, whose ticks show
// and hide the series. File > Export Visible Data as CSV (Ctrl+S) and
// Export Picture as PNG write what is in sight.

#include "platform/widgets/common_dialogs.h"
#include "plot/plot_store.h"
#include "terminal/core/plot_values.h"
#include "terminal/core/received_lines.h"

#include <QMainWindow>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimer;
class TPlotCanvas;

class TPlotWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit TPlotWindow(qint64 budgetBytes = TPlotStore::DefaultBudget, QWidget* parent = nullptr);

    // Lines that have all arrived by now: their values are stored at the
    // time of arrival, the lines of one hand-over spread evenly over the
    // time since the one before (a tick's worth at most). `passedOver`
    // counts the lines a flood made the terminal leave out.
    void TakeLines(const std::vector<TReceivedLine>& lines, qint64 passedOver = 0);
    // "Varnolt - Plot", and "Varnolt - Plot - [<description>]" while a link is in use.
    void SetLink(bool inUse, const QByteArray& description);

    const TPlotStore& Store() const { return store_; }
    qint64 LinesPlotted() const { return plotted_; }
    qint64 LinesSkipped() const { return skipped_; }
    qint64 NotFinite() const { return notFinite_; }
    qint64 PassedOver() const { return passedOver_; }

    // ---- Controls ----
    TPlotCanvas* Canvas = nullptr;
    QRadioButton* LastRadio = nullptr; // "Last"
    QSpinBox* SecondsEdit = nullptr;   // seconds
    QRadioButton* EverythingRadio = nullptr;
    QCheckBox* AutoscaleBox = nullptr;
    QDoubleSpinBox* LowEdit = nullptr; // y from, to: autoscale off
    QDoubleSpinBox* HighEdit = nullptr;
    QPushButton* PauseButton = nullptr; // checked while paused
    QPushButton* ClearButton = nullptr;
    QComboBox* SourceCombo = nullptr; // "Firmware formats", "Regular expression"
    QLineEdit* PatternEdit = nullptr; // taken with Enter
    QListWidget* Legend = nullptr;    // a ticked item per series shown
    QLabel* StatusLabel = nullptr;
    QAction *ExportCsv1 = nullptr, *ExportPng1 = nullptr, *Close1 = nullptr;
    TSaveDialog SaveDialog1;

    // ---- Handlers ----
    void ExportCsv1Click();
    void ExportPng1Click();
    void SpanChange();
    void AutoscaleBoxClick();
    void ValueRangeChange();
    void PauseButtonClick();
    void ClearButtonClick();
    void SourceChange(); // the combo, or Enter in the expression
    void LegendItemChanged(QListWidgetItem* item);

signals:
    // A click on a point: the number of the line it came from.
    void LineClicked(qint64 number);

private:
    void buildControls();
    void canvasViewChanged();
    void syncLegend();
    void showStatus();
    void reportFailureLater();

    TPlotStore store_;
    TPlotParser parser_;
    TPlotLine parsed_;
    std::vector<TPlotStore::Sample> samples_;
    double lastTake_ = 0;
    qint64 plotted_ = 0, skipped_ = 0, notFinite_ = 0, passedOver_ = 0;
    bool statusDirty_ = false;
    bool failureShown_ = false;
    QTimer* statusTimer_ = nullptr;
};
