/*
 * Builds one scrolling list from the tip catalogue, with a heading for each category that has tips
 * and a card for each tip under it. While building, it files the card's widgets in hashes keyed by
 * tip id, and the later steps work through those: got_it hides a tip's badge and button, and
 * retranslate replaces titles and bodies in place. Fixed texts such as the badge and button are
 * redone through a list of setters instead. Widgets are hidden rather than deleted on dismissal,
 * so the pointers held in the hashes and setters stay valid while the dialog lives.
 */
#include "dialogs/tips_dialog.h"

#include "dialogs/card_dialog.h"
#include "locale_service.h"
#include "string_keys.h"
#include "tips_catalogue.h"
#include "widgets/buttons.h"
#include "widgets/dialog_title_bar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// QLabel otherwise guesses the format, and a text that looks like HTML would be rendered as
// markup.
QLabel *plain_label(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

TipsDialog::TipsDialog(const QSet<QString> &dismissed_ids, QWidget *parent)
    : QDialog(parent), m_dismissed(dismissed_ids), m_title_bar(nullptr)
{
    setObjectName(QStringLiteral("TipsDialog"));
    setWindowTitle(locale_service::tr(strings::TIPS_DIALOG_TITLE));
    QFrame *card = card_dialog::make_card(this, WIDTH, QStringLiteral("TipsCard"));

    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(0);

    m_title_bar = new DialogTitleBar(locale_service::tr(strings::TIPS_DIALOG_TITLE), card);
    connect(m_title_bar, &DialogTitleBar::close_clicked, this, &QDialog::reject);
    column->addWidget(m_title_bar);

    auto *rule = new QFrame(card);
    rule->setObjectName(QStringLiteral("TipsRule"));
    column->addWidget(rule);

    auto *scroll = new QScrollArea(card);
    scroll->setObjectName(QStringLiteral("TipsScroll"));
    // A Tab stop to scroll the list from the keyboard, read as the dialog's title.
    scroll->setAccessibleName(locale_service::tr(strings::TIPS_DIALOG_TITLE));
    // Lets the content follow the width of the scroll area, so long texts wrap; with the
    // horizontal bar off, anything wider would be out of reach.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMaximumHeight(MAX_LIST_HEIGHT);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("TipsContent"));
    content->setAttribute(Qt::WA_TranslucentBackground, true);
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(24, 16, 24, 0);
    list->setSpacing(12);
    list->setAlignment(Qt::AlignTop);
    // The scroll area takes ownership of the content here, which is why it was created without a
    // parent. Its layout is already in place, as setWidget needs.
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    const tips::TipGroups groups = tips::tips_by_category();
    // The category list sets the order on screen, whatever order the groups come in. A group whose
    // slug is not in that list gets no heading and no cards.
    for (const tips::TipCategory &category : tips::TIP_CATEGORIES()) {
        const auto group =
            std::find_if(groups.begin(), groups.end(), [&](const auto &entry) { return entry.first == category.slug; });
        if (group == groups.end() || group->second.isEmpty())
            continue;
        QLabel *heading = plain_label(category.heading, content);
        // The slug stays the same in every language, so retranslate can match a heading to its
        // category after the visible text has changed.
        heading->setProperty("tip_category", category.slug);
        heading->setObjectName(QStringLiteral("TipsHeading"));
        QFont font = heading->font();
        font.setPixelSize(theme::TS_TITLE_SMALL);
        font.setWeight(QFont::Medium);
        heading->setFont(font);
        m_headings.append(heading);
        list->addWidget(heading);
        for (const Tip &tip : group->second)
            list->addWidget(build_card(tip, content));
    }
    list->addStretch(1);

    // Tall enough for the whole list when it fits, never more than the scroll limit.
    content->adjustSize();
    // A list 300 pixels tall gives a minimum of 300. One of 900 gives 520, equal to the maximum
    // set above, so the area is fixed at 520 and the rest scrolls.
    scroll->setMinimumHeight(std::min(MAX_LIST_HEIGHT, content->sizeHint().height()));

    // Passing this as the context ends the connection with the dialog, so a later language change
    // does not call into a destroyed object.
    connect(locale_service::locale_changed(), &locale_service::LocaleChanged::changed, this, [this] { retranslate(); });
}

TipsDialog::~TipsDialog() = default;

// A dismissed tip gets a card with title and body but no badge or button, and so no entry in
// m_badges or m_got_it; looking it up there gives nullptr. Ids must be unique, since a second tip
// with the same id would replace the first one's entries and leave its card without updates.
QFrame *TipsDialog::build_card(const Tip &tip, QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("TipCard"));
    m_cards.insert(tip.id, card);

    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(6);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    QLabel *title = plain_label(tip.title, card);
    title->setObjectName(QStringLiteral("TipCardTitle"));
    m_titles.insert(tip.id, title);
    title->setWordWrap(true);
    QFont title_font = title->font();
    title_font.setPixelSize(theme::TS_TITLE_MEDIUM);
    title_font.setWeight(QFont::Medium);
    title->setFont(title_font);
    header->addWidget(title, 1);

    const bool is_new = !m_dismissed.contains(tip.id);
    if (is_new) {
        QLabel *badge = plain_label(QString(), card);
        badge->setObjectName(QStringLiteral("TipNewBadge"));
        QFont badge_font = badge->font();
        badge_font.setPixelSize(theme::TS_LABEL_SMALL);
        badge_font.setWeight(QFont::Medium);
        badge->setFont(badge_font);
        badge->setContentsMargins(8, 2, 8, 2);
        // Fills the empty badge at once and again on each language change. The setter holds a
        // plain pointer, which works because the badge is hidden, not deleted, when the tip is
        // dismissed.
        add_translator(badge, strings::TIPS_BADGE_NEW, [badge](const QString &text) { badge->setText(text); });
        header->addWidget(badge, 0, Qt::AlignTop);
        m_badges.insert(tip.id, badge);
    }
    layout->addLayout(header);

    QLabel *body = plain_label(tip.body, card);
    body->setObjectName(QStringLiteral("TipCardBody"));
    m_bodies.insert(tip.id, body);
    body->setWordWrap(true);
    QFont body_font = body->font();
    body_font.setPixelSize(theme::TS_BODY_MEDIUM);
    body->setFont(body_font);
    layout->addWidget(body);

    if (is_new) {
        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto *button = new Md3TextButton(QString(), card);
        button->setObjectName(QStringLiteral("TipGotItButton"));
        add_translator(button, strings::TIPS_BTN_GOT_IT, [button](const QString &text) { button->setText(text); });
        // Copied because tip refers into the constructor's local groups, which are gone by the
        // time the button is pressed.
        const QString id = tip.id;
        connect(button, &QPushButton::clicked, this, [this, id] { got_it(id); });
        buttons->addWidget(button);
        m_got_it.insert(tip.id, button);
        layout->addLayout(buttons);
    }
    return card;
}

// Hides what the card has, then records the id before emitting, so a listener that calls
// dismissed_ids() already finds this tip in it.
void TipsDialog::got_it(const QString &tip_id)
{
    // The card changes at once; storing the dismissal never holds it back.
    if (QLabel *badge = m_badges.value(tip_id))
        badge->hide();
    if (Md3TextButton *button = m_got_it.value(tip_id))
        button->hide();
    m_dismissed.insert(tip_id);
    Q_EMIT tip_dismissed(tip_id);
}

void TipsDialog::add_translator(QWidget *widget, const char *key, std::function<void(const QString &)> setter)
{
    // The setter runs before it is moved into the list; afterwards the local one could no longer
    // be called.
    setter(locale_service::tr(key));
    m_translators.append({widget, key, std::move(setter)});
}

void TipsDialog::retranslate()
{
    const QString title = locale_service::tr(strings::TIPS_DIALOG_TITLE);
    setWindowTitle(title);
    m_title_bar->_title_lbl->setText(title);
    for (const Translator &t : std::as_const(m_translators))
        t.setter(locale_service::tr(t.key));
    // The catalogue reads its texts in the new language.
    for (const tips::TipCategory &category : tips::TIP_CATEGORIES()) {
        for (QLabel *heading : std::as_const(m_headings)) {
            if (heading->property("tip_category").toString() == category.slug)
                heading->setText(category.heading);
        }
    }
    // Goes through the whole catalogue, including tips that may have no card; for those the
    // lookups give nullptr and are passed over.
    for (const Tip &tip : tips::TIPS()) {
        if (QLabel *title = m_titles.value(tip.id))
            title->setText(tip.title);
        if (QLabel *body = m_bodies.value(tip.id))
            body->setText(tip.body);
    }
}
