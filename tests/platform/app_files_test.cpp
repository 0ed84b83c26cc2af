#include "platform/app_files.h"
#include "tests/support/temp_program.h"

#include <gtest/gtest.h>

TEST(AppFiles, PathOperations) {
    EXPECT_EQ(ChangeFileExt("/opt/v/varnolt", ".ini"), "/opt/v/varnolt.ini");
    EXPECT_EQ(ChangeFileExt("/opt/v/varnolt.exe", ".txt"), "/opt/v/varnolt.txt");
    // The dot belongs to a folder, so the name has no extension to replace and gets one added.
    EXPECT_EQ(ChangeFileExt("/opt/v.d/varnolt", ".ini"), "/opt/v.d/varnolt.ini");
    // Only the part from the last dot on is replaced.
    EXPECT_EQ(ChangeFileExt("a.b.c", ".ini"), "a.b.ini");
    EXPECT_EQ(ExtractFilePath("/opt/v/varnolt"), "/opt/v/");
    EXPECT_EQ(ExtractFilePath("varnolt"), "");
}

TEST(AppFiles, ExeNameFollowsTheSeam) {
    const QString real = ExeName();
    EXPECT_TRUE(FileExists(real));
    {
        TempProgramFolder program;
        EXPECT_EQ(ExeName(), program.exe());
        EXPECT_FALSE(FileExists(program.exe()));
        program.write("varnolt", "x");
        EXPECT_TRUE(FileExists(program.exe()));
        EXPECT_FALSE(FileExists(program.folder())); // a folder is no file
    }
    EXPECT_EQ(ExeName(), real);
}
