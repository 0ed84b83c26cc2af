/*
 * Settles which path counts as the program file and derives the settings file from it. ExeName
 * takes the test override first, then the launch path, then the target of /proc/self/exe.
 * SettingsFileName asks anew on each call, so a changed override takes effect at once.
 */
#include "platform/files/app_files.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString& exeOverride() {
    static QString path;
    return path;
}

QString& launchPath() {
    static QString path;
    return path;
}

} // namespace

QString ExeName() {
    if (!exeOverride().isEmpty()) return exeOverride();
    if (!launchPath().isEmpty()) return launchPath();
    static const QString real = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return real;
}

void SetExeNameFromLaunch(const char* argv0) {
    const QString given = QString::fromLocal8Bit(argv0 ? argv0 : "");
    // A relative path is made absolute against the current folder now, so a later change of folder
    // does not move it.
    const QFileInfo info(given);
    // A bare name was found on the PATH: then the program file itself counts.
    launchPath() = given.contains(QLatin1Char('/')) && info.exists()
                       ? QDir::cleanPath(info.absoluteFilePath())
                       : QString();
}

QString SettingsFileName() {
    return ChangeFileExt(ExeName(), QStringLiteral(".ini"));
}

void SetExeNameForTesting(const QString& path) {
    exeOverride() = path;
}

QString ChangeFileExt(const QString& path, const QString& ext) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot before the last slash belongs to a folder: /a.b/prog has its dot at 2 and slash at 4,
    // so ext is appended.
    if (dot > slash) return path.left(dot) + ext;
    return path + ext;
}

QString ExtractFilePath(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

bool FileExists(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}
