// File names keep their bytes from the system to the program's text and
// back, UTF-8 or not; and a name Qt's file dialog mangled finds its file.
#include "platform/files/file_names.h"
#include "tests/support/temp_program.h"

#include <QDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

bool exists(const QByteArray& path) {
    return ::access(path.constData(), F_OK) == 0;
}

void touch(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path.toHex().constData();
    ::close(fd);
}

} // namespace

TEST(FileNames, EveryNameKeepsItsBytesAndUtf8ReadsAsQtReadsIt) {
    const QByteArray names[] = {
        "plain.log",
        "caf\xc3\xa9 \xe2\x82\xac.log",           // UTF-8
        "\xf0\x9f\x93\x9f modem",                 // four bytes, a surrogate pair in the text
        "\xef\xbf\xbd.log",                       // a real U+FFFD
        "\xff\xfe.log",                           // not UTF-8
        "caf\xe9.log",                            // Latin-1
        "\xc0\x80 \xed\xa0\x80 \xf4\x90\x80\x80", // overlong, a surrogate, past U+10FFFF
        "cut short \xe2\x82",
        "\xc3\xa9\xff\xc3\xa9", // UTF-8 on both sides of a stray byte
    };
    for (const QByteArray& bytes : names) {
        SCOPED_TRACE(bytes.toHex(' ').toStdString());
        const QString name = DecodeFileName(bytes);
        EXPECT_EQ(EncodeFileName(name), bytes);
        if (bytes.isValidUtf8()) {
            EXPECT_EQ(name, QString::fromUtf8(bytes));
        } else {
            EXPECT_FALSE(name.contains(QChar::ReplacementCharacter));
        }
    }
    // A stray byte is not the character U+FFFD, nor any other byte.
    EXPECT_NE(DecodeFileName("\xff"), DecodeFileName("\xef\xbf\xbd"));
    EXPECT_NE(DecodeFileName("\xff"), DecodeFileName("\xfe"));
}

TEST(FileNames, ARelativeNameIsTakenFromTheCurrentFolderBytesAndAll) {
    TempProgramFolder folder;
    const QByteArray odd = QFile::encodeName(folder.path("")) + "\xfe\xff dir";
    ASSERT_EQ(::mkdir(odd.constData(), 0755), 0);
    const QString before = QDir::currentPath();
    ASSERT_EQ(::chdir(odd.constData()), 0);
    const QString absolute = AbsoluteFileName(DecodeFileName("sub/../\xff.log"));
    const QString here = AbsoluteFileName(QString());
    QDir::setCurrent(before);
    EXPECT_EQ(EncodeFileName(absolute), odd + "/\xff.log");
    EXPECT_EQ(EncodeFileName(here), odd);
    EXPECT_EQ(AbsoluteFileName("/var/./lock/../log"), "/var/log");
}

TEST(FileNames, ANameQtsDialogMangledFindsTheFileItShowed) {
    TempProgramFolder folder;
    const QByteArray base = QFile::encodeName(folder.path(""));
    ASSERT_EQ(::mkdir((base + "\xfe dir").constData(), 0755), 0);
    touch(base + "\xfe dir/\xff.log");
    touch(base + "plain.log");
    // What Qt shows and gives back: U+FFFD for each stray byte.
    const QString shown = QString::fromUtf8(base + "\xfe dir/\xff.log");
    const QString recovered = RecoverFileName(shown);
    EXPECT_EQ(EncodeFileName(recovered), base + "\xfe dir/\xff.log");
    EXPECT_TRUE(exists(EncodeFileName(recovered)));

    // A new file in a mangled folder: the folder found, the new name as typed.
    const QString fresh = QString::fromUtf8(base + "\xfe dir/") + QStringLiteral("new.log");
    EXPECT_EQ(EncodeFileName(RecoverFileName(fresh)), base + "\xfe dir/new.log");

    // Two names that show alike, or none: nothing to go by, that part stays.
    touch(base + "\xfe dir/\xfe.log");
    EXPECT_EQ(EncodeFileName(RecoverFileName(shown)), base + "\xfe dir/\xef\xbf\xbd.log");
    const QString missing = QString::fromUtf8(base + "\xfd gone/x");
    EXPECT_EQ(RecoverFileName(missing), missing);
    EXPECT_EQ(RecoverFileName(folder.path("plain.log")), folder.path("plain.log"));
}
