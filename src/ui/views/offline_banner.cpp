/*
 * Builds the offline bar, a message and a retry button whose click is passed straight on as
 * retry_requested; the bar neither hides itself nor tracks the connection.
 */
#include "views/offline_banner.h"

#include "locale_service.h"
#include "string_keys.h"
#include "widgets/buttons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

namespace ls = locale_service;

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

    // Sets both texts, so the label and the button must already exist.
    retranslate();
    // With the bar as context object, Qt drops this connection when the bar is destroyed, and no
    // later locale change calls into it.
    connect(ls::locale_changed(), &ls::LocaleChanged::changed, this, [this] { retranslate(); });
}

OfflineBanner::~OfflineBanner() = default;

void OfflineBanner::retranslate()
{
    m_message->setText(ls::tr(strings::OFFLINE_BANNER_TEXT));
    m_retry->setText(ls::tr(strings::OFFLINE_BANNER_RETRY));
}
