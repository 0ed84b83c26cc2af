// The plot beside the terminal, end to end: a device on a pty prints as an
// Arduino sketch does, the plot opens from the View menu, and what it writes
// out and where its points lead are checked.

#include "platform/widgets/common_dialogs.h"
#include "plot/plot_canvas.h"
#include "plot/plot_window.h"
#include "serial/serial32.h"
#include "terminal/core/terminal_lines.h"
#include "terminal/view/terminal_view.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/main_window.h"
#include "tests/support/pty_pair.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

namespace {

class PlotBesideTerminal : public MainWindowTest {
protected:
    FixedClock clock{QDateTime(QDate(2024, 12, 14), QTime(14, 3, 27))};
    PtyPair device{3};

    PlotBesideTerminal() {
        SetFileDialogAnswerer([this](const FileDialogRequest& r) -> std::optional<QString> {
            titles << r.title;
            return program.path("plot.csv");
        });
    }
    ~PlotBesideTerminal() override { SetFileDialogAnswerer({}); }

    void connectSerial() {
        TConnect& d = dialog();
        d.SetPageIndex(0);
        d.PortEdit->setText("3");
        d.BaudCombo->setEditText("19200");
        QTimer::singleShot(0, &d, [&d] {
            RunHandler([&d] { d.Button2Click(); });
            if (d.isVisible()) d.reject();
        });
        RunHandler([&] { form().Connect1Click(); });
    }
    // The device prints a line a second later than the one before; true once
    // the plot has taken it.
    bool print(const QByteArray& line) {
        clock.advance(1);
        TPlotWindow* plot = forms().plot();
        const qint64 taken = plot ? plot->LinesPlotted() + plot->LinesSkipped() : 0;
        const qint64 received = session().RxCount();
        device.send(line);
        return tickUntil([&] {
            return plot ? plot->LinesPlotted() + plot->LinesSkipped() > taken
                        : session().RxCount() == received + line.size();
        });
    }
    qsizetype viewLineWith(const QByteArray& text) const {
        const QList<QByteArray> all = lines();
        for (qsizetype i = 0; i < all.size(); ++i)
            if (all[i].contains(text)) return i;
        return -1;
    }

    QStringList titles;
};

TEST_F(PlotBesideTerminal, AnArduinoStreamOverAPtyIsPlottedAndExported) {
    connectSerial();
    ASSERT_TRUE(session().Serial()->Active());
    ASSERT_TRUE(print("temp:1,hum:1\r\n")); // before the plot: not in it

    // View > Plot, as the user finds it.
    QAction* plotItem = nullptr;
    for (QAction* menu : form().menuBar()->actions())
        if (menu->text() == "&View")
            for (QAction* item : menu->menu()->actions())
                if (item->text() == "Plot") plotItem = item;
    ASSERT_NE(plotItem, nullptr);
    EXPECT_EQ(plotItem->shortcut(), QKeySequence("Ctrl+Shift+P"));
    plotItem->trigger();
    TPlotWindow* plot = forms().plot();
    ASSERT_NE(plot, nullptr);
    EXPECT_TRUE(plot->isVisible());
    EXPECT_TRUE(form().windowTitle().startsWith("Varnolt - [COM3 19200,"));
    EXPECT_EQ(plot->windowTitle().toStdString(),
              form().windowTitle().replace("Varnolt - [", "Varnolt - Plot - [").toStdString());

    ASSERT_TRUE(print(QByteArray("\xff\0garbage\r\n", 11))); // noise on the line at reset
    ASSERT_TRUE(print("ets Jul 29 2019 12:21:46\r\n"));
    ASSERT_TRUE(print("temp:21.5,hum:40.2\r\n"));
    ASSERT_TRUE(print("temp:21.6,hum:nan\r\n"));
    ASSERT_TRUE(print("> \r\n"));
    RunHandler([&] { form().AsHex1Click(); }); // read back from the digits
    tick();                                    // the line its command line ended, out of the way
    ASSERT_TRUE(print("temp:21.8,hum:40.5\r\n"));
    EXPECT_EQ(plot->LinesPlotted(), 3);
    EXPECT_EQ(plot->NotFinite(), 1);

    plot->activateWindow();
    QApplication::setActiveWindow(plot);
    QTest::keyClick(plot, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(titles, QStringList({"Export Plot Data"}));
    EXPECT_EQ(program.read("plot.csv"), "time,temp,hum\r\n"
                                        "2024-12-14 14:03:31.000,21.5,40.2\r\n"
                                        "2024-12-14 14:03:32.000,21.6,\r\n"
                                        "2024-12-14 14:03:34.000,21.8,40.5\r\n");
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();

    // A click on the point of 21.6 brings its line into the terminal's sight,
    // and it stays there while more arrives.
    clock.advance(5); // the newest point inside the picture
    TPlotCanvas& canvas = *plot->Canvas;
    canvas.SetAutoscale(false);
    canvas.SetValueRange(0, 50);
    const QDateTime at(QDate(2024, 12, 14), QTime(14, 3, 32));
    const QPoint point =
        canvas.PointOf(double(at.toMSecsSinceEpoch()), 21.6, canvas.InSight()).toPoint();
    QTest::mouseClick(&canvas, Qt::LeftButton, {}, point);
    RunHandler([&] { form().AsASCII1Click(); });
    const qsizetype shown = form().Memo1->ShownLine();
    ASSERT_GE(shown, 0);
    EXPECT_TRUE(lines()[shown].endsWith("temp:21.6,hum:nan")) << lines()[shown].constData();
    const int top = form().Memo1->TopLine();
    for (int i = 0; i < 60; ++i)
        device.send("temp:22,hum:41\r\n");
    ASSERT_TRUE(tickUntil([&] { return plot->LinesPlotted() == 63; }));
    EXPECT_EQ(form().Memo1->TopLine(), top);

    // Once the view is cleared, the point leads nowhere.
    RunHandler([&] { form().ClearTextWindow1Click(); });
    QTest::mouseClick(&canvas, Qt::LeftButton, {}, point);
    EXPECT_EQ(form().Memo1->ShownLine(), -1);
}

TEST_F(PlotBesideTerminal, ClosingTheTerminalEndsTheProgramWithThePlotOpen) {
    RunHandler([&] { form().Plot1Click(); });
    ASSERT_TRUE(forms().plot()->isVisible());
    EXPECT_FALSE(forms().plot()->testAttribute(Qt::WA_QuitOnClose));
    form().UpdateStatus();
    EXPECT_EQ(forms().plot()->windowTitle(), "Varnolt - Plot");
    EXPECT_TRUE(closeMainWindow());
}

} // namespace
