#pragma once

#include <QDialog>

class Md3FilledButton;
class QCloseEvent;
class QLabel;
class QProgressBar;

// Shown while the installed program starts its local backend, before the sign-in: a
// busy bar under a line saying so. The window stays live meanwhile and Escape does
// nothing; the controller accepts it once the backend answers. Closing the window while
// starting rejects it, which the controller takes as quitting. When the backend cannot
// start, show_problem() turns it into a message with a Close button (closing rejects it).
class LocalBackendDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LocalBackendDialog)
public:
    static constexpr int WIDTH = 460;

    explicit LocalBackendDialog(QWidget *parent = nullptr);
    ~LocalBackendDialog() override;

    // Replaces the busy state by `text` (translated by the caller) and a Close button.
    void show_problem(const QString &text);
    bool starting() const { return m_starting; }

    QLabel *text_label() const { return m_text; }
    QProgressBar *busy_bar() const { return m_busy; }
    Md3FilledButton *close_button() const { return m_close; }

public Q_SLOTS:
    // Ignored while starting: the backend is on its way either way.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QLabel *m_text;
    QProgressBar *m_busy;
    Md3FilledButton *m_close;
    bool m_starting = true;
};
