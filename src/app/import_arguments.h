#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// `trailwright --import FILE…`: the files a start was asked to import (what a file
// manager's "Open with" passes). Every argument after --import up to the next option is a
// file, made absolute against `working_dir`, since the running program that may receive
// them was started elsewhere. Nothing when --import is absent or names no file (the
// desktop entry's `--import %F` started with no file is a plain start).
namespace import_arguments {

inline constexpr char OPTION[] = "--import";

// `arguments` as QCoreApplication::arguments() gives them, the program first.
std::optional<QStringList> files(const QStringList &arguments, const QString &working_dir);

} // namespace import_arguments
