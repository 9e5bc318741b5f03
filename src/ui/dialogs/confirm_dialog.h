#pragma once

#include <QDialog>

class DialogTitleBar;
class Md3FilledButton;
class Md3TextButton;
class QLabel;

// Asks before something is destroyed, drawn like the application's other dialogs: a
// title bar, the question, then Cancel and the button that goes ahead, named by a verb
// ("Delete"). Cancel is the default, so Return never destroys by accident. The texts come
// translated from the caller; the question may carry user text and shows as plain text.
class ConfirmDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConfirmDialog)
public:
    static constexpr int WIDTH = 420;

    ConfirmDialog(const QString &title, const QString &text, const QString &confirm_label, QWidget *parent = nullptr);
    ~ConfirmDialog() override;

    QLabel *text_label() const { return m_text; }
    Md3FilledButton *confirm_button() const { return m_confirm; }
    Md3TextButton *cancel_button() const { return m_cancel; }

    // Runs the dialog; true only when the confirm button was chosen.
    static bool ask(QWidget *parent, const QString &title, const QString &text, const QString &confirm_label);

private:
    QLabel *m_text;
    Md3TextButton *m_cancel;
    Md3FilledButton *m_confirm;
};
