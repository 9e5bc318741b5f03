#include "update/update_apply.h"

#include "async/async_task.h"
#include "log.h"
#include "update/update_service.h"

#include <QObject>

namespace update_apply {

namespace {

// Sets the flag when the object it belongs to goes, so a closed dialog or window ends
// its download instead of leaving it running (and the process waiting for it at exit).
class CancelOnDestroy final : public QObject
{
public:
    CancelOnDestroy(update_service::CancelFlag flag, QObject *owner) : QObject(owner), m_flag(std::move(flag)) {}
    ~CancelOnDestroy() override { m_flag->store(true); }

private:
    update_service::CancelFlag m_flag;
};

} // namespace

bool download_and_apply(const QString &version, const QString &download_url, const update_service::CancelFlag &cancel)
{
    const UpdateResult release{true, version, download_url, QString()};
    const std::optional<QString> path = update_service::download_update(release, {}, cancel);
    if (!path || (cancel && cancel->load()))
        return false;
    return update_service::apply_update(*path, version);
}

update_service::CancelFlag start(QObject *context, const QString &version, const QString &download_url,
                                 std::function<void()> installed, std::function<void()> failed)
{
    auto cancel = std::make_shared<std::atomic_bool>(false);
    new CancelOnDestroy(cancel, context);
    async::run(
        context, [version, download_url, cancel] { return download_and_apply(version, download_url, cancel); },
        [installed = std::move(installed), failed, cancel](bool done) {
            if (cancel->load())
                return;
            done ? installed() : failed();
        },
        [failed, cancel](std::exception_ptr error) {
            qCWarning(lc_update, "The update could not be installed: %s", logging::what(error).constData());
            if (!cancel->load())
                failed();
        });
    return cancel;
}

} // namespace update_apply
