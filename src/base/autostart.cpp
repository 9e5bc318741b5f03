/*
 * The login entry is one desktop file whose presence is the whole state: is_enabled() tests for
 * it, and set_enabled() writes or removes it at the path entry_path() works out. For writing,
 * program_path() picks what to start, exec_argument() escapes it and entry_text() puts it into the
 * template. Nothing is cached, so a call sees the environment and the disk as they are at that
 * moment.
 */
#include "autostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace autostart {

namespace {

constexpr char ENTRY_NAME[] = "app.trailwright.Trailwright.desktop";

} // namespace

QString entry_path()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The XDG base directory rules call a relative path invalid, so it is treated like an unset
    // variable.
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/") + QLatin1String(ENTRY_NAME);
}

bool is_enabled()
{
    return QFileInfo(entry_path()).isFile();
}

QString exec_argument(const QString &argument)
{
    // Desktop entry Exec rules: "%" is doubled in every argument; an argument holding a
    // reserved character is double-quoted, with `"`, "`", "$" and "\" escaped by a
    // backslash; then the value itself escapes each backslash once more.
    QString text = argument;
    text.replace(QLatin1Char('%'), QStringLiteral("%%"));
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`=");
    // An empty argument needs its quotes, or it would vanish from the line.
    bool quote = text.isEmpty();
    for (const QChar c : text)
        quote = quote || reserved.contains(c);
    if (quote) {
        QString quoted;
        for (const QChar c : text) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
                quoted += QLatin1Char('\\');
            quoted += c;
        }
        text = QLatin1Char('"') + quoted + QLatin1Char('"');
    }
    // Must come after the quoting, so that the backslashes added there are doubled too: /opt/My
    // $App becomes "/opt/My \$App" and then "/opt/My \\$App".
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return text;
}

QString entry_text(const QString &program)
{
    // One arg() call fills both places in a single pass; with chained calls a program path holding
    // "%2" would itself be filled in.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Trailwright\n"
                          "Comment=Keeps your study reminders running\n"
                          "Exec=%1 %2\n"
                          "Icon=trailwright\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(exec_argument(program), QLatin1String(HIDDEN_OPTION));
}

QString program_path()
{
    // An AppImage's own executable lies in a mount that is gone after exit, so the entry has to
    // name the image file.
    const QString appimage = qEnvironmentVariable("APPIMAGE");
    if (!appimage.isEmpty() && QFileInfo(appimage).isFile())
        return appimage;
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

bool set_enabled(bool enabled)
{
    const QString path = entry_path();
    // An entry that is already absent counts as success.
    if (!enabled)
        return !QFileInfo::exists(path) || QFile::remove(path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The result needs no check here: after a failed write commit() returns false and leaves an
    // existing entry as it was.
    file.write(entry_text(program_path()).toUtf8());
    return file.commit();
}

} // namespace autostart
