/*
 * Checks the path helpers and the program's own name, from which the settings file's path follows.
 * Tests that change the name read the real one first and check at the end that it is back, since
 * it is shared by the whole process.
 */
#include "platform/files/app_files.h"
#include "tests/support/temp_program.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(AppFiles, PathOperations) {
    EXPECT_EQ(ChangeFileExt("/opt/v/varnolt", ".ini"), "/opt/v/varnolt.ini");
    EXPECT_EQ(ChangeFileExt("/opt/v/varnolt.exe", ".txt"), "/opt/v/varnolt.txt");
    // The dot belongs to a folder, before the last slash, so it starts no extension and ".ini" is
    // appended.
    EXPECT_EQ(ChangeFileExt("/opt/v.d/varnolt", ".ini"), "/opt/v.d/varnolt.ini");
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

TEST(AppFiles, ALinkToTheProgramIsAProgramFolderOfItsOwn) {
    const QString real = ExeName();
    QTemporaryDir home;
    const QString link = home.path() + "/varnolt";
    ASSERT_TRUE(QFile::link(real, link));
    SetExeNameFromLaunch(link.toLocal8Bit().constData());
    EXPECT_EQ(ExeName(), link);
    EXPECT_EQ(SettingsFileName(), home.path() + "/varnolt.ini");
    SetExeNameFromLaunch("varnolt"); // found on the PATH: the file itself
    EXPECT_EQ(ExeName(), real);
    // A launch path that leads to no file is not taken over; the name falls back to the real
    // program.
    SetExeNameFromLaunch((home.path() + "/missing").toLocal8Bit().constData());
    EXPECT_EQ(ExeName(), real);
}
