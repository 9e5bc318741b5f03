#pragma once

#include "theme/theme.h"

#include <QWidget>

class QButtonGroup;
class QRadioButton;
class SettingsRegistry;

// The settings page that switches between the light, dark and system theme. A choice
// takes effect at once: it is stored and applied to the whole application, the open
// settings dialog included (its look comes from the application style sheet).
class SettingsAppearancePage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsAppearancePage)
public:
    SettingsAppearancePage(SettingsRegistry &registry, QWidget *parent = nullptr);
    ~SettingsAppearancePage() override;

    QRadioButton *button_for(theme::ThemeMode mode) const;

private:
    void on_mode_chosen(theme::ThemeMode mode);

    QButtonGroup *m_group;
};
