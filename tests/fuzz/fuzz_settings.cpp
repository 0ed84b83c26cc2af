// The settings store on any bytes as its file: reads of the program's keys
// and of names found in the file, then one write, which must change only its
// own line and read back by the store's rules.

#include "platform/files/profile.h"
#include "tests/fuzz/fuzz_check.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

using Name = std::pair<QByteArray, QByteArray>; // section, key

constexpr size_t ProgramNames = 6; // first in namesToRead()

const QString& iniPath() {
    static QTemporaryDir dir((QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                                        : QDir::tempPath()) +
                             QStringLiteral("/varnolt-fuzz-settings-XXXXXX"));
    static const QString path = dir.filePath(QStringLiteral("varnolt.ini"));
    FUZZ_CHECK(dir.isValid());
    return path;
}

// The lines of the file as the store sees them: ended by CR, LF or CR LF.
QList<QByteArray> fileLines(const QByteArray& bytes) {
    QList<QByteArray> lines;
    qsizetype p = 0;
    while (p < bytes.size()) {
        qsizetype q = p;
        while (q < bytes.size() && bytes[q] != '\r' && bytes[q] != '\n')
            ++q;
        lines.append(bytes.mid(p, q - p));
        if (q + 1 < bytes.size() && bytes[q] == '\r' && bytes[q + 1] == '\n') ++q;
        p = q + 1;
    }
    return lines;
}

QByteArray trimmed(const QByteArray& text) {
    qsizetype b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t'))
        ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t'))
        --e;
    return text.mid(b, e - b);
}

// What a read gives back for a written value.
QByteArray readBack(const QByteArray& value) {
    QByteArray v = trimmed(value);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v.left(2047);
}

bool sameName(const QByteArray& a, const QByteArray& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A name the program could write: one that reads back as itself.
bool writable(const QByteArray& name, bool section) {
    if (name.isEmpty() || trimmed(name) != name || name.contains('\r') || name.contains('\n'))
        return false;
    return section ? !name.contains(']') : !name.contains('=') && !name.startsWith('[');
}

// The program's own keys, and the names that the file's lines hold.
std::vector<Name> namesToRead(const QList<QByteArray>& lines) {
    std::vector<Name> names;
    for (const char* key : {"Port", "Parity", "TCPIPClient"})
        names.emplace_back("Connection", key);
    names.emplace_back("FunctionKeys", "F1");
    names.emplace_back("FunctionKeys", "F12");
    names.emplace_back("Ports", "COM1");
    QByteArray section;
    for (const QByteArray& line : lines) {
        if (names.size() >= ProgramNames + 8) break;
        const QByteArray t = trimmed(line);
        if (t.startsWith('[')) {
            const qsizetype close = t.indexOf(']');
            section = close < 0 ? t.mid(1) : t.mid(1, close - 1);
            names.emplace_back(section, "");
        } else if (const qsizetype eq = line.indexOf('='); eq >= 0) {
            names.emplace_back(section, line.left(eq)); // as it stands
            names.emplace_back(section, trimmed(line.left(eq)));
        }
    }
    return names;
}

// The rules that tie the three kinds of read together, for one name. Each
// read parses the whole file, so each asks only what the others leave open.
QByteArray checkedRead(const TIniFile& ini, const Name& name) {
    const auto& [section, key] = name;
    const QByteArray text = ini.ReadString(section, key, "\x01");
    FUZZ_CHECK_SHOW(text.size() <= 2047, key);
    FUZZ_CHECK_SHOW(!text.contains('\r') && !text.contains('\n'), text);
    const bool missing = text == "\x01" && ini.ReadString(section, key, "\x02") == "\x02";

    const int32_t value = ini.ReadInteger(section, key, 7);
    const bool number = value != 7 || ini.ReadInteger(section, key, -7) == 7;
    FUZZ_CHECK(!missing || !number);
    if (number)
        FUZZ_CHECK(ini.ReadBool(section, key, value == 0) == (value != 0));
    else
        FUZZ_CHECK(ini.ReadBool(section, key, true) && !ini.ReadBool(section, key, false));

    // Plain decimal numbers read as themselves.
    bool ok = false;
    const qlonglong plain = text.toLongLong(&ok);
    if (ok && plain >= INT32_MIN && plain <= INT32_MAX && QByteArray::number(plain) == text)
        FUZZ_CHECK_SHOW(number && value == plain, text);
    return text;
}

// The last line that holds something: the value to write.
QByteArray lastValue(const QList<QByteArray>& lines) {
    for (qsizetype i = lines.size() - 1; i >= 0; --i)
        if (!lines[i].isEmpty()) return lines[i];
    return QByteArray();
}

// The name to write: one of the program's, or the first writable one the
// file holds.
Name nameToWrite(const std::vector<Name>& names, size_t choice) {
    std::vector<Name> candidates = {
        {"Connection", "Port"}, {"FunctionKeys", "F7"}, {"Ports", "COM3"}, {"New Section", "Key"}};
    for (size_t i = ProgramNames; i < names.size(); ++i)
        if (writable(names[i].first, true) && writable(names[i].second, false)) {
            candidates.push_back(names[i]);
            break;
        }
    return candidates[choice % candidates.size()];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QFile file(iniPath());
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(bytes) == bytes.size());
    }
    const QList<QByteArray> before = fileLines(bytes);
    const std::vector<Name> names = namesToRead(before);

    TIniFile ini(iniPath());
    std::vector<QByteArray> read;
    for (const Name& name : names)
        read.push_back(checkedRead(ini, name));
    // Names match whatever their letters' case.
    const Name& found = names.back();
    FUZZ_CHECK(ini.ReadString(found.first.toUpper(), found.second.toLower(), "\x01") ==
               read.back());

    // One write, of a text, an integer or a boolean.
    const Name target = nameToWrite(names, size);
    const auto& [section, key] = target;
    QByteArray line = key + '=';
    QByteArray expected;
    switch ((size / 5) % 3) {
    case 0:
        expected = readBack(lastValue(before));
        ini.WriteString(section, key, lastValue(before));
        line += lastValue(before);
        break;
    case 1: {
        const auto value = int32_t(qHash(bytes));
        ini.WriteInteger(section, key, value);
        line += expected = QByteArray::number(value);
        FUZZ_CHECK(ini.ReadInteger(section, key, 0) == value);
        break;
    }
    default:
        ini.WriteBool(section, key, size % 2);
        line += expected = size % 2 ? "1" : "0";
        FUZZ_CHECK(ini.ReadBool(section, key, !(size % 2)) == bool(size % 2));
        break;
    }
    FUZZ_CHECK_SHOW(ini.ReadString(section, key, "\x01") == expected, expected);

    // Every line of the file ends in CR LF now, and only the written key's
    // line has changed or come in (with its section header when that was new).
    QFile file(iniPath());
    FUZZ_CHECK(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    const QList<QByteArray> after = fileLines(written);
    FUZZ_CHECK(written == after.join("\r\n") + "\r\n");
    if (after.size() == before.size()) {
        qsizetype changed = -1;
        for (qsizetype i = 0; i < after.size(); ++i)
            if (after[i] != before[i]) {
                FUZZ_CHECK_SHOW(changed < 0, after[i]);
                changed = i;
            }
        if (changed >= 0) {
            FUZZ_CHECK_SHOW(after[changed] == line, after[changed]);
            const QByteArray old = trimmed(before[changed]);
            FUZZ_CHECK_SHOW(sameName(trimmed(old.left(old.indexOf('='))), key), old);
        } else {
            FUZZ_CHECK(before.contains(line));
        }
    } else if (after.size() == before.size() + 1) {
        qsizetype i = 0;
        while (i < before.size() && before[i] == after[i])
            ++i;
        FUZZ_CHECK_SHOW(after[i] == line, after[i]);
        FUZZ_CHECK(after.mid(i + 1) == before.mid(i));
    } else {
        FUZZ_CHECK(after.size() == before.size() + 2);
        FUZZ_CHECK(after.first(before.size()) == before);
        FUZZ_CHECK(after[before.size()] == '[' + section + ']');
        FUZZ_CHECK(after.last() == line);
    }

    // Every other name reads as before.
    for (size_t i = 0; i < names.size(); ++i) {
        if (sameName(names[i].first, section) && sameName(names[i].second, key)) continue;
        FUZZ_CHECK_SHOW(ini.ReadString(names[i].first, names[i].second, "\x01") == read[i],
                        names[i].second);
    }
    return 0;
}
