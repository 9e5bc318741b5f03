/*
 * Redirects paths through the environment, so any looked up before the call still lie in the old
 * home.
 */
#include "private_home.h"

#include <QDir>
#include <QFile>

namespace private_home {

void use(const QString &home)
{
    QDir().mkpath(home);
    const QByteArray path = QFile::encodeName(home);
    qputenv("HOME", path);
    // Inherited XDG values would otherwise win over the defaults under HOME.
    qputenv("XDG_CONFIG_HOME", path + "/.config");
    qputenv("XDG_DATA_HOME", path + "/.local/share");
    qputenv("XDG_CACHE_HOME", path + "/.cache");
    qputenv("XDG_STATE_HOME", path + "/.local/state");
}

} // namespace private_home
