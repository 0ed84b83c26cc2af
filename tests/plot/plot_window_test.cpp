// The plot window offscreen, fed as the terminal feeds it: what it takes,
// the picture's controls, the mouse, and what it writes out.

#include "platform/widgets/common_dialogs.h"
#include "plot/plot_canvas.h"
#include "plot/plot_window.h"
#include "tests/support/dialog_capture.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/temp_program.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Drives a shown plot window without any terminal: byte strings go in through TakeLines as
// numbered lines, and the results are read back from the store's CSV, the canvas's range in sight,
// the legend, the counters and the status label. Lines get their times from the test clock at the
// hand-over, so a test advances the clock before it feeds. File dialogs are answered by a lambda
// that records each request, and message boxes are collected instead of shown. Mouse tests first
// turn a time and a value into a pixel, which holds only as long as the range in sight does.
const QDateTime Start(QDate(2024, 12, 14), QTime(14, 3, 27));

class PlotWindow : public ::testing::Test {
protected:
    // Declared ahead of the window, so the fixed time is in place before the window is built and
    // is still there while it is destroyed.
    FixedClock clock{Start};
    DialogCapture boxes;
    TempProgramFolder folder;
    TPlotWindow window;
    // Counts on across hand-overs, so after a feed the last line given has the number number - 1.
    qint64 number = 100;
    QList<FileDialogRequest> asked;

    // The title picks the file: "Export Plot Data" contains "Data" and gets plot.csv, any other
    // title gets plot.png.
    PlotWindow() {
        window.show();
        SetFileDialogAnswerer([this](const FileDialogRequest& r) -> std::optional<QString> {
            asked << r;
            return folder.path(r.title.contains("Data") ? "plot.csv" : "plot.png");
        });
    }
    // The answerer holds this fixture's address, so it has to be taken out before the fixture
    // goes.
    ~PlotWindow() override { SetFileDialogAnswerer({}); }

    // One call is one hand-over, however many texts it has. That matters for the times, which are
    // shared out among the lines of a hand-over.
    void feed(const QList<QByteArray>& texts) {
        std::vector<TReceivedLine> lines;
        for (const QByteArray& text : texts)
            lines.push_back({number++, text});
        window.TakeLines(lines);
    }
    TPlotCanvas& canvas() { return *window.Canvas; }
    double msAfterStart(double ms) { return double(Start.toMSecsSinceEpoch()) + ms; }
    // Uses the range in sight at the moment of the call; a later zoom, clock step or autoscale
    // leaves the pixel pointing elsewhere.
    QPoint pointOf(double ms, double value) {
        return canvas().PointOf(msAfterStart(ms), value, canvas().InSight()).toPoint();
    }
    // The span from 0 to 1e15 ms since the epoch takes in every test time. Series indexes that do
    // not exist add no column, so a store with one series gives just "time,1".
    QString csvOfEverything() {
        return QString::fromLatin1(window.Store().Csv(0, 1e15, {0, 1, 2, 3}));
    }
};

TEST_F(PlotWindow, LinesOfOneHandOverAreSpreadOverTheTick) {
    feed({"1", "2", "3"}); // the first: all at once
    clock.advanceMs(20);
    // Two lines over the 20 ms since the last hand-over are 10 ms apart: .010 and .020.
    feed({"4", "5"});
    clock.advanceMs(1000); // after a quiet second: over the last 50 ms
    // The gap of 1000 ms is cut to 50, so the two lines are 25 ms apart and end at the tick:
    // 27.995 and 28.020.
    feed({"6", "7"});
    EXPECT_EQ(csvOfEverything(), "time,1\r\n"
                                 "2024-12-14 14:03:27.000,1\r\n"
                                 "2024-12-14 14:03:27.000,2\r\n"
                                 "2024-12-14 14:03:27.000,3\r\n"
                                 "2024-12-14 14:03:27.010,4\r\n"
                                 "2024-12-14 14:03:27.020,5\r\n"
                                 "2024-12-14 14:03:27.995,6\r\n"
                                 "2024-12-14 14:03:28.020,7\r\n");
    EXPECT_EQ(window.windowTitle(), "Varnolt - Plot");
    window.SetLink(true, "COM1 9600,N,8,1");
    EXPECT_EQ(window.windowTitle(), "Varnolt - Plot - [COM1 9600,N,8,1]");
}

TEST_F(PlotWindow, CtrlSExportsTheSeriesShownInSight) {
    // The second line names the series but holds no values, so both lines count as skipped. With
    // "junk 3" and "3,x,4" below that makes the four.
    feed({"Booting...", "time,temp,hum"});
    clock.advance(1);
    feed({"1,21.5,40.2"});
    clock.advance(1);
    feed({"junk 3", "3,x,4", "2,21.6,nan"}); // the last of a hand-over: at the tick
    ASSERT_EQ(window.Legend->count(), 3);
    EXPECT_EQ(window.Legend->item(1)->text(), "temp");
    // The series called "time" leaves the export with this; the "time" column still in the file is
    // the stamp of each row.
    window.Legend->item(0)->setCheckState(Qt::Unchecked); // "time" hidden
    EXPECT_FALSE(canvas().Shown(0));
    EXPECT_EQ(window.LinesPlotted(), 2);
    EXPECT_EQ(window.LinesSkipped(), 4);
    EXPECT_EQ(window.NotFinite(), 1);

    // A shortcut is delivered only to the active window, so the window is made active before the
    // key is sent.
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].title, "Export Plot Data");
    EXPECT_TRUE(asked[0].save);
    // The nan keeps its row, because 21.6 on the same line is good, and leaves its own field
    // empty.
    EXPECT_EQ(folder.read("plot.csv"), "time,temp,hum\r\n"
                                       "2024-12-14 14:03:28.000,21.5,40.2\r\n"
                                       "2024-12-14 14:03:29.000,21.6,\r\n");

    window.EverythingRadio->click(); // the same: all of it is in sight
    clock.advance(3600);             // an hour on, the last minute holds none of it
    window.LastRadio->click();
    window.ExportCsv1->trigger();
    // With no row in sight the file is still written, header alone, and replaces the earlier
    // export.
    EXPECT_EQ(folder.read("plot.csv"), "time,temp,hum\r\n");
    EXPECT_TRUE(boxes.texts().isEmpty());
}

TEST_F(PlotWindow, ThePictureAsPng) {
    feed({"1 2", "3 4"});
    window.ExportPng1->trigger();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].title, "Export Plot Picture");
    QImage png;
    ASSERT_TRUE(png.loadFromData(folder.read("plot.png"), "PNG"));
    // The picture is saved in device pixels, so on a scaled screen it is larger than the widget's
    // logical size.
    EXPECT_EQ(png.size(), canvas().size() * canvas().devicePixelRatio());
    // The file cannot be made: the platform's message, nothing half-written.
    SetFileDialogAnswerer([this](const FileDialogRequest&) -> std::optional<QString> {
        // plot.png exists from the first export, and a path that goes on below a plain file cannot
        // be created.
        return folder.path("plot.png/inside.png"); // through a file: no such folder
    });
    window.ExportPng1->trigger();
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_TRUE(boxes.texts()[0].startsWith("Cannot create file "))
        << boxes.texts()[0].toStdString();
}

TEST_F(PlotWindow, AnExpressionOfTheUsersIsAnotherSource) {
    window.PatternEdit->setText("T=(?<temp>\\S+)");
    QTest::keyClick(window.PatternEdit, Qt::Key_Return);
    EXPECT_EQ(window.SourceCombo->currentIndex(), 1);
    // The group captures "21,5" whole, so the comma does not split it into two series. "1,2" does
    // not match the expression and is not plotted.
    feed({"T=21,5 H=3", "1,2"});
    ASSERT_EQ(window.Legend->count(), 1);
    EXPECT_EQ(window.Legend->item(0)->text(), "temp");

    // The closing parenthesis is missing. A rejected expression must leave the working one in
    // force, which the T=7 line then shows.
    window.PatternEdit->setText("T=(?<temp>\\S+");
    QTest::keyClick(window.PatternEdit, Qt::Key_Return);
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_TRUE(boxes.texts()[0].startsWith("The expression is not valid"))
        << boxes.texts()[0].toStdString();
    feed({"T=7"}); // the old one still reads
    EXPECT_EQ(window.LinesPlotted(), 2);

    window.SourceCombo->setCurrentIndex(0);
    window.SourceChange();
    feed({"1,2"});
    // Changing the source keeps the series already there: temp stays, and "1,2" adds two more.
    EXPECT_EQ(window.Legend->count(), 3);
}

TEST_F(PlotWindow, HoverShowsTheValuesAndAClickGivesTheLine) {
    feed({"temp:21.5 hum:40"});
    clock.advance(2);
    feed({"temp:22 hum:41.5"});
    const qint64 second = number - 1;
    clock.advance(10); // the newest value inside the picture, not at its edge
    // A fixed range keeps the pixel in "at" valid to the end of the test; with autoscale, hiding a
    // series would move the scale under it.
    canvas().SetAutoscale(false);
    canvas().SetValueRange(0, 50);
    const QPoint at = pointOf(2000, 22);
    const QStringList values = canvas().ValuesAt(at);
    ASSERT_EQ(values.size(), 3);
    // The time under the pointer, then the values near it.
    EXPECT_TRUE(values[0].startsWith("14:03:2")) << values[0].toStdString();
    // hum is listed although 41.5 lies far from the pointer's 22: what counts here is nearness in
    // time, not in value.
    EXPECT_EQ(values.mid(1), QStringList({"temp: 22", "hum: 41.5"}));
    // One second is midway between the samples at 0 and 2 s, so just the time line remains.
    EXPECT_EQ(canvas().ValuesAt(pointOf(1000, 22)).size(), 1); // none near
    EXPECT_TRUE(canvas().ValuesAt(QPoint(0, 0)).isEmpty());    // off the plot

    QSignalSpy clicked(&window, &TPlotWindow::LineClicked);
    // The click is a few pixels off the point on purpose: it need not be hit exactly.
    QTest::mouseClick(&canvas(), Qt::LeftButton, {}, at + QPoint(2, -3));
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked[0][0].toLongLong(), second);
    QTest::mouseClick(&canvas(), Qt::LeftButton, {}, pointOf(1000, 10)); // nothing there
    EXPECT_EQ(clicked.size(), 1);
    window.Legend->item(0)->setCheckState(Qt::Unchecked); // a hidden series is not clicked
    // hum is still shown at this time, but its 41.5 is too far from the pointer at 22 to be taken
    // instead.
    QTest::mouseClick(&canvas(), Qt::LeftButton, {}, at);
    EXPECT_EQ(clicked.size(), 1);
}

TEST_F(PlotWindow, WheelZoomsDragPansDoubleClickFollows) {
    feed({"1"});
    const TPlotCanvas::Range before = canvas().InSight();
    const QRect area = canvas().PlotArea();
    const QPoint middle = area.center();
    // An angle of 120 is one notch of a common wheel. Turned forward, it shrinks the time span to
    // 0.8 of what it was and ends the following.
    QWheelEvent wheel(middle, canvas().mapToGlobal(middle), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&canvas(), &wheel);
    EXPECT_FALSE(canvas().Following());
    const TPlotCanvas::Range zoomed = canvas().InSight();
    EXPECT_NEAR(zoomed.to - zoomed.from, (before.to - before.from) * 0.8, 1);

    const double perPixel = (zoomed.to - zoomed.from) / area.width();
    QTest::mousePress(&canvas(), Qt::LeftButton, {}, middle);
    QTest::mouseMove(&canvas(), middle + QPoint(50, 0));
    QTest::mouseMove(&canvas(), middle + QPoint(100, 0));
    QTest::mouseRelease(&canvas(), Qt::LeftButton, {}, middle + QPoint(100, 0));
    // Dragging to the right brings older data into sight, so the left edge moves back by the time
    // that 100 pixels cover at the zoomed scale.
    EXPECT_NEAR(canvas().InSight().from, zoomed.from - 100 * perPixel, 1);
    QTest::qWait(300); // the status shows it at its next refresh
    EXPECT_TRUE(window.StatusLabel->text().contains("zoomed"))
        << window.StatusLabel->text().toStdString();

    // With Ctrl the wheel works on the value axis. That cannot go together with autoscale, so the
    // box is cleared and the limits can be edited.
    QWheelEvent values(middle, canvas().mapToGlobal(middle), QPoint(), QPoint(0, -120),
                       Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&canvas(), &values);
    EXPECT_FALSE(window.AutoscaleBox->isChecked());
    EXPECT_TRUE(window.LowEdit->isEnabled());

    QTest::mouseDClick(&canvas(), Qt::LeftButton, {}, middle);
    EXPECT_TRUE(canvas().Following());
    // Exact equality holds because the test clock has not moved since the range was first read;
    // the wait above passes real time only.
    EXPECT_EQ(canvas().InSight().to, before.to);
}

TEST_F(PlotWindow, PausedItKeepsTakingButStaysPut) {
    feed({"1"});
    window.PauseButton->click();
    const TPlotCanvas::Range paused = canvas().InSight();
    clock.advance(30);
    feed({"2", "3"});
    EXPECT_EQ(window.Store().Points(), 3);
    EXPECT_EQ(canvas().InSight().from, paused.from);
    EXPECT_EQ(canvas().InSight().to, paused.to);
    window.PauseButton->click();
    const double column = (paused.to - paused.from) / canvas().PlotArea().width();
    // On resuming, the right edge jumps the 30 s the clock went on, give or take one pixel column,
    // since the edges are kept to whole columns.
    EXPECT_NEAR(canvas().InSight().to, paused.to + 30000, column);
}

TEST_F(PlotWindow, FixedOrAutoscaledValues) {
    feed({"10 -4"});
    clock.advance(1);
    feed({"30 6"});
    TPlotCanvas::Range r = canvas().InSight(); // autoscaled: 5 % above and below
    // The values run from -4 to 30, a span of 34, and 5 % of that is 1.7.
    EXPECT_DOUBLE_EQ(r.low, -4 - 1.7);
    EXPECT_DOUBLE_EQ(r.high, 30 + 1.7);
    window.Legend->item(0)->setCheckState(Qt::Unchecked);
    // The second series alone runs from -4 to 6, a span of 10, so the margin is 0.5.
    EXPECT_DOUBLE_EQ(canvas().InSight().high, 6 + 0.5); // the series shown alone

    window.AutoscaleBox->click();
    ASSERT_TRUE(window.LowEdit->isEnabled());
    window.LowEdit->setValue(-100);
    window.HighEdit->setValue(100);
    r = canvas().InSight();
    EXPECT_EQ(r.low, -100);
    EXPECT_EQ(r.high, 100);
    window.AutoscaleBox->click();
    EXPECT_DOUBLE_EQ(canvas().InSight().high, 6 + 0.5);

    // The picture's edges lie on its grid of pixel columns: within a column
    // of the first value, and of the end of the last 5 s.
    window.EverythingRadio->click();
    r = canvas().InSight();
    double column = (r.to - r.from) / canvas().PlotArea().width();
    // The left edge is rounded down to a column, so it lies at or less than one column before the
    // first value.
    EXPECT_LE(r.from, msAfterStart(0));
    EXPECT_GT(r.from + column, msAfterStart(0));
    EXPECT_GE(r.to, msAfterStart(1000));
    window.SecondsEdit->setValue(5);
    window.LastRadio->click();
    r = canvas().InSight();
    column = (r.to - r.from) / canvas().PlotArea().width();
    EXPECT_NEAR(r.to - r.from, 5000, 1e-6);
    EXPECT_GE(r.to, msAfterStart(1000));
    // The right edge is rounded up instead: at or less than one column after the present, with the
    // span still 5000 ms.
    EXPECT_LT(r.to - column, msAfterStart(1000));
}

TEST_F(PlotWindow, NoLineStopsItAndTheStoreStaysInItsBudget) {
    TPlotWindow small(400 * 1024);
    std::vector<TReceivedLine> lines;
    QByteArray strange(100000, '\xff');
    strange[500] = ':';
    lines.push_back({1, strange});
    // 1e400 is too large for a double and counts as not finite. The other fields are empty, so the
    // line has nothing to plot and is skipped too.
    lines.push_back({2, QByteArray(5000, ',') + "1e400"});
    // The length is given because the bytes begin with NUL, where a plain C string would end.
    lines.push_back({3, QByteArray("\0\0\x7f", 3)});
    for (int i = 0; i < 200000; ++i)
        lines.push_back({4 + i, QByteArray::number(i) + ' ' + QByteArray::number(-i)});
    small.TakeLines(lines);
    EXPECT_EQ(small.LinesSkipped(), 3);
    EXPECT_EQ(small.NotFinite(), 1);
    EXPECT_EQ(small.LinesPlotted(), 200000);
    const TPlotStore& store = small.Store();
    EXPECT_LE(store.BytesUsed(), store.Budget());
    EXPECT_GT(store.Dropped(), 0);
    // Each of the 200000 lines has two values, i and -i. Every point is either still held or
    // counted as dropped, so the sum must be 400000.
    EXPECT_EQ(store.Points() + store.Dropped(), 400000);
    small.show();
    // Draws once from a store that has already dropped its oldest or other points, to show that
    // drawing copes with it.
    small.Canvas->Picture();
    QTest::qWait(300);
    EXPECT_TRUE(small.StatusLabel->text().contains("dropped"))
        << small.StatusLabel->text().toStdString();

    window.ClearButton->click();
    EXPECT_EQ(window.Store().Points(), 0);
}

} // namespace
