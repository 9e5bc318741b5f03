#pragma once

#include "topic.h"

#include <QDialog>

class DialogTitleBar;
class Md3FilledButton;
class Md3TextButton;
class TopicForm;

// Changes a topic's name, description, colour and category. The topic's own colour is
// kept unless a swatch is chosen, even when it is none of the six; a category slug we do
// not know shows as no category and is dropped on saving. On confirmation it emits
// topic_updated and closes; the caller writes.
class EditTopicDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EditTopicDialog)
public:
    static constexpr int WIDTH = 520;

    explicit EditTopicDialog(const Topic &topic, QWidget *parent = nullptr);
    ~EditTopicDialog() override;

    TopicForm *form() const { return m_form; }
    Md3FilledButton *save_button() const { return m_save; }
    Md3TextButton *cancel_button() const { return m_cancel; }

    void confirm();
    void retranslate();

Q_SIGNALS:
    void topic_updated(const QString &name, const QString &description, const QString &color, const QString &category);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    TopicForm *m_form;
    DialogTitleBar *m_title_bar;
    Md3TextButton *m_cancel;
    Md3FilledButton *m_save;
};
