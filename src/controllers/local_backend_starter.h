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

    // Shows the starting state (LocalBackendDialog) while the backend starts on a worker,
    // then points this process at it (SUPABASE_URL, SUPABASE_KEY) and returns true. When
    // it cannot start, the dialog says why and how to go on, and this returns false once
    // the person has closed it. True at once without a setup.
    bool run();

    bool started() const { return m_started; }

    // The translated message for an outcome other than Started.
    static QString problem_text(const local_backend::StartResult &result);

private:
    std::optional<local_backend::Setup> m_setup;
    bool m_started = false;
};
