#pragma once

#include <QString>

// Points this process's HOME and XDG folders into `home` (made when missing), so what a
// measured session keeps never touches the user's own data or a running Trailwright's.
namespace private_home {

void use(const QString &home);

} // namespace private_home
