/*
 * Checks how the optional features' settings go to and from an INI file, through
 * ReadFeatureSettings and WriteFeatureSettings on a file in a temporary folder. Each test writes
 * the file, calls the functions and compares the file's bytes or the settings read back. The rule
 * behind the byte comparisons is that a key is written when its value differs from the default or
 * the key is there already. Values that cannot be read give the defaults, and unreadable highlight
 * rules are dropped.
 */
#include "platform/files/profile.h"
#include "terminal/core/feature_settings.h"
#include "tests/support/temp_program.h"

#include <gtest/gtest.h>

namespace {

class FeatureSettings : public ::testing::Test {
protected:
    // Declared before ini, whose path comes from it: members are built in this order.
    TempProgramFolder program;
    TIniFile ini{program.iniPath()};
    // Holds none of the feature keys, so whatever a write adds stands out when the whole file is
    // compared.
    const QByteArray existing = "[Connection]\r\nPort=1\r\n[FunctionKeys]\r\nF1=AT\r\n";
};

TEST_F(FeatureSettings, AFileOfARunThatUsedNoneStaysAsItWas) {
    program.write(program.iniPath(), existing);
    const TFeatureSettings read = ReadFeatureSettings(ini);
    EXPECT_FALSE(read.milliseconds);
    EXPECT_EQ(read.logFolder, "");
    EXPECT_EQ(read.repeatMs, TFeatureSettings::filled(1000));
    // The values are all defaults and none of their keys is present, so this write has nothing to
    // add.
    WriteFeatureSettings(ini, read);
    EXPECT_EQ(program.read(program.iniPath()), existing);
}

TEST_F(FeatureSettings, UsedFeaturesGoInSectionsOfTheirOwnAfterTheOthers) {
    program.write(program.iniPath(), existing);
    TFeatureSettings used;
    used.milliseconds = true;
    used.logFolder = QString::fromUtf8("/tmp/logs \xc3\xa9t\xc3\xa9");
    // Index 2 is F3, since the function keys count from 1; the other intervals stay at 1000 and
    // get no line.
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

TEST_F(FeatureSettings, ViewChoicesAndHighlightRulesAreKeptOnceUsed) {
    program.write(program.iniPath(), existing);
    TFeatureSettings used;
    used.lineEnds = TLineEnds::Any;
    used.ansiColours = true;
    used.wrapLines = true;
    used.highlights[1].enabled = true;
    // The blanks round the word are part of the pattern and must survive the file; the comparison
    // of the whole lists below checks that.
    used.highlights[1].pattern = " warn ";
    // Takes the list from five rules to four, which Highlights=4 records.
    used.highlights.removeLast();
    used.rawLog = true;
    WriteFeatureSettings(ini, used);
    const QByteArray written = program.read(program.iniPath());
    // Just the first two of the four rules are spelled out, so the start and the end of the file
    // are checked separately.
    EXPECT_TRUE(written.startsWith(existing +
                                   "[View]\r\nLineEnd=Any\r\nAnsiColours=1\r\n"
                                   "WrapLines=1\r\nHighlights=4\r\n"
                                   "Highlight1=\"off,text,anycase,line,#FFFFFF,#C81E1E,error\"\r\n"
                                   "Highlight2=\"on,text,anycase,line,none,#FFDC5A, warn \"\r\n"))
        << written.toStdString();
    EXPECT_TRUE(written.endsWith("[Log]\r\nRaw=1\r\n")) << written.toStdString();
    const TFeatureSettings read = ReadFeatureSettings(ini);
    EXPECT_EQ(read.lineEnds, TLineEnds::Any);
    EXPECT_TRUE(read.ansiColours);
    EXPECT_TRUE(read.wrapLines);
    EXPECT_EQ(read.highlights, used.highlights);
    EXPECT_TRUE(read.rawLog);

    // An empty list stays empty; a rule that cannot be read is left out.
    used.highlights.clear();
    // An empty list differs from the default rules, so it has to be stored as a choice and not
    // read back as a missing setting.
    WriteFeatureSettings(ini, used);
    EXPECT_TRUE(ReadFeatureSettings(ini).highlights.isEmpty());
    // The first rule stops after six fields, without a pattern, and is dropped; the second then
    // sits at index 0. The unknown line end falls back to CR.
    program.write(program.iniPath(), "[View]\r\nLineEnd=crlf\r\nHighlights=2\r\n"
                                     "Highlight1=on,text,case,line,none,none\r\n"
                                     "Highlight2=on,regex,case,match,#000000,none,a+\r\n");
    const TFeatureSettings odd = ReadFeatureSettings(ini);
    EXPECT_EQ(odd.lineEnds, TLineEnds::Cr);
    ASSERT_EQ(odd.highlights.size(), 1);
    EXPECT_EQ(odd.highlights[0].pattern, "a+");
    program.write(program.iniPath(), "[View]\r\nLineEnd=lf\r\n");
    EXPECT_EQ(ReadFeatureSettings(ini).lineEnds, TLineEnds::Lf);
}

TEST_F(FeatureSettings, TheSendLineEndGoesIntoTheConnectionAndTypingIntoTheView) {
    program.write(program.iniPath(), existing);
    TFeatureSettings used;
    used.sendLineEnd = TSendLineEnd::CrLf;
    used.typeIntoTerminal = true;
    used.backspaceDel = true;
    used.typedEcho = true;
    WriteFeatureSettings(ini, used);
    // SendLineEnd joins the section that exists, after its last key and before the next section;
    // the other keys open a new [View] at the end.
    EXPECT_EQ(program.read(program.iniPath()),
              "[Connection]\r\nPort=1\r\nSendLineEnd=CRLF\r\n[FunctionKeys]\r\nF1=AT\r\n"
              "[View]\r\nTypeIntoTerminal=1\r\nBackspace=DEL\r\nTypedEcho=1\r\n");
    const TFeatureSettings read = ReadFeatureSettings(ini);
    EXPECT_EQ(read.sendLineEnd, TSendLineEnd::CrLf);
    EXPECT_TRUE(read.typeIntoTerminal);
    EXPECT_TRUE(read.backspaceDel);
    EXPECT_TRUE(read.typedEcho);

    // Back to None: the key once written stays, saying None.
    WriteFeatureSettings(ini, TFeatureSettings());
    EXPECT_TRUE(program.read(program.iniPath()).contains("SendLineEnd=None\r\n"));

    // Case does not matter, as lf and CrLf show; an unknown or empty value gives None.
    const struct {
        QByteArray value;
        TSendLineEnd end;
    } cases[] = {{"CR", TSendLineEnd::Cr},     {"lf", TSendLineEnd::Lf},
                 {"CrLf", TSendLineEnd::CrLf}, {"None", TSendLineEnd::None},
                 {"LFCR", TSendLineEnd::None}, {"", TSendLineEnd::None}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        program.write(program.iniPath(), "[Connection]\r\nSendLineEnd=" + c.value + "\r\n");
        EXPECT_EQ(ReadFeatureSettings(ini).sendLineEnd, c.end);
    }
}

TEST_F(FeatureSettings, AnIntervalOutsideItsRangeReadsAsTheDefault) {
    // The range includes both its ends: 10 and 3600000 are kept, while 9 and 3600001 give 1000, as
    // do a negative number and a word. Hexadecimal is read too: 0x20 is 32.
    const struct {
        QByteArray value;
        int ms;
    } cases[] = {{"10", 10},   {"9", 1000},    {"3600000", 3600000}, {"3600001", 1000},
                 {"-5", 1000}, {"fast", 1000}, {"0x20", 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        // F12 is index 11, the last of the intervals tested here.
        program.write(program.iniPath(), "[Repeat]\r\nF12=" + c.value + "\r\n");
        EXPECT_EQ(ReadFeatureSettings(ini).repeatMs[11], c.ms);
    }
}

} // namespace
