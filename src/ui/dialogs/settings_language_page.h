#pragma once

#include <QWidget>

class QComboBox;
class SettingsRegistry;

// The settings page listing every interface language by its own name, in code order.
// Choosing one switches the whole application, this dialog included, at once.
class SettingsLanguagePage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsLanguagePage)
public:
    SettingsLanguagePage(SettingsRegistry &registry, QWidget *parent = nullptr);
    ~SettingsLanguagePage() override;

    QComboBox *combo() const { return m_combo; }

private:
    QComboBox *m_combo;
};
