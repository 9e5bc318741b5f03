#pragma once

#include <QObject>
#include <QString>

// The one way a refused action reaches the user: a translated message, once per failed
// action, which the window shows as its error toast.
class ActionErrors final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ActionErrors)
public:
    explicit ActionErrors(QObject *parent = nullptr);
    ~ActionErrors() override;

    // Tells `failed` the translation of the key.
    void report(const char *error_key);

Q_SIGNALS:
    void failed(const QString &message);
};
