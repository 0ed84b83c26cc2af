/*
 * Checks which boxes are asked for, and with what text, kind and caption. DialogCapture records
 * each request and supplies the answer, so no test waits for a user.
 */
#include "platform/base/dialogs.h"
#include "platform/base/exceptions.h"
#include "tests/support/dialog_capture.h"

#include <gtest/gtest.h>

TEST(Dialogs, RunHandlerShowsWhatEscapesAndGoesOn) {
    DialogCapture boxes;
    EXPECT_TRUE(RunHandler([] {}));
    EXPECT_FALSE(RunHandler([] { throw EConvertError("'x' is not a valid integer value"); }));
    EXPECT_FALSE(RunHandler([] { throw std::runtime_error("plain"); }));
    // Three handlers ran but only the two that threw left a box, in the order they threw.
    ASSERT_EQ(boxes.requests().size(), 2);
    EXPECT_EQ(boxes.requests()[0].kind, DialogRequest::ErrorBox);
    EXPECT_EQ(boxes.texts(), QStringList({"'x' is not a valid integer value", "plain"}));
}

TEST(Dialogs, BoxesCarryTheirKindAndCaption) {
    // The given answer is what both kinds of box must return.
    DialogCapture boxes(mrCancel);
    EXPECT_EQ(MessageBox("There is a problem", "Varnolt"), mrCancel);
    EXPECT_EQ(MessageDlg("Cannot connect", mtError), mrCancel);
    ASSERT_EQ(boxes.requests().size(), 2);
    EXPECT_EQ(boxes.requests()[0].kind, DialogRequest::MessageBox);
    EXPECT_EQ(boxes.requests()[0].caption, "Varnolt");
    EXPECT_EQ(boxes.requests()[1].kind, DialogRequest::MessageDlg);
    EXPECT_EQ(boxes.requests()[1].type, mtError);
}
