#pragma once

#include <QObject>
#include <QThread>
#include <QVariantList>

#include <atomic>

// A stand-in for the desktop portal's Settings interface on the session bus, answering
// org.freedesktop.appearance / color-scheme with a chosen value and announcing changes of
// it with SettingChanged, as the portal does when the desktop switches between light and
// dark. It serves from its own thread and bus connection, so a blocking call from the UI
// thread gets its answer.
class FakePortal final : public QObject
{
    Q_OBJECT
public:
    explicit FakePortal(uint color_scheme, QObject *parent = nullptr);
    ~FakePortal() override;

    // Claims org.freedesktop.portal.Desktop on the session bus; false when it can't.
    bool start();

    // The desktop switched: Read answers the new value from now on, and SettingChanged
    // (org.freedesktop.appearance, color-scheme, the value as a uint32 in a variant) goes out.
    void set_color_scheme(uint color_scheme);
    // Sends SettingChanged with these arguments as they are, for what a portal should
    // never send (a value of another type, a missing value) and for other settings.
    void send_setting_changed(const QVariantList &arguments);

    // How many times Read was asked for the colour scheme.
    int color_scheme_reads() const { return m_reads.load(); }

private:
    QThread m_thread;
    QObject *m_service = nullptr;
    std::atomic<uint> m_color_scheme;
    std::atomic<int> m_reads{0};
    bool m_started = false;
};
