#pragma once

#include "widgets/dialog_buttons.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class AppleStepper;
class AppleToggle;
class QBoxLayout;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QDialog;
class QPushButton;
class QScrollArea;
class QWidget;

// The fields the add and edit topic dialogs share: name (with its error), description,
// colour swatches, category and the suggested names of the chosen category. The dialog
// creates one, places the widgets in its own layout and asks it for the values.
namespace topic_form {

struct ColorPreset
{
    const char *name_key; // translation key of the swatch's tooltip
    const char *color;
};

// The six swatches, in the order shown.
const QList<ColorPreset> &COLOR_PRESETS();

// A swatch's own style sheet (addressed to its object name): its fixed colour, and the
// ring it shows while its "selected" property is true.
QString swatch_qss(const QString &object_name, const QString &color);

} // namespace topic_form

class TopicForm final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TopicForm)
public:
    // Widgets are created as children of `owner`. `swatch_hand_cursor`: whether the
    // swatches show a pointing hand.
    TopicForm(QWidget *owner, const QString &initial_color, const std::optional<QString> &category,
              bool swatch_hand_cursor);
    ~TopicForm() override;

    QLineEdit *name_edit() const { return m_name; }
    QLabel *name_error() const { return m_error; }
    QPlainTextEdit *description_edit() const { return m_description; }
    QWidget *color_row() const { return m_color_row; }
    QList<QPushButton *> swatches() const { return m_swatches; }
    QComboBox *category_combo() const { return m_combo; }
    QScrollArea *suggestion_strip() const { return m_strip; }
    QList<QPushButton *> suggestion_chips() const { return m_chips; }
    AppleToggle *budget_toggle() const { return m_budget_toggle; }
    AppleStepper *budget_minutes() const { return m_budget_minutes; }

    // The daily time budget: nothing while its switch is off (the default).
    static constexpr int BUDGET_MIN = 5;
    static constexpr int BUDGET_MAX = 600;
    static constexpr int BUDGET_STEP = 5;
    static constexpr int BUDGET_DEFAULT = 30;
    std::optional<int> budget() const;
    void set_budget(const std::optional<int> &minutes);

    // Places the labelled fields, name to suggestions, in `content` (spacing 8) the way
    // both topic dialogs show them.
    void add_fields(QBoxLayout *content);
    // A field label (TS_LABEL_MEDIUM, medium, on_surface_variant) re-translated with the form.
    // `field`, when given, is the control the label names for a screen reader.
    QLabel *field_label(const char *key, QWidget *field = nullptr);
    // A 1 px divider in outline_variant.
    QWidget *divider();
    // Sets a text now and again on every language change.
    void register_text(const char *key, std::function<void(const QString &)> setter);
    // The button enabled exactly while the trimmed name is not blank.
    void set_confirm_button(QPushButton *button);
    // The dialog's Cancel/confirm row (dialog_buttons::make_row) with its texts kept
    // translated by this form: Cancel rejects `dialog`, and the confirm button, labelled by
    // `confirm_key`, is the one enabled exactly while the name is not blank. The dialog
    // connects the confirm button's click and places the row.
    dialog_buttons::Row make_button_row(QDialog *dialog, const QString &confirm_name, const char *confirm_key,
                                        QWidget *parent);

    QString selected_color() const { return m_selected_color; }
    void select_color(const QString &color);
    QString trimmed_name() const;
    QString trimmed_description() const;
    // The chosen slug; empty text for the no-category entry.
    QString category_slug() const;

    // True when the name is not blank; otherwise shows the error style and message and
    // focuses the name field.
    bool validate();

    void retranslate();

protected:
    // The swatches are one Tab stop: the arrow keys move the choice along the row.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void on_name_changed(const QString &text);
    void rebuild_suggestions();
    void set_name_error(bool error);
    void restyle_swatches();
    // The chosen swatch's index; -1 when the colour is none of them.
    qsizetype selected_swatch() const;
    void update_confirm_state();

    QWidget *m_owner;
    QString m_selected_color;
    QList<QPair<const char *, std::function<void(const QString &)>>> m_texts;
    QPointer<QPushButton> m_confirm;

    QLineEdit *m_name;
    QLabel *m_error;
    QPlainTextEdit *m_description;
    QWidget *m_color_row;
    QList<QPushButton *> m_swatches;
    QComboBox *m_combo;
    QScrollArea *m_strip;
    QWidget *m_strip_content;
    QHBoxLayout *m_strip_layout;
    QList<QPushButton *> m_chips;
    QWidget *m_budget_row;
    AppleToggle *m_budget_toggle;
    AppleStepper *m_budget_minutes;
    // The name a suggestion chip last filled in; a name the user typed is never replaced.
    QString m_suggested_name;
};
