#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

// Receives what would otherwise go to the desktop's browser (install it as the
// QDesktopServices URL handler of a scheme with slot "open").
class UrlRecorder final : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl &url) { opened << url; }
};
