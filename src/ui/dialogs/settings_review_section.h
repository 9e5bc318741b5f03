#pragma once

#include <QWidget>

class QDoubleSpinBox;
class QSpinBox;
class SettingsRegistry;

// The part of the reminders page about spaced review: how sure the user wants to be of
// remembering a step when it comes back (desired retention, 70–97 %) and how many steps
// come back in a day at most. Every change is reported at once through changed().
class SettingsReviewSection final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsReviewSection)
public:
    explicit SettingsReviewSection(SettingsRegistry &registry, QWidget *parent = nullptr);
    ~SettingsReviewSection() override;

    // Shows the stored values without reporting them back.
    void set_values(double retention, int daily_cap);

    QDoubleSpinBox *retention_box() const { return m_retention; }
    QSpinBox *daily_cap_box() const { return m_cap; }

Q_SIGNALS:
    void changed(double retention, int daily_cap);

private:
    QDoubleSpinBox *m_retention;
    QSpinBox *m_cap;
    bool m_showing = false;
};
