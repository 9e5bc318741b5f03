#pragma once

#include "theme/theme.h"
#include "value_ranges.h"

#include <QDialog>
#include <QList>

class MarkdownView;
class MinutesField;
class DialogTitleBar;
class Md3FilledButton;
class Md3TextButton;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTimer;
class QVBoxLayout;

// The frameless card shared by the add and edit item dialogs: title, notes (plain text,
// with their Markdown rendered beside them as they are typed), minutes,
// a button row, the blank-title check and the live language switch. Subclasses add
// their own fields into the slot left for them and emit their own signal.
class ItemFormDialog : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ItemFormDialog)
public:
    static constexpr int DIALOG_WIDTH = 520;
    // The estimate's range, the one the import, the backup and the database keep.
    static constexpr int MINUTES_MIN = value_ranges::ESTIMATE_MIN;
    static constexpr int MINUTES_MAX = value_ranges::ESTIMATE_MAX;

    ~ItemFormDialog() override;

    QLineEdit *title_field() const { return m_title; }
    QPlainTextEdit *notes_field() const { return m_notes; }
    MarkdownView *notes_preview() const { return m_preview; }
    MinutesField *minutes_stepper() const { return m_minutes; }
    Md3FilledButton *confirm_button() const { return m_confirm; }
    Md3TextButton *cancel_button() const { return m_cancel; }
    DialogTitleBar *title_bar() const { return m_title_bar; }
    QLabel *error_label() const { return m_error; }

protected:
    // Name: the accessible name of a control whose label is a text beside it.
    enum class TextKind { Text, Placeholder, Suffix, Name };

    ItemFormDialog(const char *title_key, const char *card_name, const char *confirm_key, QWidget *parent);

    // Called from the subclass constructor: where the minutes (and more) go.
    QVBoxLayout *content_layout() const { return m_content; }
    // Adds the button row and sets the starting state; call after the fields are in.
    void finish_layout();
    void register_text(QWidget *widget, const char *key, TextKind kind);
    QLabel *make_label(const char *key);

    // The trimmed title and notes are valid here; emit the dialog's signal.
    virtual void emit_confirmed(const QString &title, const QString &body) = 0;

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct TextEntry
    {
        QWidget *widget;
        const char *key;
        TextKind kind;
    };

    void apply_text(QWidget *widget, const char *key, TextKind kind);
    void on_title_changed(const QString &text);
    void update_confirm_state();
    void on_confirm();
    void retranslate();
    void set_error_style(bool error);

    const char *m_title_key;
    QList<TextEntry> m_texts;
    DialogTitleBar *m_title_bar;
    QVBoxLayout *m_content;
    QLineEdit *m_title;
    QLabel *m_error;
    QPlainTextEdit *m_notes;
    MarkdownView *m_preview;
    QTimer *m_preview_timer;
    MinutesField *m_minutes;
    Md3TextButton *m_cancel = nullptr;
    Md3FilledButton *m_confirm = nullptr;
    const char *m_confirm_key;
};
