/*
 * Builds the settings window: a title bar, a row of exclusive segment buttons and a stack of five
 * pages inside a card. One section number ties them together, being the button's id in m_segments,
 * the page's index in m_stack and the place of its key in SECTION_KEYS. A segment click goes
 * straight to the stack, whose index is the record of the section shown. The pages share one
 * SettingsRegistry owned here, and a language change runs retranslate over the window, the
 * registry and three of the pages.
 */
#include "dialogs/settings_dialog.h"

#include "dialogs/card_dialog.h"
#include "dialogs/settings_appearance_page.h"
#include "dialogs/settings_data_page.h"
#include "dialogs/settings_language_page.h"
#include "dialogs/settings_registry.h"
#include "dialogs/settings_reminders_page.h"
#include "dialogs/settings_updates_page.h"
#include "locale_service.h"
#include "string_keys.h"
#include "widgets/dialog_title_bar.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

namespace ls = locale_service;

// Must follow the order of the SECTION_ constants; an entry left out would leave a null key at the
// end of the array.
constexpr const char *SECTION_KEYS[SettingsDialog::SECTION_COUNT] = {
    strings::SETTINGS_SECTION_APPEARANCE, strings::SETTINGS_SECTION_DATA, strings::SETTINGS_SECTION_REMINDERS,
    strings::SETTINGS_SECTION_UPDATES, strings::SETTINGS_SECTION_LANGUAGE};

} // namespace

SettingsDialog::SettingsDialog(int initial_section, const std::optional<QString> &last_sync_at,
                               const std::optional<QString> &last_sync_device,
                               const std::optional<ReminderSettings> &reminder_settings, QWidget *parent)
    : QDialog(parent), m_registry(std::make_unique<SettingsRegistry>())
{
    // Corrected before anything is built, since both the checked segment and the open page are
    // taken from it: 7 or -1 opens section 0.
    if (initial_section < 0 || initial_section >= SECTION_COUNT)
        initial_section = SECTION_APPEARANCE;

    setObjectName(QStringLiteral("SettingsDialog"));
    setWindowTitle(ls::tr(strings::SETTINGS_DIALOG_TITLE));
    QFrame *card = card_dialog::make_card(this, WIDTH, QStringLiteral("SettingsCard"));

    auto *card_layout = new QVBoxLayout(card);
    card_layout->setContentsMargins(0, 0, 0, 24);
    card_layout->setSpacing(0);

    m_title_bar = new DialogTitleBar(ls::tr(strings::SETTINGS_DIALOG_TITLE), card);
    connect(m_title_bar, &DialogTitleBar::close_clicked, this, &QDialog::reject);
    card_layout->addWidget(m_title_bar);

    auto *rule = new QFrame(card);
    rule->setObjectName(QStringLiteral("SettingsRule"));
    rule->setFrameShape(QFrame::HLine);
    card_layout->addWidget(rule);

    auto *content = new QVBoxLayout;
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    content->addWidget(build_segments(initial_section));

    m_stack = new QStackedWidget;
    m_stack->setObjectName(QStringLiteral("SettingsPages"));
    m_stack->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    SettingsRegistry &registry = *m_registry;
    m_appearance = new SettingsAppearancePage(registry, m_stack);
    m_data = new SettingsDataPage(registry, last_sync_at, last_sync_device, m_stack);
    m_reminders = new SettingsRemindersPage(registry, reminder_settings, m_stack);
    m_updates = new SettingsUpdatesPage(registry, m_stack);
    m_language = new SettingsLanguagePage(registry, m_stack);
    // The order of adding gives the stack indices, so it has to match the SECTION_ constants:
    // m_reminders comes third and gets index 2.
    for (QWidget *page :
         {static_cast<QWidget *>(m_appearance), static_cast<QWidget *>(m_data), static_cast<QWidget *>(m_reminders),
          static_cast<QWidget *>(m_updates), static_cast<QWidget *>(m_language)})
        m_stack->addWidget(page);
    m_stack->setCurrentIndex(initial_section);
    // A page taller than the screen leaves (Tibetan text, a 600 px screen) scrolls.
    content->addWidget(card_dialog::scroll_within_screen(this, m_stack), 1);
    card_layout->addLayout(content, 1);

    // idClicked reports clicks only, and the id is the page index. Checking a button from code
    // would light the segment without turning the page.
    connect(m_segments, &QButtonGroup::idClicked, m_stack, &QStackedWidget::setCurrentIndex);
    connect(m_reminders, &SettingsRemindersPage::save_requested, this, &SettingsDialog::reminder_settings_saved);
    // Connected once the pages exist, because retranslate calls into them; with `this` as context
    // the connection ends with the dialog.
    connect(ls::locale_changed(), &ls::LocaleChanged::changed, this, [this] { retranslate(); });
}

// Defined here because the header only declares SettingsRegistry, and unique_ptr needs the full
// type to delete it. The registry goes before the child pages, which the base class deletes later,
// so page destructors must not use it.
SettingsDialog::~SettingsDialog() = default;

QWidget *SettingsDialog::build_segments(int initial_section)
{
    auto *wrapper = new QWidget(this);
    wrapper->setObjectName(QStringLiteral("SegmentedWrapper"));
    auto *wrapper_layout = new QVBoxLayout(wrapper);
    wrapper_layout->setContentsMargins(24, 16, 24, 16);
    wrapper_layout->setSpacing(0);

    auto *frame = new QFrame(wrapper);
    frame->setObjectName(QStringLiteral("segmentedControl"));
    auto *layout = new QHBoxLayout(frame);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(2);
    m_segments = new QButtonGroup(this);
    m_segments->setExclusive(true);
    for (int section = 0; section < SECTION_COUNT; ++section) {
        auto *button = new QPushButton(settings_kit::button_text(ls::tr(SECTION_KEYS[section])), frame);
        button->setObjectName(QStringLiteral("SegmentButton%1").arg(section));
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setChecked(section == initial_section);
        m_segments->addButton(button, section);
        layout->addWidget(button, 1);
    }
    wrapper_layout->addWidget(frame);
    return wrapper;
}

void SettingsDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Focus already placed inside the dialog is kept; the segment takes it only when there is
    // none.
    if (QPushButton *shown = segment_button(current_section()); shown && !focusWidget())
        shown->setFocus();
}

void SettingsDialog::retranslate()
{
    const QString title = ls::tr(strings::SETTINGS_DIALOG_TITLE);
    setWindowTitle(title);
    m_title_bar->_title_lbl->setText(title);
    m_registry->retranslate();
    for (int section = 0; section < SECTION_COUNT; ++section)
        m_segments->button(section)->setText(settings_kit::button_text(ls::tr(SECTION_KEYS[section])));
    m_data->retranslate();
    m_reminders->retranslate();
    m_updates->retranslate();
}

void SettingsDialog::set_reminders_save_result(bool ok)
{
    m_reminders->set_save_result(ok);
}

int SettingsDialog::current_section() const
{
    return m_stack->currentIndex();
}

QPushButton *SettingsDialog::segment_button(int section) const
{
    // An id outside 0 to 4 has no button, and the cast passes the null on.
    return qobject_cast<QPushButton *>(m_segments->button(section));
}
