#pragma once

#include "theme/theme.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <initializer_list>
#include <optional>

class QAbstractButton;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QWidget;
class Md3FilledButton;
class Md3TextButton;

// The pieces the sign-in and account dialogs share: the centred brand mark, the tall
// rounded fields and the error label, which the application sheet styles alike, so the
// two dialogs look like one family.
namespace auth_form {

inline constexpr int DIALOG_WIDTH = 440;
inline constexpr int FIELD_HEIGHT = 44;
inline constexpr int LOGO_SIZE = 40;

// A dialog's own texts, as catalogue keys.
struct Texts
{
    const char *action;     // the window title and the primary button's label
    const char *busy;       // the primary button's progress text while the request runs
    const char *heading;    // the title
    const char *subheading; // the subtitle
    const char *link;       // the link to the other dialog
};

// A row holding the 40 px logo between two equal stretches.
QHBoxLayout *make_brand_row();

// A centred heading (24 px) or subheading (12 px) label; object names "AuthTitle" /
// "AuthSubtitle" so the shared sheet reaches them.
QLabel *make_title(QWidget *parent);
QLabel *make_subtitle(QWidget *parent);

// A one-line field of fixed height 44 px ("AuthField"); `masked` hides the password.
QLineEdit *make_field(const QString &object_name, bool masked, QWidget *parent);

// The word-wrapped plain-text label that shows refusals and validation messages
// ("AuthError"), hidden at first.
QLabel *make_error_label(QWidget *parent);

// A 1 px rule ("AuthDivider").
QFrame *make_divider(QWidget *parent);

} // namespace auth_form

// What the sign-in and account dialogs have in common besides their look: one column
// (brand mark, title, subtitle, the dialog's own fields, the error line, the primary
// button and the link to the other dialog) and the busy state while the request its
// primary button started runs. The request itself runs elsewhere: the dialog asks for
// it with a signal and is told the outcome; meanwhile it keeps painting and cannot be
// dismissed.
class AuthDialog : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthDialog)
public:
    ~AuthDialog() override;

    bool is_busy() const { return m_busy; }
    // The primary button and the link to the other dialog (built by build_column).
    QAbstractButton *primary_button() const;
    QAbstractButton *link_button() const;

    // Escape, the window's close button and the link do nothing while the request runs.
    void reject() override;

    // The request failed: the dialog is usable again and shows `message` as given.
    void show_failure(const QString &message);

protected:
    AuthDialog(const QString &object_name, const auth_form::Texts &texts, QWidget *parent);

    // Lays out the column around `fields` (widgets or layouts, 12 px apart, the first
    // one focused), with the buttons under the given object names; a divider above
    // them where asked. The title, subtitle and buttons exist from here on.
    void build_column(std::initializer_list<QObject *> fields, const QString &primary_name, const QString &link_name,
                      bool divider);
    // Calls both now, and again whenever the theme (restyle, told whether it is dark) or
    // the language changes; the shared texts are translated first, then `retranslate`
    // does the dialog's own. The look is the application sheet's: `restyle` is only for
    // what it cannot reach, and may be empty.
    void follow_theme_and_language(const std::function<void(std::optional<bool>)> &restyle,
                                   const std::function<void()> &retranslate);

    // What the primary button does (never while the request runs) and what the link does.
    virtual void submit() = 0;
    virtual void follow_link() = 0;

    // The request started (the link is disabled meanwhile) or ended.
    void set_busy(bool busy);
    void show_message(const QString &text);
    void hide_message();

private:
    void retranslate_shared();
    // The primary button's busy or idle face, in the current language.
    void show_busy_state();

    auth_form::Texts m_texts;
    bool m_busy = false;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QLabel *m_error = nullptr;
    Md3FilledButton *m_primary = nullptr;
    Md3TextButton *m_link = nullptr;
};
