#pragma once

#include <QProcess>
#include <QString>

// The TLS front a hosted backend has, for a local plain-HTTP server: stunnel (Debian's
// stunnel4) listening on 127.0.0.1 with a fresh self-signed certificate for 127.0.0.1
// and localhost, passing the decrypted stream on to a port on 127.0.0.1. The
// certificate, key, configuration and log are written into a folder of the caller's.
class TlsTerminator final
{
public:
    // Makes the certificate (openssl) and starts stunnel in front of target_port; throws
    // std::runtime_error with a readable reason (stunnel missing: how to install it).
    TlsTerminator(const QString &folder, quint16 target_port);
    // Stops the stunnel process it started.
    ~TlsTerminator();
    TlsTerminator(const TlsTerminator &) = delete;
    TlsTerminator &operator=(const TlsTerminator &) = delete;

    quint16 port() const { return m_port; }
    // The certificate clients must trust (it is its own issuer).
    QString certificate_path() const { return m_certificate; }

    // stunnel's path, or empty when it is not installed.
    static QString find_stunnel();

private:
    void make_certificate(const QString &folder);

    QString m_certificate;
    QString m_key;
    quint16 m_port = 0;
    QProcess m_process;
};
