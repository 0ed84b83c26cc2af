/*
 * Builds the paths of a window's settings and history files, and lists, makes and renames the
 * profile folders. Names go into the paths as given, so text from outside has to pass through
 * ProfileName first.
 */
#include "platform/files/window_files.h"

#include "platform/files/app_files.h"

#include <QDir>
#include <QFileInfo>

TWindowFiles ProgramWindowFiles() {
    return {QString(), SettingsFileName(),
            ExtractFilePath(ExeName()) + QStringLiteral("History.txt")};
}

QString ProfilesFolder() {
    return ExtractFilePath(ExeName()) + QStringLiteral("profiles/");
}

TWindowFiles ProfileWindowFiles(const QString& Name) {
    const QString folder = ProfilesFolder() + Name + QLatin1Char('/');
    return {Name, folder + QStringLiteral("varnolt.ini"), folder + QStringLiteral("History.txt")};
}

QString ProfileName(const QString& Given) {
    QString name;
    for (const QChar c : Given.trimmed()) {
        // Each character that is not kept gives one "_": "COM 1/2" becomes "COM_1_2".
        const bool kept = (c.unicode() < 128 && c.isLetterOrNumber()) || c == QLatin1Char('-') ||
                          c == QLatin1Char('_') || c == QLatin1Char('.');
        name += kept ? c : QLatin1Char('_');
    }
    name = name.left(64);
    // Dots are kept above, so these two must go: they would lead to the profiles folder itself or
    // its parent.
    if (name == QLatin1String(".") || name == QLatin1String("..")) return QString();
    return name;
}

QStringList ExistingProfiles() {
    return QDir(ProfilesFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

bool MakeProfileFolder(const QString& Name) {
    return !Name.isEmpty() && QDir().mkpath(ProfilesFolder() + Name);
}

bool RenameProfileFolder(const QString& From, const QString& To) {
    if (To.isEmpty() || QFileInfo::exists(ProfilesFolder() + To)) return false;
    // Without a folder there is nothing to move.
    if (!QFileInfo::exists(ProfilesFolder() + From)) return true;
    return QDir(ProfilesFolder()).rename(From, To);
}
