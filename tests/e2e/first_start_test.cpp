// The first start in an empty folder: the connection dialog opens by itself,
// and closing the program stores what the dialog held and the history.

#include "tests/e2e/end_to_end.h"

using FirstStart = EndToEnd;

TEST_F(FirstStart, OpensTheDialogByItselfAndStoresItsDefaultsAtClose) {
    ASSERT_FALSE(folder.exists("varnolt.ini"));
    ASSERT_FALSE(folder.exists("History.txt"));
    start();
    ASSERT_TRUE(varnolt->started());
    EXPECT_EQ(varnolt->caption(), "Varnolt");
    ASSERT_NE(varnolt->waitForDialog(), 0u) << "the connection dialog did not open by itself";
    ASSERT_TRUE(varnolt->cancelDialog());

    // Cancelling leaves the program idle; the menu offers the dialog again.
    ASSERT_TRUE(varnolt->openDialog());
    ASSERT_TRUE(varnolt->cancelDialog());
    EXPECT_EQ(varnolt->caption(), "Varnolt");

    // Sent while not connected: nothing goes out, but the history keeps it.
    ASSERT_TRUE(varnolt->setSendText("ATI") && varnolt->pressEnter());

    ASSERT_EQ(varnolt->exit(), 0);
    EXPECT_EQ(folder.read("varnolt.ini"), CrLfLines(Settings()));
    EXPECT_EQ(folder.read("History.txt"), "ATI\r\n");
}
