#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <utility>

// Progress from a job started with async::run, for the UI that waits on it. The job gets
// a plain callback it may call from its pool thread; every value reaches the handler on
// the context's thread, queued and in order, before the job's own result. Values that
// arrive after the context is gone are dropped with it.
//
//     auto report = async::progress(this, [this](int percent) { m_bar->setValue(percent); });
//     async::run(this, [report] { return sync_service::sync_now(device, report); }, ...);
namespace async {

// Carries the values across threads: a signal emitted on the pool thread, connected
// queued to the context. It is created on the context's thread and deleted there
// (deleteLater) once the last copy of the callback is gone, whichever thread drops it.
class ProgressRelay final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProgressRelay)
public:
    ProgressRelay() = default;
    ~ProgressRelay() override = default;

Q_SIGNALS:
    void reported(int value);
};

using ProgressCallback = std::function<void(int)>;

template <typename Handler>
ProgressCallback progress(QObject *context, Handler on_progress)
{
    std::shared_ptr<ProgressRelay> relay(new ProgressRelay, [](ProgressRelay *gone) { gone->deleteLater(); });
    QObject::connect(relay.get(), &ProgressRelay::reported, context, std::move(on_progress), Qt::QueuedConnection);
    return [relay](int value) { Q_EMIT relay->reported(value); };
}

} // namespace async
