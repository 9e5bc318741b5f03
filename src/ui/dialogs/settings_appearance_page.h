#pragma once

#include "theme/theme.h"

#include <QWidget>

class QButtonGroup;
class QRadioButton;
class SettingsRegistry;

// The settings page that switches between the light, dark and system theme. It shows the
// stored choice and tells a new one through theme_chosen; the settings controller stores it
// and applies it to the whole application at once, the open settings dialog included (its
// look comes from the application style sheet).
class SettingsAppearancePage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsAppearancePage)
public:
    SettingsAppearancePage(SettingsRegistry &registry, QWidget *parent = nullptr);
    ~SettingsAppearancePage() override;

    QRadioButton *button_for(theme::ThemeMode mode) const;

Q_SIGNALS:
    // The user picked another theme.
    void theme_chosen(theme::ThemeMode mode);

private:
    QButtonGroup *m_group;
};
