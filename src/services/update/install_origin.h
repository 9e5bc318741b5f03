#pragma once

#include <QString>

// Whether the running program came from the Debian package. Such a program is updated by
// the package manager: the update offer opens the download page, and an APPIMAGE variable
// inherited from some other program never makes it replace a file in place.
namespace install_origin {

inline constexpr char PACKAGE_NAME[] = "trailwright";
inline constexpr char DPKG_INFO_DIR[] = "/var/lib/dpkg/info";

// Whether dpkg's file list of our package (<info dir>/trailwright.list) names
// `executable` (compared as canonical paths).
bool from_package(const QString &executable, const QString &dpkg_info_dir = QLatin1String(DPKG_INFO_DIR));

// The same for the running program (update_platform's executable), read once per process
// and per executable path.
bool running_from_package();

// Tests point the lookup at a fake dpkg folder; empty restores the real one.
void set_dpkg_info_dir_for_testing(const QString &dir);

} // namespace install_origin
