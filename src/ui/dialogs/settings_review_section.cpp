#include "dialogs/settings_review_section.h"

#include "dialogs/settings_registry.h"
#include "fsrs.h"
#include "review_queue.h"
#include "string_keys.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

SettingsReviewSection::SettingsReviewSection(SettingsRegistry &registry, QWidget *parent)
    : QWidget(parent), m_retention(new QDoubleSpinBox(this)), m_cap(new QSpinBox(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(registry.heading(strings::REVIEW_TITLE, this));

    m_retention->setObjectName(QStringLiteral("ReviewRetentionBox"));
    m_retention->setRange(fsrs::RETENTION_MIN, fsrs::RETENTION_MAX);
    m_retention->setDecimals(2);
    m_retention->setSingleStep(0.01);
    m_retention->setValue(fsrs::DEFAULT_RETENTION);
    QLabel *retention_label = registry.field_label(strings::SETTINGS_REVIEW_RETENTION, this);
    retention_label->setBuddy(m_retention);
    layout->addWidget(retention_label);
    layout->addWidget(m_retention, 0, Qt::AlignLeading);

    m_cap->setObjectName(QStringLiteral("ReviewDailyCapBox"));
    m_cap->setRange(review_queue::DAILY_CAP_MIN, review_queue::DAILY_CAP_MAX);
    m_cap->setValue(review_queue::DEFAULT_DAILY_CAP);
    QLabel *cap_label = registry.field_label(strings::SETTINGS_REVIEW_DAILY_CAP, this);
    cap_label->setBuddy(m_cap);
    layout->addWidget(cap_label);
    layout->addWidget(m_cap, 0, Qt::AlignLeading);

    const auto report = [this] {
        if (!m_showing)
            Q_EMIT changed(m_retention->value(), m_cap->value());
    };
    connect(m_retention, &QDoubleSpinBox::valueChanged, this, report);
    connect(m_cap, &QSpinBox::valueChanged, this, report);
}

SettingsReviewSection::~SettingsReviewSection() = default;

void SettingsReviewSection::set_values(double retention, int daily_cap)
{
    m_showing = true;
    m_retention->setValue(retention);
    m_cap->setValue(daily_cap);
    m_showing = false;
}
