// What the application costs while nobody uses it. Runs the real application in this
// process on Qt's offscreen platform against a local backend of its own, with a stored
// session of an account holding the starter topic: once its window has settled, it
// measures a quiet stretch (60 s by default) with the window shown, then minimised, then
// hidden (as in the tray), reading the UI thread's CPU time (schedstat, nanoseconds) and
// its context switches (each one a wake-up) from /proc. The targets: shown under 20 ms and 60 wake-ups a minute;
// minimised and hidden no repaint, wake-ups only for what is due. Usage: bench_idle [--seconds N] [--settle N]
// [--server PATH]
#include "app.h"
#include "auth/auth.h"
#include "client.h"
#include "local_backend.h"
#include "main_controller.h"
#include "seed.h"
#include "seeds/dsa.h"
#include "views/main_window.h"

#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <exception>

namespace {

struct Sample
{
    double thread_cpu_ms = 0;
    long long wakeups = 0;
};

QByteArray read_proc(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// CPU time of one task in ms, from schedstat (first field, ns).
double task_cpu_ms(const QString &task)
{
    return read_proc(task + QStringLiteral("/schedstat")).split(' ').value(0).toDouble() / 1e6;
}

Sample sample(long ui_thread)
{
    Sample s;
    const QString ui_task = QStringLiteral("/proc/self/task/%1").arg(ui_thread);
    s.thread_cpu_ms = task_cpu_ms(ui_task);
    for (const QByteArray &line : read_proc(ui_task + QStringLiteral("/status")).split('\n')) {
        if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
            s.wakeups += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return s;
}

// Lets the event loop run for `seconds`: one timer of the benchmark's own ends it.
void quiet(int seconds)
{
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
}

void measure(const char *label, int seconds, long ui_thread)
{
    const Sample before = sample(ui_thread);
    quiet(seconds);
    const Sample after = sample(ui_thread);
    std::printf("%-28s %8d %16.1f %14lld\n", label, seconds, after.thread_cpu_ms - before.thread_cpu_ms,
                after.wakeups - before.wakeups);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qputenv(name, (home.path() + QLatin1Char('/') + QLatin1String(name)).toLocal8Bit());
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", home.path().toLocal8Bit()); // no running Trailwright takes over
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int seconds = 60;
    int settle = 10;
    QString server = QStringLiteral(TW_BENCH_LOCALBASE);
    for (int i = 1; i + 1 < argc; i += 2) {
        const QString name = QString::fromLocal8Bit(argv[i]);
        const QString value = QString::fromLocal8Bit(argv[i + 1]);
        if (name == QLatin1String("--seconds"))
            seconds = std::max(1, value.toInt());
        else if (name == QLatin1String("--settle"))
            settle = std::max(0, value.toInt());
        else if (name == QLatin1String("--server"))
            server = value;
    }
    try {
        QTemporaryDir folder;
        LocalBackend backend(QStringLiteral(TW_BENCH_SCRIPT), server, folder.path() + QStringLiteral("/localbase"));
        qputenv("SUPABASE_URL", backend.url().toUtf8());
        qputenv("SUPABASE_KEY", backend.key().toUtf8());
        qputenv("TRAILWRIGHT_UPDATE_ENDPOINT", (backend.url() + QStringLiteral("/idle-bench/no-update")).toUtf8());

        std::unique_ptr<QApplication> application = app::create_app(argc, argv);
        const std::optional<User> user =
            auth::sign_up(QStringLiteral("idle-%1@example.com").arg(QDateTime::currentMSecsSinceEpoch()),
                          QStringLiteral("idle-bench"));
        if (!user)
            throw std::runtime_error("the backend wants e-mail addresses confirmed");
        seed::seed_topic(client::get_client(), user->id, seeds::dsa::DSA_SEED);

        const long ui_thread = static_cast<long>(::syscall(SYS_gettid));
        MainController controller(application.get());
        controller.set_event_loop([&] {
            quiet(settle);
            MainWindow *window = controller.window();
            if (!window || !window->isVisible())
                throw std::runtime_error("the main window did not show");
            std::printf("%-28s %8s %16s %14s\n", "window", "seconds", "UI thread CPU ms", "UI wake-ups");
            measure("shown", seconds, ui_thread);
            window->showMinimized();
            quiet(1);
            measure("minimised", seconds, ui_thread);
            window->showNormal();
            quiet(settle);
            window->hide(); // what closing to the tray does
            quiet(1);
            measure("hidden (tray)", seconds, ui_thread);
            return 0;
        });
        return controller.run();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "idle: %s\n", error.what());
        return 1;
    }
}
