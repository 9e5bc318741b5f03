#include "update/update_service.h"

#include "app_version.h"
#include "http.h"
#include "log.h"
#include "update/install_origin.h"
#include "update/update_install.h"
#include "update/update_platform.h"
#include "update/update_verify.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUrl>

#include <atomic>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif
#include <cstdio>
#include <cstdlib>

namespace update_service {

namespace {

std::atomic<long long> g_network_wait_ms{DEFAULT_NETWORK_WAIT.count()};
std::atomic<qint64> g_max_package_bytes{DEFAULT_MAX_PACKAGE_BYTES};
std::atomic<long long> g_max_download_ms{DEFAULT_MAX_DOWNLOAD_TIME.count()};

// The version answer is a small JSON object; anything far larger is not one.
constexpr qint64 MAX_VERSION_ANSWER_BYTES = 1024 * 1024;
// A raw Ed25519 signature is 64 bytes; leave room for nothing else.
constexpr qint64 MAX_SIGNATURE_BYTES = 4096;
constexpr qsizetype MAX_FILE_NAME_LENGTH = 200;

http::Headers request_headers(const QByteArray &accept)
{
    return {{"Accept", accept}, {"User-Agent", QByteArray("Trailwright/") + app_version::TEXT}};
}

// Release numbers: digits separated by dots, optionally led by "v" ("v1.2" is 1.2).
std::optional<QList<qulonglong>> parse_release_number(QString text)
{
    text = text.trimmed();
    if (text.startsWith(QLatin1Char('v')) || text.startsWith(QLatin1Char('V')))
        text.remove(0, 1);
    if (text.isEmpty())
        return std::nullopt;
    QList<qulonglong> parts;
    for (const QString &part : text.split(QLatin1Char('.'))) {
        if (part.isEmpty() || part.size() > 18)
            return std::nullopt;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        }
        parts.append(part.toULongLong());
    }
    // Trailing zero parts carry no meaning: 1.0 is 1.0.0.
    while (parts.size() > 1 && parts.back() == 0)
        parts.removeLast();
    return parts;
}

// Keeps a text usable inside a file name on every system we ship for.
QString file_name_safe(const QString &text)
{
    QString safe;
    safe.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            continue;
        if (QStringLiteral("<>:\"|?*/\\").contains(c))
            safe.append(QLatin1Char('_'));
        else
            safe.append(c);
    }
    // Windows drops trailing dots and blanks, which would turn "a." into "a".
    while (!safe.isEmpty() && (safe.back() == QLatin1Char('.') || safe.back().isSpace()))
        safe.chop(1);
    return safe.trimmed().left(MAX_FILE_NAME_LENGTH);
}

// "trailwright-update" in the temporary folder. Where that folder is shared between
// users (/tmp), a folder planted there by someone else, or a link to elsewhere, is not
// used: the download then goes to a fresh folder of our own beside it.
QString default_download_folder()
{
    const QString folder = QDir::tempPath() + QStringLiteral("/trailwright-update");
    const QFileInfo info(folder);
#ifdef Q_OS_UNIX
    const bool foreign = info.isSymLink() || (info.exists() && (!info.isDir() || info.ownerId() != ::getuid()));
#else
    const bool foreign = info.isSymLink() || (info.exists() && !info.isDir());
#endif
    if (!foreign)
        return folder;
    QTemporaryDir own(folder + QStringLiteral("-XXXXXX"));
    if (!own.isValid())
        return {};
    own.setAutoRemove(false);
    return own.path();
}

QString appimage_path()
{
    // A program installed from the package is updated by the package manager; an APPIMAGE
    // it inherited from another program must not make it replace that file.
    if (install_origin::running_from_package())
        return {};
    return qEnvironmentVariable("APPIMAGE");
}

// Fetches a small file into memory; nothing on any failure or non-2xx status, which
// leaves a line naming `what` was fetched (never the URL: a download link may be signed).
std::optional<QByteArray> fetch_small(const char *what, const QString &url, qint64 max_bytes, const QByteArray &accept)
{
    http::Request request;
    request.url = url;
    request.headers = request_headers(accept);
    request.connect_timeout = network_wait();
    request.total_timeout = network_wait();
    request.follow_redirects = true;
    request.secure_only = true;
    request.max_body_bytes = max_bytes;
    try {
        http::Response response = http::send(request);
        if (!response.ok()) {
            qCWarning(lc_update, "%s failed: the server answered with status %d", what, response.status);
            return std::nullopt;
        }
        return std::move(response.body);
    } catch (...) {
        qCWarning(lc_update, "%s failed: %s", what, logging::what().constData());
        return std::nullopt;
    }
}

// Streams a package to `path`; the file appears only once the whole body has arrived,
// so a broken, oversized or cancelled transfer never leaves a package under the final name.
bool fetch_to_file(const QString &url, const QString &path, const CancelFlag &cancel)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const qint64 max_bytes = g_max_package_bytes.load();
    const auto cancelled = [&cancel] { return cancel && cancel->load(); };
    qint64 received = 0;
    bool too_large = false;
    http::Request request;
    request.url = url;
    request.headers = request_headers("application/octet-stream, */*");
    request.connect_timeout = network_wait();
    request.total_timeout = std::chrono::milliseconds(g_max_download_ms.load());
    request.stall_timeout = network_wait();
    request.follow_redirects = true;
    request.secure_only = true;
    request.on_body_data = [&](const char *data, qsizetype size) {
        received += size;
        too_large = received > max_bytes;
        return !too_large && !cancelled() && file.write(data, size) == size;
    };
    // Called by the transfer about once a second even when nothing arrives, so a stalled
    // download stops as soon as it is cancelled.
    request.on_progress = [&cancelled](qint64, qint64) { return !cancelled(); };
    try {
        const int status = http::send(request).status;
        if (status < 200 || status >= 300) {
            qCWarning(lc_update, "Downloading the update failed: the server answered with status %d", status);
            return false;
        }
    } catch (...) {
        if (too_large)
            qCWarning(lc_update, "Downloading the update failed: the package is larger than %lld bytes",
                      static_cast<long long>(max_bytes));
        else if (cancelled())
            qCInfo(lc_update, "The update download was cancelled");
        else
            qCWarning(lc_update, "Downloading the update failed: %s", logging::what().constData());
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// A detached signature downloaded beside the package, replacing any earlier one; a
// missing one is no download failure (the package is then refused when applied).
void fetch_signature(const QString &download_url, const QString &suffix, const QString &signature_path)
{
    QFile::remove(signature_path);
    const auto signature =
        fetch_small("Fetching the update's signature", update_verify::signature_url(download_url, suffix),
                    MAX_SIGNATURE_BYTES, "application/octet-stream");
    if (!signature)
        return;
    QSaveFile file(signature_path);
    if (file.open(QIODevice::WriteOnly) && file.write(*signature) == signature->size())
        file.commit();
}

std::optional<QByteArray> read_file(const QString &path, qint64 max_bytes = -1)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    if (max_bytes >= 0 && file.size() > max_bytes)
        return std::nullopt;
    QByteArray contents = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return contents;
}

// The AppImage is read once into memory, its signature checked on exactly those bytes,
// and those same bytes are written in place: a file changed after the check can't slip
// through.
bool apply_appimage(const QString &local_path, const QString &version)
{
    const QString target = appimage_path();
    if (target.isEmpty() || !QFileInfo(target).isFile())
        return false;
    const auto manifest_signature = read_file(local_path + QStringLiteral(".sig2"), MAX_SIGNATURE_BYTES);
    const auto package_signature = read_file(local_path + QStringLiteral(".sig"), MAX_SIGNATURE_BYTES);
    if (!manifest_signature && !package_signature)
        return false;
    const auto package = read_file(local_path);
    if (!package || package->isEmpty())
        return false;
    if (!update_verify::release_signed(version, *package, manifest_signature, package_signature)) {
        qCWarning(lc_update, "The downloaded update is not signed as release %s; it is not installed",
                  qUtf8Printable(version));
        return false;
    }
    return update_install::replace_file(target, *package, update_install::EXECUTABLE_PERMISSIONS);
}

bool apply_installer(const QString &local_path, const update_platform::Hooks &hooks)
{
    if (!update_verify::installer_signature_valid(local_path))
        return false;
    return hooks.start_detached && hooks.start_detached(local_path, {QStringLiteral("/S")});
}

bool apply_disk_image(const QString &local_path, const update_platform::Hooks &hooks)
{
    const QString bundle = update_platform::bundle_root(hooks.executable_path);
    if (bundle.isEmpty() || !hooks.run)
        return false;
    QTemporaryDir mount_dir(QDir::tempPath() + QStringLiteral("/trailwright-update-XXXXXX"));
    if (!mount_dir.isValid())
        return false;
    // Never remove a mount point recursively: a volume still attached would be emptied.
    mount_dir.setAutoRemove(false);
    const QString mount = mount_dir.path();

    if (hooks.run(QStringLiteral("hdiutil"),
                  {QStringLiteral("attach"), QStringLiteral("-nobrowse"), QStringLiteral("-quiet"),
                   QStringLiteral("-mountpoint"), mount, local_path}) != 0) {
        QDir().rmdir(mount);
        return false;
    }

    bool applied = false;
    try {
        const QStringList apps = QDir(mount).entryList(
            {QStringLiteral("*.app")}, QDir::Dirs | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Name);
        if (!apps.isEmpty()) {
            const QString new_bundle = mount + QLatin1Char('/') + apps.first();
            // Checked on the volume, and again on the copy that is about to take its place.
            applied = update_verify::bundle_signature_valid(new_bundle) &&
                      update_install::replace_bundle(bundle, new_bundle, update_verify::bundle_signature_valid);
        }
    } catch (...) {
        qCWarning(lc_update, "The new application bundle could not be put in place: %s", logging::what().constData());
        applied = false;
    }

    hooks.run(QStringLiteral("hdiutil"), {QStringLiteral("detach"), QStringLiteral("-quiet"), mount});
    QDir().rmdir(mount);
    return applied;
}

} // namespace

QString UPDATE_ENDPOINT()
{
    const QString overridden = qEnvironmentVariable(ENDPOINT_ENV).trimmed();
    return overridden.isEmpty() ? QString::fromLatin1(DEFAULT_UPDATE_ENDPOINT) : overridden;
}

void set_download_limits(qint64 max_bytes, std::chrono::milliseconds max_time)
{
    g_max_package_bytes = max_bytes > 0 ? max_bytes : DEFAULT_MAX_PACKAGE_BYTES;
    g_max_download_ms = max_time.count() > 0 ? max_time.count() : DEFAULT_MAX_DOWNLOAD_TIME.count();
}

void set_network_wait(std::chrono::milliseconds wait)
{
    g_network_wait_ms = wait.count() > 0 ? wait.count() : DEFAULT_NETWORK_WAIT.count();
}

std::chrono::milliseconds network_wait()
{
    return std::chrono::milliseconds(g_network_wait_ms.load());
}

std::optional<int> compare_versions(const QString &a, const QString &b)
{
    const auto left = parse_release_number(a);
    const auto right = parse_release_number(b);
    if (!left || !right)
        return std::nullopt;
    const qsizetype length = std::max(left->size(), right->size());
    for (qsizetype i = 0; i < length; ++i) {
        const qulonglong l = i < left->size() ? left->at(i) : 0;
        const qulonglong r = i < right->size() ? right->at(i) : 0;
        if (l != r)
            return l < r ? -1 : 1;
    }
    return 0;
}

QString platform_download_key()
{
    switch (update_platform::hooks().os) {
    case update_platform::Os::MacOS:
        return QStringLiteral("macos");
    case update_platform::Os::Windows:
        return QStringLiteral("windows");
    case update_platform::Os::Other:
        break;
    }
    return appimage_path().isEmpty() ? QStringLiteral("linux_deb") : QStringLiteral("linux_appimage");
}

std::optional<UpdateResult> check()
{
    try {
        const auto body =
            fetch_small("The update check", UPDATE_ENDPOINT(), MAX_VERSION_ANSWER_BYTES, "application/json");
        if (!body)
            return std::nullopt;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(*body, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return std::nullopt;
        const QJsonObject answer = document.object();

        const QJsonValue version = answer.value(QStringLiteral("version"));
        if (!version.isString())
            return std::nullopt;
        const QJsonValue urls = answer.value(QStringLiteral("download_urls"));
        if (!urls.isUndefined() && !urls.isNull() && !urls.isObject())
            return std::nullopt;
        const QJsonValue notes = answer.value(QStringLiteral("release_notes"));
        if (!notes.isUndefined() && !notes.isNull() && !notes.isString())
            return std::nullopt;
        const QJsonValue url = urls.toObject().value(platform_download_key());
        if (!url.isUndefined() && !url.isNull() && !url.isString())
            return std::nullopt;

        const auto order = compare_versions(version.toString(), QString::fromLatin1(app_version::TEXT));
        if (!order)
            return std::nullopt;
        return UpdateResult{*order > 0, version.toString(), url.toString(), notes.toString()};
    } catch (...) {
        qCWarning(lc_update, "The update check failed: %s", logging::what().constData());
        return std::nullopt;
    }
}

QString download_file_name(const QString &download_url, const QString &version)
{
    // The decoded path, so that an encoded "%2F" counts as the separator it stands for.
    const QUrl url(download_url);
    QString path = url.isValid() ? url.path(QUrl::FullyDecoded) : download_url;
    if (!url.isValid()) {
        const qsizetype cut = path.indexOf(QRegularExpression(QStringLiteral("[?#]")));
        if (cut >= 0)
            path.truncate(cut);
    }
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString name = file_name_safe(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        name = QStringLiteral("trailwright-") + file_name_safe(version);
    return name;
}

std::optional<QString> download_update(const UpdateResult &result, const QString &dest_dir, const CancelFlag &cancel)
{
    try {
        if (result.download_url.trimmed().isEmpty())
            return std::nullopt;
        if (!http::is_secure_address(result.download_url)) {
            qCWarning(lc_update, "The update's download address is not https; it is not fetched");
            return std::nullopt;
        }
        const QString folder = dest_dir.isEmpty() ? default_download_folder() : dest_dir;
        if (folder.isEmpty() || !QDir().mkpath(folder))
            return std::nullopt;
        const QString path = QDir(folder).absoluteFilePath(download_file_name(result.download_url, result.version));

        // Signatures left from an earlier download must never vouch for this one.
        const QStringList suffixes{QStringLiteral(".sig2"), QStringLiteral(".sig")};
        for (const QString &suffix : suffixes)
            QFile::remove(path + suffix);
        if (!fetch_to_file(result.download_url, path, cancel))
            return std::nullopt;

        if (platform_download_key() == QStringLiteral("linux_appimage")) {
            for (const QString &suffix : suffixes) {
                if (cancel && cancel->load())
                    return std::nullopt;
                fetch_signature(result.download_url, suffix, path + suffix);
            }
        }
        return path;
    } catch (...) {
        qCWarning(lc_update, "Downloading the update failed: %s", logging::what().constData());
        return std::nullopt;
    }
}

bool can_apply_silently()
{
    const auto hooks = update_platform::hooks();
    switch (hooks.os) {
    case update_platform::Os::Windows:
        return true;
    case update_platform::Os::MacOS:
        return !update_platform::bundle_root(hooks.executable_path).isEmpty();
    case update_platform::Os::Other:
        break;
    }
    return !appimage_path().isEmpty();
}

bool apply_update(const QString &local_path, const QString &version)
{
    try {
        if (!QFileInfo(local_path).isFile())
            return false;
        // Only ever forward: a signed older release is still an older release.
        const std::optional<int> order = compare_versions(version, QString::fromLatin1(app_version::TEXT));
        if (!order || *order <= 0) {
            qCWarning(lc_update, "Release %s is not newer than this one; it is not installed", qUtf8Printable(version));
            return false;
        }
        const auto hooks = update_platform::hooks();
        switch (hooks.os) {
        case update_platform::Os::Windows:
            return apply_installer(local_path, hooks);
        case update_platform::Os::MacOS:
            return apply_disk_image(local_path, hooks);
        case update_platform::Os::Other:
            break;
        }
        return apply_appimage(local_path, version);
    } catch (...) {
        qCWarning(lc_update, "The update could not be installed: %s", logging::what().constData());
        return false;
    }
}

void restart_app()
{
    const auto hooks = update_platform::hooks();
    if (hooks.start_detached) {
        if (hooks.os == update_platform::Os::MacOS) {
            const QString bundle = update_platform::bundle_root(hooks.executable_path);
            // "-n": this instance is still running, and plain "open" would only bring
            // it to the front instead of starting the new bundle.
            if (!bundle.isEmpty())
                hooks.start_detached(QStringLiteral("open"), {QStringLiteral("-n"), bundle});
        } else if (hooks.os == update_platform::Os::Other) {
            const QString appimage = appimage_path();
            if (!appimage.isEmpty())
                hooks.start_detached(appimage, {});
        }
    }
    // Worker threads may still run; leave at once rather than tear down statics under them.
    std::fflush(nullptr);
    std::_Exit(0);
}

void open_download(const QString &url)
{
    const QUrl address(url.trimmed());
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || (scheme != QStringLiteral("https") && scheme != QStringLiteral("http")))
        return;
    QDesktopServices::openUrl(address);
}

} // namespace update_service
