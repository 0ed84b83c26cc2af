/*
 * Builds the plot's window and carries data between the store, the canvas and the controls.
 * Received lines come in through TakeLines, which parses them, adds their values to the store with
 * a time spread over the hand-over, and then lets the legend and the canvas catch up. User actions
 * run handlers that set the canvas, the parser or the store, while canvasViewChanged copies the
 * canvas's state back into the controls. That way back must not set off the handlers again, so it
 * relies on signal blockers and on signals that only user input emits. The status line is mostly
 * redrawn by a timer from a dirty flag, so a fast stream costs few redraws.
 */
#include "plot/plot_window.h"

#include "platform/base/clock.h"
#include "platform/base/code_page.h"
#include "platform/base/dialogs.h"
#include "platform/files/text_files.h"
#include "plot/plot_canvas.h"

#include <QBuffer>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The lines of one hand-over arrived within the last tick, at most this long.
constexpr double SpreadMs = 50;

QIcon swatch(const QColor& colour) {
    QPixmap pixmap(12, 12);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

} // namespace

// buildControls must come before showStatus, which asks the canvas whether it is following and
// writes to StatusLabel.
TPlotWindow::TPlotWindow(qint64 budgetBytes, QWidget* parent)
    : QMainWindow(parent), store_(budgetBytes) {
    setWindowTitle(QStringLiteral("Varnolt - Plot"));
    resize(820, 520);
    buildControls();
    statusTimer_ = new QTimer(this);
    statusTimer_->setInterval(250);
    // However often lines arrive, the flag is looked at only every 250 ms, so they cause at most
    // about four redraws a second.
    connect(statusTimer_, &QTimer::timeout, this, [this] {
        if (statusDirty_) showStatus();
    });
    statusTimer_->start();
    showStatus();
}

void TPlotWindow::buildControls() {
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(6, 6, 6, 0);
    column->setSpacing(4);

    auto* row = new QHBoxLayout;
    LastRadio = new QRadioButton(QStringLiteral("Last"), central);
    LastRadio->setChecked(true);
    SecondsEdit = new QSpinBox(central);
    SecondsEdit->setObjectName(QStringLiteral("SecondsEdit"));
    // The upper end is seven days, 604,800 seconds.
    SecondsEdit->setRange(1, 7 * 24 * 3600);
    SecondsEdit->setValue(60);
    SecondsEdit->setSuffix(QStringLiteral(" s"));
    EverythingRadio = new QRadioButton(QStringLiteral("Everything"), central);
    auto* span = new QButtonGroup(central);
    span->addButton(LastRadio);
    span->addButton(EverythingRadio);
    AutoscaleBox = new QCheckBox(QStringLiteral("Autoscale"), central);
    AutoscaleBox->setChecked(true);
    LowEdit = new QDoubleSpinBox(central);
    HighEdit = new QDoubleSpinBox(central);
    for (QDoubleSpinBox* edit : {LowEdit, HighEdit}) {
        edit->setRange(-1e15, 1e15);
        edit->setDecimals(4);
        // Autoscale starts ticked, so the boxes start disabled; canvasViewChanged enables them
        // once it is off.
        edit->setEnabled(false);
        // Without keyboard tracking valueChanged waits for Enter or the loss of focus, so a
        // half-typed number never becomes a limit of the axis.
        edit->setKeyboardTracking(false);
        edit->setMinimumWidth(90);
    }
    LowEdit->setValue(0);
    HighEdit->setValue(1);
    PauseButton = new QPushButton(QStringLiteral("Pause"), central);
    PauseButton->setCheckable(true);
    ClearButton = new QPushButton(QStringLiteral("Clear"), central);
    row->addWidget(LastRadio);
    row->addWidget(SecondsEdit);
    row->addWidget(EverythingRadio);
    row->addSpacing(16);
    row->addWidget(AutoscaleBox);
    row->addWidget(new QLabel(QStringLiteral("y from"), central));
    row->addWidget(LowEdit);
    row->addWidget(new QLabel(QStringLiteral("to"), central));
    row->addWidget(HighEdit);
    row->addStretch(1);
    row->addWidget(PauseButton);
    row->addWidget(ClearButton);
    column->addLayout(row);

    auto* source = new QHBoxLayout;
    source->addWidget(new QLabel(QStringLiteral("Values from"), central));
    SourceCombo = new QComboBox(central);
    SourceCombo->addItems(
        {QStringLiteral("Firmware formats"), QStringLiteral("Regular expression")});
    PatternEdit = new QLineEdit(central);
    PatternEdit->setPlaceholderText(QStringLiteral("e.g. T=(?<temp>\\S+) H=(?<hum>\\S+)"));
    source->addWidget(SourceCombo);
    source->addWidget(PatternEdit, 1);
    column->addLayout(source);

    auto* plot = new QHBoxLayout;
    // The canvas is given the window's own store, which cannot be copied, so what TakeLines adds
    // needs only a DataChanged to be drawn.
    Canvas = new TPlotCanvas(store_, central);
    Legend = new QListWidget(central);
    Legend->setObjectName(QStringLiteral("Legend"));
    Legend->setFixedWidth(170);
    Legend->setToolTip(QStringLiteral("Tick a series to show it"));
    plot->addWidget(Canvas, 1);
    plot->addWidget(Legend);
    column->addLayout(plot, 1);
    setCentralWidget(central);

    StatusLabel = new QLabel(this);
    statusBar()->addWidget(StatusLabel, 1);

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    ExportCsv1 = file->addAction(QStringLiteral("Export Visible Data as CSV..."));
    ExportCsv1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    ExportPng1 = file->addAction(QStringLiteral("Export Picture as PNG..."));
    file->addSeparator();
    Close1 = file->addAction(QStringLiteral("&Close"));

    // Connected last, so the starting values set above run no handler.
    connect(ExportCsv1, &QAction::triggered, this, Guarded(this, &TPlotWindow::ExportCsv1Click));
    connect(ExportPng1, &QAction::triggered, this, Guarded(this, &TPlotWindow::ExportPng1Click));
    connect(Close1, &QAction::triggered, this, &QWidget::close);
    connect(LastRadio, &QRadioButton::clicked, this, Guarded(this, &TPlotWindow::SpanChange));
    connect(EverythingRadio, &QRadioButton::clicked, this, Guarded(this, &TPlotWindow::SpanChange));
    connect(SecondsEdit, &QSpinBox::valueChanged, this, Guarded(this, &TPlotWindow::SpanChange));
    // clicked, unlike toggled, is not emitted by setChecked, so canvasViewChanged can tick the box
    // without coming back through this handler.
    connect(AutoscaleBox, &QCheckBox::clicked, this,
            Guarded(this, &TPlotWindow::AutoscaleBoxClick));
    connect(LowEdit, &QDoubleSpinBox::valueChanged, this,
            Guarded(this, &TPlotWindow::ValueRangeChange));
    connect(HighEdit, &QDoubleSpinBox::valueChanged, this,
            Guarded(this, &TPlotWindow::ValueRangeChange));
    connect(PauseButton, &QPushButton::clicked, this,
            Guarded(this, &TPlotWindow::PauseButtonClick));
    connect(ClearButton, &QPushButton::clicked, this,
            Guarded(this, &TPlotWindow::ClearButtonClick));
    // activated reports only the user's choice, so SourceChange may set the index itself without
    // being called again.
    connect(SourceCombo, &QComboBox::activated, this, Guarded(this, &TPlotWindow::SourceChange));
    // Enter in the expression also selects it as the source; setting the index emits no activated,
    // hence the direct call of SourceChange.
    connect(PatternEdit, &QLineEdit::returnPressed, this, [this] {
        SourceCombo->setCurrentIndex(1);
        RunHandler([this] { SourceChange(); });
    });
    connect(Legend, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* item) { RunHandler([&] { LegendItemChanged(item); }); });
    connect(Canvas, &TPlotCanvas::LineClicked, this, &TPlotWindow::LineClicked);
    connect(Canvas, &TPlotCanvas::ViewChanged, this, [this] { canvasViewChanged(); });
}

void TPlotWindow::SetLink(bool inUse, const QByteArray& description) {
    const QString title =
        inUse ? QStringLiteral("Varnolt - Plot - [") + AnsiToText(description) + QLatin1Char(']')
              : QStringLiteral("Varnolt - Plot");
    if (windowTitle() != title) setWindowTitle(title);
}

// Line i of n gets from + (now - from) * (i + 1) / n, so the last one lands on now. With now at
// 1000, the last take at 980 and four lines, the times are 985, 990, 995 and 1000; had the last
// take been at 500, the start would be held to 950. The first hand-over, or one after the clock
// was set back, puts every line at now.
void TPlotWindow::TakeLines(const std::vector<TReceivedLine>& lines, qint64 passedOver) {
    passedOver_ += passedOver;
    // Set before the early return, so a hand-over with nothing but passed-over lines still reaches
    // the status line.
    statusDirty_ = statusDirty_ || passedOver;
    if (lines.empty()) return;
    const double now = double(Now().toMSecsSinceEpoch());
    const double from = lastTake_ > 0 ? std::min(now, std::max(lastTake_, now - SpreadMs)) : now;
    const double n = double(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        // parsed_ and samples_ are members reused from line to line, which saves allocating them
        // anew for each.
        parser_.Parse(lines[i].text, parsed_);
        notFinite_ += parsed_.notFinite;
        samples_.clear();
        // SeriesIndex creates a series on its first value, so the legend can only be brought up to
        // date after the loop. For a series past the limit the index is -1, and the sample is
        // still handed over for the store to skip.
        for (const TPlotValue& v : parsed_.values)
            samples_.push_back({store_.SeriesIndex(v.series), v.value});
        const double time = from + (now - from) * double(i + 1) / n;
        // A line counts as skipped both when it gave no values and when the store took none of
        // them.
        if (!samples_.empty() &&
            store_.Add(time, lines[i].number, samples_.data(), int(samples_.size())))
            ++plotted_;
        else
            ++skipped_;
    }
    lastTake_ = now;
    syncLegend();
    Canvas->DataChanged();
    statusDirty_ = true;
    // failureShown_ keeps this to one message until Clear, though the failure text is still there
    // at each later hand-over.
    if (!store_.Failure().isEmpty() && !failureShown_) reportFailureLater();
}

// Legend rows stand in the order of the series numbers, so the row count is the first series still
// without an item. After Clear has emptied the list, the next call starts again from 0.
void TPlotWindow::syncLegend() {
    // Without the blocker setCheckState would emit itemChanged before the series number is set
    // below; LegendItemChanged would then read 0 and change the first series.
    const QSignalBlocker quiet(Legend);
    for (int s = Legend->count(); s < store_.SeriesCount(); ++s) {
        auto* item = new QListWidgetItem(swatch(TPlotCanvas::SeriesColour(s)),
                                         AnsiToText(store_.SeriesName(s)), Legend);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Canvas->Shown(s) ? Qt::Checked : Qt::Unchecked);
        item->setData(Qt::UserRole, s);
    }
}

void TPlotWindow::LegendItemChanged(QListWidgetItem* item) {
    Canvas->SetShown(item->data(Qt::UserRole).toInt(), item->checkState() == Qt::Checked);
}

// Serves both radio buttons and the seconds box; the seconds are passed on even when Everything is
// chosen.
void TPlotWindow::SpanChange() {
    Canvas->SetSpan(EverythingRadio->isChecked() ? TPlotCanvas::Span::Everything
                                                 : TPlotCanvas::Span::Last,
                    SecondsEdit->value());
    statusDirty_ = true;
}

void TPlotWindow::AutoscaleBoxClick() {
    Canvas->SetAutoscale(AutoscaleBox->isChecked());
    // Enables or disables the y boxes and fills them with the range now in sight.
    canvasViewChanged();
}

void TPlotWindow::ValueRangeChange() {
    if (AutoscaleBox->isChecked()) return; // the boxes only show the range
    // An empty or reversed range is left unapplied until the other box follows. Going from 0..1 to
    // 5..8, a low of 5 against a high of 1 does nothing, and the high of 8 then applies both.
    if (LowEdit->value() < HighEdit->value())
        Canvas->SetValueRange(LowEdit->value(), HighEdit->value());
}

// Only the canvas is paused: TakeLines does not look at this state and goes on storing.
void TPlotWindow::PauseButtonClick() {
    Canvas->SetPaused(PauseButton->isChecked());
    statusDirty_ = true;
}

void TPlotWindow::ClearButtonClick() {
    store_.Clear();
    // What the parser remembers of a header goes with the values, so the lines after a Clear are
    // read afresh.
    parser_.ForgetHeader();
    plotted_ = skipped_ = notFinite_ = passedOver_ = 0;
    // Lets a failure after this Clear be reported again.
    failureShown_ = false;
    {
        const QSignalBlocker quiet(Legend);
        Legend->clear();
    }
    Canvas->update();
    showStatus();
}

void TPlotWindow::SourceChange() {
    // An empty pattern stands for the firmware formats, so choosing the expression with nothing
    // typed puts the combo back to the first entry.
    const QString pattern = SourceCombo->currentIndex() == 1 ? PatternEdit->text() : QString();
    const QString error = parser_.SetPattern(pattern);
    // The combo shows the source in force, the old one after a refusal.
    SourceCombo->setCurrentIndex(parser_.Pattern().isEmpty() ? 0 : 1);
    parser_.ForgetHeader();
    // Shown last, so the combo already tells the truth while the box is open.
    if (!error.isEmpty()) MessageDlg(error, mtError);
}

void TPlotWindow::canvasViewChanged() {
    const TPlotCanvas::Range r = Canvas->InSight();
    AutoscaleBox->setChecked(Canvas->Autoscale());
    for (QDoubleSpinBox* edit : {LowEdit, HighEdit}) {
        // With autoscale off, an unblocked setValue would run ValueRangeChange and send the canvas
        // its own range back, rounded to the boxes' four decimals: 0.12346 would return as 0.1235.
        // It would also pair the new low with the old high.
        const QSignalBlocker quiet(edit);
        edit->setEnabled(!Canvas->Autoscale());
    }
    {
        const QSignalBlocker quiet(LowEdit);
        LowEdit->setValue(r.low);
    }
    {
        const QSignalBlocker quiet(HighEdit);
        HighEdit->setValue(r.high);
    }
    statusDirty_ = true;
}

void TPlotWindow::showStatus() {
    // Cleared here, so a direct call also spares the next timer tick a redraw.
    statusDirty_ = false;
    QString text = QStringLiteral("%1 lines plotted, %2 skipped, %3 values not finite; "
                                  "%4 values held (%5 MB)")
                       .arg(plotted_)
                       .arg(skipped_)
                       .arg(notFinite_)
                       .arg(store_.Points())
                       .arg(double(store_.BytesUsed()) / 1e6, 0, 'f', 1);
    // This and the clauses below appear only when they have something to tell.
    if (passedOver_) text += QStringLiteral("; %1 lines of a flood passed over").arg(passedOver_);
    if (store_.Dropped()) text += QStringLiteral("; the oldest %1 dropped").arg(store_.Dropped());
    if (store_.Refused())
        text += QStringLiteral("; %1 of series past the %2th skipped")
                    .arg(store_.Refused())
                    .arg(TPlotStore::MaxSeries);
    if (!Canvas->Following()) text += QStringLiteral("; zoomed: double-click to follow");
    if (!store_.Failure().isEmpty()) text += QStringLiteral("; ") + store_.Failure();
    StatusLabel->setText(text);
}

void TPlotWindow::reportFailureLater() {
    // After the tick that fed the lines: a box open inside it would hold the
    // terminal's receiving until it is closed.
    failureShown_ = true;
    // The text is captured by value because a Clear may come before the box opens. The flag is set
    // above rather than in here, so hand-overs arriving meanwhile queue no second box.
    QTimer::singleShot(0, this, [text = store_.Failure()] { MessageDlg(text, mtError); });
}

void TPlotWindow::ExportCsv1Click() {
    SaveDialog1.Title = QStringLiteral("Export Plot Data");
    if (!SaveDialog1.Execute(this)) return;
    // Read after the dialog closes, so the export covers what is in sight then, not when the menu
    // was chosen.
    const TPlotCanvas::Range r = Canvas->InSight();
    std::vector<int> shown;
    for (int s = 0; s < store_.SeriesCount(); ++s)
        if (Canvas->Shown(s)) shown.push_back(s);
    // Straight from the store, a line at a time: a copy of it all could take
    // as much memory as the values.
    SavePiecesToFile(SaveDialog1.FileName, [&](const TPieceWriter& write) {
        store_.WriteCsv(r.from, r.to, shown, write);
    });
}

void TPlotWindow::ExportPng1Click() {
    SaveDialog1.Title = QStringLiteral("Export Plot Picture");
    if (!SaveDialog1.Execute(this)) return;
    // The picture is encoded in memory first and written to the file in one go, unlike the CSV,
    // which can be far larger.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    Canvas->Picture().save(&buffer, "PNG");
    SaveBytesToFile(SaveDialog1.FileName, png);
}
