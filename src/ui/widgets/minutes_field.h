#pragma once

#include <QWidget>

class QLineEdit;
class QPushButton;

// The estimate field: a number of minutes between − and + buttons that is also typed
// into ("45", "1h 30m", "1:30"; minutes_input). The buttons step by five and repeat
// while held; in the field Up and Down step, Page Up and Page Down move half an hour.
// A typed value is taken on Return or when the field loses the focus; one that is not
// a length of time puts the last value back. Looks come from the application style
// sheet (rules addressed to the class name MinutesField, as the stepper's are).
class MinutesField final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MinutesField)
public:
    static constexpr int STEP = 5;
    static constexpr int PAGE_STEP = 30;
    // How long a held button waits before it repeats, and how often it then steps.
    static constexpr int REPEAT_DELAY_MS = 400;
    static constexpr int REPEAT_INTERVAL_MS = 75;

    // `name_key`: the catalogue key of the field's name, read by screen readers.
    explicit MinutesField(const char *name_key, QWidget *parent = nullptr);
    ~MinutesField() override;

    int value() const { return m_value; }
    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    int singleStep() const { return STEP; }
    QString suffix() const { return m_suffix; }

    // Clamps into [minimum, maximum]; silent.
    void setValue(int value);
    void setRange(int minimum, int maximum);
    // Shown directly after the number (" min").
    void setSuffix(const QString &suffix);

    // One step of five up or down (onto the next multiple of five from a typed 42),
    // stopping at the range's ends; emits valueChanged when the value moved.
    void step_up();
    void step_down();

    QLineEdit *line_edit() const { return m_edit; }
    QPushButton *minus_button() const { return m_minus; }
    QPushButton *plus_button() const { return m_plus; }

Q_SIGNALS:
    void valueChanged(int value);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void step_by(int steps, int size);
    void set_user_value(int value);
    void commit_typed();
    void refresh();
    void retranslate();
    void set_focused(bool focused);

    const char *m_name_key;
    int m_value = 0;
    int m_minimum = 0;
    int m_maximum = 99;
    QString m_suffix;
    QPushButton *m_minus;
    QLineEdit *m_edit;
    QPushButton *m_plus;
};
