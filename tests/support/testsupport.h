#pragma once

#include <QApplication>
#include <QString>
#include <QtTest/QtTest>

// Shared pieces of the test executables.
namespace testsupport {

// Gives the test a fresh folder of its own, under the TMPDIR it was started with, and
// points HOME (and the XDG folders) and TMPDIR into it: a test never touches the
// preferences or session files of the person running it, and leaves nothing in the
// system's temporary folder. The folder is removed at exit, and by a watchdog when the
// test is killed (see cleanup_on_exit.h). Must run before anything reads HOME or starts
// a thread: TW_TEST_MAIN calls it first.
void isolate_home();
QString home_dir();

// Reads the env file written by the local backend fixture (TW_LOCALBASE_ENV) and puts
// SUPABASE_URL / SUPABASE_KEY into the environment. Returns false when there is none.
bool load_localbase_env();
QString localbase_url();
QString localbase_key();
// The token the local backend's test endpoints require (made anew at each start).
QString localbase_admin_token();

// Absolute path of a file under the source tree (tests/fixtures/..., src/locales/...).
QString source_path(const QString &relative);

} // namespace testsupport

// Like QTEST_MAIN, but isolates HOME before the application object exists and uses the
// offscreen platform unless the environment picks another one.
#define TW_TEST_MAIN(TestObject)                                                                                       \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        testsupport::isolate_home();                                                                                   \
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))                                                             \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                                                   \
        QApplication app(argc, argv);                                                                                  \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                       \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }
