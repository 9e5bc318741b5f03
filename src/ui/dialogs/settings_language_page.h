#pragma once

#include <QString>
#include <QWidget>

class QComboBox;
class SettingsRegistry;

// The settings page listing every interface language by its own name, sorted as the
// current language sorts text, the current one chosen. A new choice is told through
// locale_chosen; the settings controller stores it and switches the whole application,
// this dialog included, at once.
class SettingsLanguagePage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsLanguagePage)
public:
    SettingsLanguagePage(SettingsRegistry &registry, QWidget *parent = nullptr);
    ~SettingsLanguagePage() override;

    QComboBox *combo() const { return m_combo; }

Q_SIGNALS:
    // The user picked the language with this code.
    void locale_chosen(const QString &code);

private:
    QComboBox *m_combo;
};
