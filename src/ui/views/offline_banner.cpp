#include "views/offline_banner.h"

#include "locale_service.h"
#include "string_keys.h"
#include "theme/theme.h"
#include "widgets/buttons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

namespace ls = locale_service;

QString banner_qss()
{
    // The same quiet colours in both themes: a state to know of, not an error.
    const QString fg = QLatin1String(theme::ON_SECONDARY_CONTAINER);
    QString s;
    s += QStringLiteral("OfflineBanner { background-color: %1; }\n").arg(QLatin1String(theme::SECONDARY_CONTAINER));
    s += QStringLiteral("QLabel#OfflineBannerMessage { color: %1; background: transparent; font-size: 13px; "
                        "font-weight: 600; }\n")
             .arg(fg);
    s += QStringLiteral("QPushButton#OfflineBannerRetry { color: %1; background: transparent; border: none; "
                        "padding: 4px 10px; border-radius: 6px; font-size: 13px; font-weight: 700; }\n")
             .arg(fg);
    s += QStringLiteral("QPushButton#OfflineBannerRetry:hover { background-color: rgba(43, 47, 82, 30); }\n");
    return s;
}

} // namespace

OfflineBanner::OfflineBanner(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("OfflineBanner"));
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(HEIGHT);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 8, 0);
    layout->setSpacing(10);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("OfflineBannerMessage"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    layout->addWidget(m_message, 1);
    m_retry = make_flat_button("OfflineBannerRetry", this);
    layout->addWidget(m_retry);
    connect(m_retry, &QPushButton::clicked, this, &OfflineBanner::retry_requested);

    setStyleSheet(banner_qss());
    retranslate();
    connect(ls::locale_changed(), &ls::LocaleChanged::changed, this, [this] { retranslate(); });
}

OfflineBanner::~OfflineBanner() = default;

void OfflineBanner::retranslate()
{
    m_message->setText(ls::tr(strings::OFFLINE_BANNER_TEXT));
    m_retry->setText(ls::tr(strings::OFFLINE_BANNER_RETRY));
}
