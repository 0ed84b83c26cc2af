/*
 * Reads and writes TFeatureSettings through an ini file in a temporary folder and compares that
 * file byte for byte. A setting at its default is written only if its key is already there, so a
 * file from a run that used none of the features does not change. Values that cannot be used read
 * as the default.
 */
#include "platform/profile.h"
#include "terminal/feature_settings.h"
#include "tests/support/temp_program.h"

#include <gtest/gtest.h>

namespace {

class FeatureSettings : public ::testing::Test {
protected:
    TempProgramFolder program;
    // Built from program's path, so program has to be declared before it.
    TIniFile ini{program.iniPath()};
    const QByteArray existing = "[Connection]\r\nPort=1\r\n[FunctionKeys]\r\nF1=AT\r\n";
};

TEST_F(FeatureSettings, AFileOfARunThatUsedNoneStaysAsItWas) {
    program.write(program.iniPath(), existing);
    const TFeatureSettings read = ReadFeatureSettings(ini);
    EXPECT_FALSE(read.milliseconds);
    EXPECT_EQ(read.logFolder, "");
    EXPECT_EQ(read.repeatMs, TFeatureSettings::filled(1000));
    WriteFeatureSettings(ini, read);
    EXPECT_EQ(program.read(program.iniPath()), existing);
}

TEST_F(FeatureSettings, UsedFeaturesGoInSectionsOfTheirOwnAfterTheOthers) {
    program.write(program.iniPath(), existing);
    TFeatureSettings used;
    used.milliseconds = true;
    used.logFolder = QString::fromUtf8("/tmp/logs \xc3\xa9t\xc3\xa9");
    // The index counts from 0, so entry 2 is key F3 in the file.
    used.repeatMs[2] = 250;
    WriteFeatureSettings(ini, used);
    EXPECT_EQ(program.read(program.iniPath()),
              existing +
                  "[View]\r\nMilliseconds=1\r\n[Log]\r\nFolder=/tmp/logs \xc3\xa9t\xc3\xa9\r\n"
                  "[Repeat]\r\nF3=250\r\n");
    const TFeatureSettings read = ReadFeatureSettings(ini);
    EXPECT_TRUE(read.milliseconds);
    EXPECT_EQ(read.logFolder, used.logFolder);
    EXPECT_EQ(read.repeatMs, used.repeatMs);

    // Back to the defaults: keys once written are written again, others stay away.
    WriteFeatureSettings(ini, TFeatureSettings());
    EXPECT_EQ(program.read(program.iniPath()),
              existing + "[View]\r\nMilliseconds=0\r\n[Log]\r\nFolder=\r\n[Repeat]\r\nF3=1000\r\n");
}

// Both bounds, 10 and 3600000, are valid. A value beyond them is not moved to the nearest bound: 9
// gives 1000, not 10. Hexadecimal is accepted, so 0x20 is 32.
TEST_F(FeatureSettings, AnIntervalOutsideItsRangeReadsAsTheDefault) {
    const struct {
        QByteArray value;
        int ms;
    } cases[] = {{"10", 10},   {"9", 1000},    {"3600000", 3600000}, {"3600001", 1000},
                 {"-5", 1000}, {"fast", 1000}, {"0x20", 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        // The file changes under the same ini object on each pass, so every read must see its
        // present content.
        program.write(program.iniPath(), "[Repeat]\r\nF12=" + c.value + "\r\n");
        EXPECT_EQ(ReadFeatureSettings(ini).repeatMs[11], c.ms);
    }
}

} // namespace
