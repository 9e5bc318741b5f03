#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// A number field with − and + buttons, used instead of a spin box. Looks come from the
// application style sheet (rules addressed to the class name AppleStepper); only user
// steps (buttons, wheel, arrow keys) emit valueChanged.
class AppleStepper final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppleStepper)
public:
    explicit AppleStepper(QWidget *parent = nullptr);
    ~AppleStepper() override;

    int value() const { return m_value; }
    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    QString suffix() const { return m_suffix; }

    // Clamps into [minimum, maximum] (the minimum wins for an inverted range); silent.
    void setValue(int value);
    // Stores both and clamps the current value into them; silent.
    void setRange(int minimum, int maximum);
    // What one step adds or takes away (1 by default); a step stops at the range's ends.
    void setSingleStep(int step) { m_step = qMax(1, step); }
    int singleStep() const { return m_step; }
    // Appended directly after the number (no blank is inserted).
    void setSuffix(const QString &suffix);

    void step_up();
    void step_down();

Q_SIGNALS:
    void valueChanged(int value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void refresh();
    void retranslate();
    void set_focused(bool focused);

    int m_value = 0;
    int m_minimum = 0;
    int m_maximum = 99;
    int m_step = 1;
    QString m_suffix;
    QPushButton *m_minus;
    QLabel *m_label;
    QPushButton *m_plus;
};
