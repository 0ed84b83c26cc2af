// The Help and About windows.

#include "tests/support/main_window.h"
#include "windows/About.h"
#include "windows/Unit3.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace {

// Opens the Help and About windows through the main form's click handlers and checks their texts,
// with message boxes captured by the fixture. The help text is loaded when the forms are created,
// so a test that changes the file has to destroy and reopen them.
class HelpAndAbout : public MainWindowTest {};

TEST_F(HelpAndAbout, HelpShowsTheFileBesideTheProgram) {
    EXPECT_EQ(forms().help().windowTitle(), "Varnolt Help");
    EXPECT_EQ(forms().help().Memo1->toPlainText(), "Varnolt help");
    EXPECT_TRUE(boxes.requests().isEmpty());

    // LF, CR and CRLF each have to show as one line break, and the text ends at the NUL, so
    // "after" must not appear.
    program.write("varnolt.txt", "line one\nline two\rline three\r\n" + QByteArray(3000, 'l') +
                                     QByteArray("\0after", 6));
    destroyForms();
    openForms();
    EXPECT_EQ(forms().help().Memo1->toPlainText(),
              "line one\nline two\nline three\n" + QString(3000, 'l'));
    EXPECT_EQ(forms().help().Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
}

TEST_F(HelpAndAbout, AMissingHelpFileIsReportedOnceAndTheProgramGoesOn) {
    QFile::remove(program.path("varnolt.txt"));
    destroyForms();
    // Boxes captured earlier are dropped, so the list below holds only what reopening reports.
    boxes.clear();
    openForms();
    EXPECT_EQ(boxes.texts(), QStringList({"Cannot open file " + program.path("varnolt.txt")}));
    EXPECT_EQ(forms().help().Memo1->toPlainText(), "");
    bool shown = false;
    // Queued before the click, this runs once events are processed with the window open. It notes
    // the visibility before closing, since afterwards it would be false.
    QTimer::singleShot(0, [&] {
        shown = forms().help().isVisible();
        forms().help().close();
    });
    RunHandler([&] { form().Help2Click(); });
    EXPECT_TRUE(shown);
}

TEST_F(HelpAndAbout, AboutShowsItsLabelsAndOkClosesIt) {
    TForm2& about = forms().about();
    EXPECT_EQ(about.windowTitle(), "Varnolt - About");
    EXPECT_EQ(about.Label1->text(), "Varnolt");
    EXPECT_EQ(about.Label6->text(), "Varnolt");
    // Label6 repeats the text of Label1 4 pixels further right and down.
    EXPECT_EQ(about.Label1->pos() + QPoint(4, 4), about.Label6->pos());
    EXPECT_EQ(about.Label2->text(), "A sensible RS232/TCPIP terminal for engineers.");
    EXPECT_EQ(about.Label7->text() + about.Label8->text(), "Version 1.000 - 22nd February 2007");
    EXPECT_EQ(about.Label3->text() + about.Label5->text(), "Version 1.009 - 13th March 2007");
    EXPECT_FALSE(about.Image1->pixmap().isNull());
    bool shown = false;
    QTimer::singleShot(0, [&] {
        shown = about.isVisible();
        about.Button1->click();
    });
    RunHandler([&] { form().About1Click(); });
    EXPECT_TRUE(shown);
    EXPECT_FALSE(about.isVisible());
}

} // namespace
