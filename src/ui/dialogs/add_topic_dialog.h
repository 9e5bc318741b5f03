#pragma once

#include "theme/theme.h"

#include <QDialog>

class AppleToggle;
class DialogTitleBar;
class Md3FilledButton;
class Md3TextButton;
class QLabel;
class TopicForm;

// Collects a new topic: name (with suggested names for the chosen category), description,
// one of six colours, an optional category and whether the AI should draft its first steps.
// It never writes anything: on confirmation it emits topic_created and closes.
class AddTopicDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AddTopicDialog)
public:
    static constexpr int WIDTH = 520;

    explicit AddTopicDialog(QWidget *parent = nullptr);
    ~AddTopicDialog() override;

    TopicForm *form() const { return m_form; }
    AppleToggle *ai_toggle() const { return m_ai_toggle; }
    Md3FilledButton *create_button() const { return m_create; }
    Md3TextButton *cancel_button() const { return m_cancel; }

    // Validates and, with a name, emits topic_created and accepts.
    void confirm();
    void retranslate();

Q_SIGNALS:
    void topic_created(const QString &name, const QString &description, const QString &color, const QString &category,
                       bool ai);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    TopicForm *m_form;
    DialogTitleBar *m_title_bar;
    QLabel *m_ai_label;
    QLabel *m_ai_desc;
    AppleToggle *m_ai_toggle;
    Md3TextButton *m_cancel;
    Md3FilledButton *m_create;
};
