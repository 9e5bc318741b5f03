/*
 * Lays out two number boxes side by side, one for retention and one for the daily cap, and sends
 * both values out together when the user changes either. Values coming in through set_values take
 * the same valueChanged path, so a flag shared with the reporting lambda keeps them from being
 * sent back as edits. The boxes start on the defaults until set_values is called.
 */
#include "dialogs/settings_review_section.h"

#include "dialogs/settings_registry.h"
#include "fsrs.h"
#include "review_queue.h"
#include "string_keys.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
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
    m_cap->setObjectName(QStringLiteral("ReviewDailyCapBox"));
    m_cap->setRange(review_queue::DAILY_CAP_MIN, review_queue::DAILY_CAP_MAX);
    m_cap->setValue(review_queue::DEFAULT_DAILY_CAP);

    // As tall as the reminder times above them.
    static constexpr int FIELD_HEIGHT = 44;
    m_retention->setFixedHeight(FIELD_HEIGHT);
    m_cap->setFixedHeight(FIELD_HEIGHT);

    // Side by side, each under its label, so the page stays short enough for small screens.
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    const auto column = [&](const char *key, QWidget *box) {
        auto *fields = new QVBoxLayout;
        fields->setContentsMargins(0, 0, 0, 0);
        fields->setSpacing(8);
        QLabel *label = registry.field_label(key, this);
        label->setWordWrap(true);
        label->setBuddy(box);
        fields->addWidget(label);
        fields->addWidget(box);
        // Takes up spare height below the box, so when one label wraps to more lines the shorter
        // column stays packed at the top.
        fields->addStretch(1);
        row->addLayout(fields, 1);
    };
    column(strings::SETTINGS_REVIEW_RETENTION, m_retention);
    column(strings::SETTINGS_REVIEW_DAILY_CAP, m_cap);
    layout->addLayout(row);

    // Connected after the defaults are set above, so filling the boxes at construction reports
    // nothing.
    const auto report = [this] {
        if (!m_showing)
            Q_EMIT changed(m_retention->value(), m_cap->value());
    };
    connect(m_retention, &QDoubleSpinBox::valueChanged, this, report);
    connect(m_cap, &QSpinBox::valueChanged, this, report);
}

SettingsReviewSection::~SettingsReviewSection() = default;

// Each setValue may fire valueChanged. Without the flag, the first call would report the new
// retention paired with the old cap. Values outside a box's range are clamped to it.
void SettingsReviewSection::set_values(double retention, int daily_cap)
{
    m_showing = true;
    m_retention->setValue(retention);
    m_cap->setValue(daily_cap);
    m_showing = false;
}
