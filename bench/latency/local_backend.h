#pragma once

#include <QString>

// The benchmark's own local backend: a throwaway PostgreSQL cluster and localbase server
// in test mode (request counters, fault injection), started and stopped with
// scripts/localbase.sh in a folder of the caller's.
class LocalBackend final
{
public:
    // Starts it; throws std::runtime_error with the script's output when it can't.
    LocalBackend(const QString &script, const QString &server, const QString &folder);
    // Stops server and cluster and removes the cluster.
    ~LocalBackend();
    LocalBackend(const LocalBackend &) = delete;
    LocalBackend &operator=(const LocalBackend &) = delete;

    QString url() const { return m_url; } // http://127.0.0.1:<port>
    QString key() const { return m_key; }
    quint16 port() const { return m_port; }
    // The server's complaints (its log's "localbase:" lines), the last few.
    QString complaints() const;

private:
    QString m_script;
    QString m_folder;
    QString m_url;
    QString m_key;
    quint16 m_port = 0;
};
