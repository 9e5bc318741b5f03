#pragma once

#include <QDialog>

#include <functional>

class Md3FilledButton;
class Md3TextButton;
class QLabel;

// Asks before signing out while changes still wait for the server: keep them on this
// machine for the account's next sign-in, sign out anyway and discard them, or stay
// signed in. Cancel is the default, so Return and Escape never lose a change.
class PendingSignOutDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PendingSignOutDialog)
public:
    static constexpr int WIDTH = 440;

    enum class Choice {
        Cancel,            // stay signed in
        KeepForNextSignIn, // sign out; the changes go out at this account's next sign-in
        DiscardAndSignOut  // sign out; the changes are dropped
    };

    // Runs the dialog modally (QDialog::exec by default); tests answer it through this.
    using DialogRunner = std::function<int(QDialog &dialog)>;

    explicit PendingSignOutDialog(int waiting, QWidget *parent = nullptr);
    ~PendingSignOutDialog() override;

    // What the user chose; Cancel until a choice was made (and when the dialog was closed).
    Choice choice() const { return m_choice; }

    QLabel *message_label() const { return m_message; }
    Md3FilledButton *keep_button() const { return m_keep; }
    Md3TextButton *discard_button() const { return m_discard; }
    Md3TextButton *cancel_button() const { return m_cancel; }

    // Asks about `waiting` changes over `parent`: what the user chose.
    static Choice ask(QWidget *parent, int waiting, const DialogRunner &run = {});

private:
    void choose(Choice choice);

    Choice m_choice = Choice::Cancel;
    QLabel *m_message;
    QLabel *m_detail;
    Md3FilledButton *m_keep;
    Md3TextButton *m_discard;
    Md3TextButton *m_cancel;
};
