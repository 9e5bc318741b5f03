/*
 * Offers three theme modes as radio buttons and announces a new pick with theme_chosen. A button's
 * id in the group is its ThemeMode value as an int, which lets button_for() find a button by mode
 * and the toggle handler turn an id back into a mode. The page reads the stored preference but
 * leaves saving and applying a pick to the signal's receivers.
 */
#include "dialogs/settings_appearance_page.h"

#include "dialogs/settings_registry.h"
#include "string_keys.h"

#include <QButtonGroup>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

SettingsAppearancePage::SettingsAppearancePage(SettingsRegistry &registry, QWidget *parent)
    : QWidget(parent), m_group(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("SettingsAppearancePage"));
    QVBoxLayout *layout = SettingsRegistry::page_layout(this, 8);
    layout->addWidget(registry.heading(strings::SETTINGS_THEME_HEADING, this));

    m_group->setExclusive(true);
    const struct
    {
        theme::ThemeMode mode;
        const char *key;
        const char *name;
    } choices[] = {{theme::ThemeMode::LIGHT, strings::SETTINGS_THEME_LIGHT, "ThemeLightRadio"},
                   {theme::ThemeMode::DARK, strings::SETTINGS_THEME_DARK, "ThemeDarkRadio"},
                   {theme::ThemeMode::SYSTEM, strings::SETTINGS_THEME_SYSTEM, "ThemeSystemRadio"}};
    for (const auto &choice : choices) {
        auto *radio = new QRadioButton(this);
        radio->setObjectName(QLatin1String(choice.name));
        radio->setCursor(Qt::PointingHandCursor);
        registry.add_translator(radio, choice.key);
        // QButtonGroup takes -1 as a request to assign an id itself, so no mode may have that
        // value.
        m_group->addButton(radio, static_cast<int>(choice.mode));
        layout->addWidget(radio);
    }
    // Each mode the preference can hold needs an entry in `choices`, as the button is used without
    // a null check.
    button_for(theme::load_theme_preference())->setChecked(true);
    layout->addStretch(1);

    // Connected after the initial choice, so opening the page changes nothing.
    connect(m_group, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // One pick toggles two buttons, the old one off and the new one on; passing on only the
        // second gives one signal per change.
        if (checked)
            Q_EMIT theme_chosen(static_cast<theme::ThemeMode>(id));
    });
}

SettingsAppearancePage::~SettingsAppearancePage() = default;

// The cast holds because the group is filled with QRadioButtons only; a mode without a button
// gives null.
QRadioButton *SettingsAppearancePage::button_for(theme::ThemeMode mode) const
{
    return static_cast<QRadioButton *>(m_group->button(static_cast<int>(mode)));
}
