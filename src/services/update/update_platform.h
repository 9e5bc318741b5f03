#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What the updater needs from the operating system: which system it runs on, where the
// running program lives, starting programs (always with an argument list, never through
// a shell) and the Windows code-signature check. Tests replace the hooks to drive the
// Windows and macOS install paths on any machine.
namespace update_platform {

enum class Os { Windows, MacOS, Other };

struct Hooks
{
    Os os = Os::Other;
    // The running executable; an ".app" folder above it is the running macOS bundle.
    QString executable_path;
    // Runs a program to completion; its exit code, or -1 when it could not start, crashed
    // or ran too long.
    std::function<int(const QString &program, const QStringList &args)> run;
    // Starts a program that outlives this process; whether it started.
    std::function<bool(const QString &program, const QStringList &args)> start_detached;
    // The signer of a Windows installer whose code signature is valid, chains to a
    // trusted root and is not revoked (its certificate's subject name); nothing otherwise.
    std::function<std::optional<QString>(const QString &path)> code_signer;
};

// The hooks of the machine this process runs on.
Hooks system_hooks();

// The hooks in force (a copy; safe from any thread).
Hooks hooks();
void set_hooks_for_testing(const Hooks &replacement);
void reset_hooks();

// The ".app" folder above `executable_path` nearest to it, or empty.
QString bundle_root(const QString &executable_path);

} // namespace update_platform
