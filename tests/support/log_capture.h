#pragma once

#include <QStringList>
#include <QtGlobal>

// Collects the log lines written while it lives, from any thread, as
// "<category>: <text>" instead of printing them. One capture at a time.
class LogCapture final
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const;
    // The lines of one category, without the category.
    QStringList lines_of(const char *category) const;
};
