#pragma once

#include <QObject>
#include <QThread>

// A stand-in for the desktop portal's Settings interface on the session bus, answering
// org.freedesktop.appearance / color-scheme with a chosen value. It serves from its own
// thread and bus connection, so a blocking call from the UI thread gets its answer.
class FakePortal final : public QObject
{
    Q_OBJECT
public:
    explicit FakePortal(uint color_scheme, QObject *parent = nullptr);
    ~FakePortal() override;

    // Claims org.freedesktop.portal.Desktop on the session bus; false when it can't.
    bool start();

private:
    QThread m_thread;
    QObject *m_service = nullptr;
    uint m_color_scheme;
    bool m_started = false;
};
