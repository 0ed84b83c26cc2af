/*
 * Checks reading and writing of an INI file through TIniFile, against the exact bytes on disk.
 * Each test gets a temporary program folder and an ini object on the settings path in it; the two
 * file() helpers set and fetch the raw content behind the object's back. Reads are held to the
 * rules for case, quotes, numbers and defaults. Writes must keep unrelated content, and a write
 * that fails must throw and leave the old file as it was.
 */
#include "platform/base/exceptions.h"
#include "platform/files/profile.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_program.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

class Profile : public ::testing::Test {
protected:
    // Declared before ini, whose initializer asks it for the path; members are built in the order
    // of declaration.
    TempProgramFolder program;
    TIniFile ini{program.iniPath()};
    void file(const QByteArray& bytes) { program.write(program.iniPath(), bytes); }
    QByteArray file() const { return program.read(program.iniPath()); }
};

TEST_F(Profile, MissingFileSectionOrKeyGivesTheDefault) {
    EXPECT_EQ(ini.ReadString("Connection", "Port", "1"), "1");
    file("[Other]\r\nPort=5\r\n");
    EXPECT_EQ(ini.ReadString("Connection", "Port", "1"), "1");
    // The section is there but the key is not, which gives the default just as a missing section
    // does.
    EXPECT_EQ(ini.ReadInteger("Other", "Baud", 9600), 9600);
    EXPECT_TRUE(ini.ReadBool("Other", "X", true));
    EXPECT_FALSE(file().isEmpty()); // reading never writes
}

TEST_F(Profile, TellsWhetherAKeyIsThereWhateverItsValue) {
    EXPECT_FALSE(ini.ValueExists("Other", "Port")); // no file
    file("[Other]\r\nPort=\r\n[Next]\r\nBaud=5\r\n");
    EXPECT_TRUE(ini.ValueExists("other", "PORT"));
    // Baud stands in the section after Other, so the search has to stop at the next header.
    EXPECT_FALSE(ini.ValueExists("Other", "Baud"));
    EXPECT_FALSE(ini.ValueExists("Missing", "Port"));
}

// The input holds one case a line. Blanks around a key and its value go; one matching pair of
// quotes goes but the blanks inside it stay; a mismatched pair or a lone quote is kept as text.
// Port appears twice and the first, empty one counts. A value of 3000 bytes is cut to 2047.
TEST_F(Profile, ReadsTextByTheProfileRules) {
    file("[connection]\r\n"
         "PORT=\r\n"
         "  Baud  =  19200  \r\n"
         "Q1=\"  quoted  \"\r\n"
         "Q2='x'\r\n"
         "Q3=\"mixed'\r\n"
         "Q4=\"\r\n"
         "Long=" +
         QByteArray(3000, 'v') +
         "\r\n"
         "Port=second\r\n");
    EXPECT_EQ(ini.ReadString("Connection", "Port", "1"), ""); // present but empty: not the default
    EXPECT_EQ(ini.ReadString("CONNECTION", "baud", ""), "19200");
    EXPECT_EQ(ini.ReadString("Connection", "Q1", ""), "  quoted  ");
    EXPECT_EQ(ini.ReadString("Connection", "Q2", ""), "x");
    EXPECT_EQ(ini.ReadString("Connection", "Q3", ""), "\"mixed'");
    EXPECT_EQ(ini.ReadString("Connection", "Q4", ""), "\"");
    EXPECT_EQ(ini.ReadString("Connection", "Long", ""), QByteArray(2047, 'v'));
}

// Text that is no number, is empty or does not fit gives the default, 7 here. D is 2 to the power
// of 32, so it must give 7 and not wrap round to 0. The prefixes 0x, $ and x all mean hexadecimal:
// x1F is 31.
TEST_F(Profile, ReadsIntegersAndBooleans) {
    file("[C]\nA=0x2\nB=$2\nC=letters\nD=4294967296\nE=-1\nF= 12 \nG=x1F\nH=\n"
         "T1=yes\nT2=5\nT3=0\n");
    const struct {
        const char* key;
        int32_t value;
    } ints[] = {{"A", 2}, {"B", 2}, {"C", 7}, {"D", 7}, {"E", -1}, {"F", 12}, {"G", 31}, {"H", 7}};
    for (const auto& c : ints) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ini.ReadInteger("C", c.key, 7), c.value);
    }
    // "yes" is not a number, so T1 follows whichever default is passed; T2 shows that any number
    // but 0, here 5, counts as true.
    EXPECT_TRUE(ini.ReadBool("C", "T1", true));
    EXPECT_FALSE(ini.ReadBool("C", "T1", false));
    EXPECT_TRUE(ini.ReadBool("C", "T2", false));
    EXPECT_FALSE(ini.ReadBool("C", "T3", true));
}

TEST_F(Profile, ANewFileHoldsTheKeysInWritingOrder) {
    ini.WriteString("Connection", "Port", "1");
    ini.WriteInteger("Connection", "DataBits", 1);
    ini.WriteInteger("Connection", "Page", -1);
    ini.WriteBool("Connection", "TCPIPClient", true);
    ini.WriteString("FunctionKeys", "F1", "AT$0D");
    ini.WriteString("FunctionKeys", "F2", "");
    EXPECT_EQ(file(), "[Connection]\r\nPort=1\r\nDataBits=1\r\nPage=-1\r\nTCPIPClient=1\r\n"
                      "[FunctionKeys]\r\nF1=AT$0D\r\nF2=\r\n");
    // A key found without regard to case is replaced in its place and takes the new spelling,
    // PORT, while the section header keeps its old one.
    ini.WriteString("connection", "PORT", "3");
    ini.WriteBool("Connection", "TCPIPClient", false);
    EXPECT_EQ(file(), "[Connection]\r\nPORT=3\r\nDataBits=1\r\nPage=-1\r\nTCPIPClient=0\r\n"
                      "[FunctionKeys]\r\nF1=AT$0D\r\nF2=\r\n");
}

TEST_F(Profile, AWriteKeepsEverythingElse) {
    // The input has bare LF line ends and none after the last line. A write turns them all into CR
    // LF and ends the last line, but keeps the comment, the blank lines and the line that is no
    // key.
    file("; a comment\n[Ports]\nCOM1=/dev/ttyUSB0\n\n[Connection]\nPort=1\ngarbage line\n\n"
         "[Tail]\nx=y");
    // The new key goes after the last line of its section that is not blank, so the blank line
    // before [Tail] still parts the two sections.
    ini.WriteString("Connection", "Baud", "9600");
    ini.WriteString("Connection", "Port", "2");
    EXPECT_EQ(file(),
              "; a comment\r\n[Ports]\r\nCOM1=/dev/ttyUSB0\r\n\r\n[Connection]\r\nPort=2\r\n"
              "garbage line\r\nBaud=9600\r\n\r\n[Tail]\r\nx=y\r\n");
    EXPECT_EQ(ini.ReadString("Ports", "COM1", ""), "/dev/ttyUSB0");
    EXPECT_EQ(ini.ReadString("Tail", "x", ""), "y");
}

TEST_F(Profile, TakesAnyBytesWithoutFailing) {
    QByteArray junk;
    // 7919 is odd, so its multiples run through all 256 byte values before they repeat: 4096 steps
    // give each value 16 times, zero bytes and line ends among them.
    for (int i = 0; i < 4096; ++i)
        junk.append(char((i * 7919) & 0xFF));
    file(junk + "\n[C]\nK=v\n=\n[\n]]]\n" + QByteArray(100000, '=') + QByteArray("\0\0", 2));
    EXPECT_EQ(ini.ReadString("C", "K", ""), "v");
    EXPECT_EQ(ini.ReadInteger("C", "Missing", 3), 3);
    // A write has to parse and rebuild the whole of this content, so the key must still be found
    // afterwards.
    ini.WriteString("C", "K", "w");
    EXPECT_EQ(ini.ReadString("C", "K", ""), "w");
}

TEST_F(Profile, AFailedWriteNamesTheFileAndChangesNothing) {
    program.makeUnwritable();
    // The path is asked for after makeUnwritable and a new object is made on it; the fixture's ini
    // was built with the earlier path.
    TIniFile nowhere(program.iniPath());
    try {
        nowhere.WriteString("Connection", "Port", "1");
        // Reached only if the write did not throw; without it a silent success would pass.
        FAIL();
    } catch (const EIniFileException& e) {
        EXPECT_TRUE(e.Message().startsWith("Unable to write to " + program.iniPath() + ": "))
            << e.Message().toStdString();
    }
}

TEST_F(Profile, AFullDiskLeavesTheOldFileByteForByteAndSaysWhy) {
    const QByteArray old = "[Connection]\r\nPort=4\r\n";
    file(old);
    // The limit is the old file's own length, so the old content fits and the longer new content
    // does not.
    const FileSizeLimit full(old.size());
    try {
        ini.WriteString("FunctionKeys", "F1", "a text that makes the file longer");
        FAIL();
    } catch (const EIniFileException& e) {
        EXPECT_EQ(e.Message(), "Unable to write to " + program.iniPath() + ": File too large");
    }
    EXPECT_EQ(file(), old);
    // The settings file must be the only one in the folder: a failed save leaves no half-written
    // file beside it.
    EXPECT_EQ(QDir(program.folder()).entryList(QDir::Files), QStringList({"varnolt.ini"}));
}

TEST_F(Profile, HeldWritesReachTheFileInOneStepOrNotAtAll) {
    const QByteArray old = "[Connection]\r\nPort=4\r\n";
    file(old);
    ini.HoldWrites();
    ini.WriteString("Connection", "Port", "5");
    ini.WriteString("FunctionKeys", "F1", "AT");
    EXPECT_EQ(ini.ReadString("Connection", "Port", ""), "5"); // reads see what is held
    EXPECT_EQ(file(), old);
    {
        // The limit ends with this block, so the second UpdateFile can succeed. The first one must
        // not have thrown away the held values when it failed.
        const FileSizeLimit full(old.size());
        EXPECT_THROW(ini.UpdateFile(), EIniFileException);
    }
    EXPECT_EQ(file(), old);
    ini.UpdateFile(); // what was held is still there to be written
    EXPECT_EQ(file(), "[Connection]\r\nPort=5\r\n[FunctionKeys]\r\nF1=AT\r\n");
}

TEST_F(Profile, TheLogRecordsReadsWritesAndAFailedWriteWithItsCause) {
    LogCapture log("varnolt.settings");
    const QString path = program.iniPath();
    // Four calls give four log lines: a write, a read that finds its key, a read that falls back
    // to its default and a write that fails.
    ini.WriteString("Connection", "Port", "3");
    ini.ReadString("Connection", "Port", "1");
    ini.ReadString("Connection", "Baud", "9600");
    program.makeUnwritable();
    const QString nowhere = program.iniPath();
    EXPECT_THROW(TIniFile(nowhere).WriteString("Connection", "Port", "4"), EIniFileException);

    const QStringList expected = {
        "Wrote [Connection] Port = '3' to '" + path + "'",
        "Read [Connection] Port = '3' from '" + path + "'",
        "Reading [Connection] Baud from '" + path + "': no such key; the default '9600'",
    };
    const QStringList lines = log.lines();
    // This must stop the test when it fails, because lines[3] is used below.
    ASSERT_EQ(lines.size(), 4) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.mid(0, 3), expected);
    // The failure names the file and says why.
    const QString failure = "Writing [Connection] Port to '" + nowhere + "': ";
    EXPECT_TRUE(lines[3].startsWith(failure)) << lines[3].toStdString();
    // The cause is the system's own text, so the test asks only that something follows the prefix.
    EXPECT_GT(lines[3].size(), failure.size());
}

TEST_F(Profile, AFolderInTheWayLeavesTheOldFileWhole) {
    file("[Connection]\r\nPort=4\r\n");
    // A folder stands where the blocked object wants its file, next to the real settings file,
    // which must not be touched.
    const QString dir = program.iniPath() + ".d";
    QDir().mkdir(dir);
    TIniFile blocked(dir);
    EXPECT_THROW(blocked.WriteString("Connection", "Port", "1"), EIniFileException);
    EXPECT_EQ(file(), "[Connection]\r\nPort=4\r\n");
}

} // namespace
