#pragma once

#include "localbase/local_backend.h"

#include <QObject>

#include <optional>

// Starts the installation's local backend before the sign-in and stops it when the
// program ends. Without a setup (a Supabase project is configured, or this is a build
// tree) it does nothing at all.
class LocalBackendStarter final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LocalBackendStarter)
public:
    // The command the missing-PostgreSQL message names, and the settings it points to.
    static constexpr char INSTALL_COMMAND[] = "sudo apt install postgresql";
    static constexpr char PROJECT_VARIABLES[] = "SUPABASE_URL, SUPABASE_KEY";

    explicit LocalBackendStarter(std::optional<local_backend::Setup> setup, QObject *parent = nullptr);
    // Stops a backend this object started.
    ~LocalBackendStarter() override;

    enum class Outcome {
        Ready,  // the backend answers, or there is none to start: go on to the sign-in
        Failed, // it could not start, and the person has read why
        Quit,   // the program was asked to end (a signal, the dialog closed) while it started
    };

    // Shows the starting state (LocalBackendDialog) while the backend starts on a worker,
    // then points this process at it (SUPABASE_URL, SUPABASE_KEY): Ready. When it cannot
    // start, the dialog says why and how to go on: Failed once the person has closed it.
    // When the program is asked to quit meanwhile, the start is let finish (cutting the
    // script short could leave a half-made database) and whatever it brought up is
    // stopped when this object goes: Quit. Ready at once without a setup.
    Outcome run();

    bool started() const { return m_started; }

    // The translated message for an outcome other than Started.
    static QString problem_text(const local_backend::StartResult &result);

private:
    std::optional<local_backend::Setup> m_setup;
    bool m_started = false;
};
