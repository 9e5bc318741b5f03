/*
 * Lists the supported languages by name in a combo box and emits locale_chosen with the code
 * behind the picked one; it does not switch the language itself.
 */
#include "dialogs/settings_language_page.h"

#include "dialogs/settings_registry.h"
#include "locale_service.h"
#include "string_keys.h"

#include <QCollator>
#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

SettingsLanguagePage::SettingsLanguagePage(SettingsRegistry &registry, QWidget *parent)
    : QWidget(parent), m_combo(new QComboBox(this))
{
    setObjectName(QStringLiteral("SettingsLanguagePage"));
    QVBoxLayout *layout = SettingsRegistry::page_layout(this, 8);
    layout->addWidget(registry.heading(strings::SETTINGS_SECTION_LANGUAGE, this));
    layout->addSpacing(8);

    m_combo->setObjectName(QStringLiteral("LanguageCombo"));
    m_combo->setFixedHeight(44);
    m_combo->setCursor(Qt::PointingHandCursor);
    m_combo->setMaxVisibleItems(12);

    // By the languages' own names, collated as the current language sorts text.
    auto locales = locale_service::SUPPORTED_LOCALES();
    QCollator collator(locale_service::current_qlocale());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(locales.begin(), locales.end(),
                     [&collator](const auto &a, const auto &b) { return collator.compare(a.second, b.second) < 0; });
    for (const auto &[code, name] : locales)
        m_combo->addItem(name, code);
    // findData gives -1 for a code not in the list, and the first entry is then shown.
    const int current = m_combo->findData(locale_service::current_locale());
    m_combo->setCurrentIndex(current >= 0 ? current : 0);
    layout->addWidget(m_combo);
    layout->addStretch(1);

    // Connected only after filling and selecting, as both can change the index and would otherwise
    // announce a choice the user never made.
    connect(m_combo, &QComboBox::currentIndexChanged, this, [this](int index) {
        const QString code = m_combo->itemData(index).toString();
        // An index of -1 has no data and yields an empty code, which is not passed on.
        if (!code.isEmpty())
            Q_EMIT locale_chosen(code);
    });
}

SettingsLanguagePage::~SettingsLanguagePage() = default;
