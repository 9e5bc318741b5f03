/*
 * Gathers the system calls of the updater in a Hooks value: running a program, starting one
 * detached and reading a file's code signer. hooks() hands out a copy of the replacement if one is
 * set and otherwise builds the system's hooks anew on each call. One mutex guards the replacement,
 * while bundle_root works on the path text it is given.
 */
#include "update/update_platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <mutex>
#include <optional>

#ifdef Q_OS_WIN
#include <windows.h>
// clang-format off
#include <softpub.h>
#include <wintrust.h>
#include <wincrypt.h>
// clang-format on
#include <string>
#endif

namespace update_platform {

namespace {

// Long enough for mounting a disk image or checking a large bundle, short enough that a
// hung tool does not keep the update worker forever.
constexpr int RUN_LIMIT_MS = 5 * 60 * 1000;

int run_program(const QString &program, const QStringList &args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Output goes to the null device because nothing here reads it; errors still reach this
    // process's own error stream.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, args);
    if (!process.waitForStarted())
        return -1;
    if (!process.waitForFinished(RUN_LIMIT_MS)) {
        process.kill();
        // Collects the killed process before the QProcess is destroyed; this wait has Qt's default
        // limit of 30 seconds.
        process.waitForFinished();
        return -1;
    }
    if (process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

bool start_program_detached(const QString &program, const QStringList &args)
{
    return QProcess::startDetached(program, args);
}

#ifdef Q_OS_WIN
// WinVerifyTrust with the Authenticode policy: the file's signature must be intact, chain
// to a certificate this machine trusts and no certificate of the chain may be revoked.
// The signer's subject name is read from the same verification state.
std::optional<QString> authenticode_signer(const QString &path)
{
    // file_info keeps a bare pointer into this string, so it must live until the closing call
    // below.
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    WINTRUST_FILE_INFO file_info{};
    file_info.cbStruct = sizeof(file_info);
    file_info.pcwszFilePath = native.c_str();
    GUID policy = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    WINTRUST_DATA data{};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    data.dwProvFlags = WTD_REVOCATION_CHECK_CHAIN;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file_info;
    // Keeps the verification state open after the call, so the signer can be read from
    // hWVTStateData.
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &policy, &data);
    std::optional<QString> signer;
    if (status == ERROR_SUCCESS) {
        CRYPT_PROVIDER_DATA *provider = WTHelperProvDataFromStateData(data.hWVTStateData);
        CRYPT_PROVIDER_SGNR *first = provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
        CRYPT_PROVIDER_CERT *leaf = first ? WTHelperGetProvCertFromChain(first, 0) : nullptr;
        if (leaf && leaf->pCert) {
            wchar_t name[512] = {};
            // The returned length counts the terminating null, so 1 means an empty name and leaves
            // the signer unset.
            if (CertGetNameStringW(leaf->pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, 512) > 1)
                signer = QString::fromWCharArray(name);
        }
    }
    // The state is released after a failed check too, and only once the name has been copied out
    // of it.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &policy, &data);
    return signer;
}
#endif

std::mutex &hooks_mutex()
{
    static std::mutex mutex;
    return mutex;
}

std::optional<Hooks> &replaced_hooks()
{
    static std::optional<Hooks> replaced;
    return replaced;
}

} // namespace

Hooks system_hooks()
{
    Hooks hooks;
#if defined(Q_OS_WIN)
    hooks.os = Os::Windows;
    hooks.code_signer = authenticode_signer;
#elif defined(Q_OS_MACOS)
    hooks.os = Os::MacOS;
    hooks.code_signer = [](const QString &) { return std::optional<QString>(); };
#else
    hooks.os = Os::Other;
    hooks.code_signer = [](const QString &) { return std::optional<QString>(); };
#endif
    // Qt knows the program's path only while an application object exists; an empty path makes
    // bundle_root return empty.
    hooks.executable_path = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    hooks.run = run_program;
    hooks.start_detached = start_program_detached;
    return hooks;
}

Hooks hooks()
{
    {
        // The copy is made under the lock, so a later reset cannot affect a caller still using it.
        std::lock_guard lock(hooks_mutex());
        if (replaced_hooks())
            return *replaced_hooks();
    }
    return system_hooks();
}

void set_hooks_for_testing(const Hooks &replacement)
{
    std::lock_guard lock(hooks_mutex());
    replaced_hooks() = replacement;
}

void reset_hooks()
{
    std::lock_guard lock(hooks_mutex());
    replaced_hooks().reset();
}

QString bundle_root(const QString &executable_path)
{
    if (executable_path.isEmpty())
        return {};
    QString dir = QFileInfo(executable_path).absolutePath();
    // For "/Applications/X.app/Contents/MacOS/x" the walk tries "MacOS", then "Contents", and
    // returns "/Applications/X.app". At "/" the parent equals the folder itself, which ends the
    // loop.
    while (true) {
        if (dir.endsWith(QStringLiteral(".app")))
            return dir;
        const QString parent = QFileInfo(dir).path();
        if (parent == dir || parent.isEmpty() || parent == QStringLiteral("."))
            return {};
        dir = parent;
    }
}

} // namespace update_platform
