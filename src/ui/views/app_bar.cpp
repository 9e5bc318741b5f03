/*
 * Draws the strip that doubles as the frameless window's title bar and turns input on it into
 * signals. AppBar's constructor makes the children and wires their clicks either to window actions
 * (close, minimize, zoom) or to signals for others to act on. A left press that no child keeps
 * reaches AppBar, where two fields tell a first press, which starts a window move, from the second
 * press of a double-click, which must leave the pointer alone for the zoom. Translated texts are
 * set by retranslate, at construction and after a locale change; the account menu is built anew
 * for each opening.
 */
#include "views/app_bar.h"

#include "locale_service.h"
#include "string_keys.h"
#include "theme/theme.h"
#include "views/focus_timer_indicator.h"
#include "views/sync_indicator.h"
#include "widgets/logo_widget.h"
#include "widgets/window_controls.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTextBoundaryFinder>
#include <QToolButton>
#include <QWindow>

#include <memory>

namespace lc = locale_service;

// ---- BrandButton ----

BrandButton::BrandButton(QWidget *parent) : QWidget(parent), m_title(new QLabel(this))
{
    setCursor(Qt::PointingHandCursor);
    m_title->setObjectName(QStringLiteral("AppBarTitle"));
    m_title->setTextFormat(Qt::PlainText);
    QFont f = m_title->font();
    f.setPixelSize(theme::TS_TITLE_LARGE);
    f.setBold(true);
    m_title->setFont(f);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new LogoWidget(26, this));
    layout->addWidget(m_title);
}

BrandButton::~BrandButton() = default;

// Reports on the press, not the release. A left press is kept here, since AppBar below would take
// it for the start of a window move; other buttons go on to the parent. QWidget's default
// double-click handler calls this method too, so a double-click on the brand asks for home again
// instead of zooming the window.
void BrandButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        event->accept();
        Q_EMIT clicked();
        return;
    }
    QWidget::mousePressEvent(event);
}

// ---- SearchTriggerField ----

SearchTriggerField::SearchTriggerField(QWidget *parent) : QLineEdit(parent)
{
    setReadOnly(true);
    setCursor(Qt::PointingHandCursor);
    // No focus on click: the press opens the spotlight, whose own field takes the keys.
    setFocusPolicy(Qt::TabFocus);
    // Keeps QLineEdit's copy and select-all menu from opening; the context-menu event is left to
    // the parent.
    setContextMenuPolicy(Qt::NoContextMenu);
}

SearchTriggerField::~SearchTriggerField() = default;

void SearchTriggerField::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        event->accept();
        Q_EMIT activated();
        return;
    }
    QLineEdit::mousePressEvent(event);
}

void SearchTriggerField::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The first press already opened the spotlight; the second one must not select
    // text or reach the bar (where a double-click zooms the window).
    if (event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    QLineEdit::mouseDoubleClickEvent(event);
}

// Matches on the key alone, so Shift+Return opens the spotlight as well. Other keys keep
// QLineEdit's handling, which inserts nothing into a read-only field.
void SearchTriggerField::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Down:
        event->accept();
        Q_EMIT activated();
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

// ---- AppBar ----

namespace {

// The button belongs to parent. The object name goes through QLatin1String, so it must be plain
// Latin-1, while text may hold any glyph.
QToolButton *make_tool_button(const char *object_name, const QString &text, QSize size, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(object_name));
    button->setText(text);
    button->setFixedSize(size);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoRaise(true);
    return button;
}

} // namespace

AppBar::AppBar(QWidget *parent)
    : QWidget(parent), m_controls(new WindowControls(this)),
      m_drawer_toggle(make_tool_button("DrawerToggle", QStringLiteral("\u2630"), {48, 48}, this)),
      m_brand(new BrandButton(this)), m_search(new SearchTriggerField(this)), m_sync(new SyncIndicator(this)),
      m_focus(new FocusTimerIndicator(this)),
      m_update(make_tool_button("UpdateIndicatorButton", QStringLiteral("\u2B06"), {36, 36}, this)),
      m_settings(make_tool_button("SettingsButton", QStringLiteral("\u2699"), {56, 56}, this)),
      m_account(make_tool_button("AvatarLabel", QStringLiteral("A"), {36, 36}, this)),
      m_move_starter([](QWindow *window) { return window->startSystemMove(); })
{
    setObjectName(QStringLiteral("AppBar"));
    // A QWidget subclass does not paint a style sheet's background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(HEIGHT);

    m_search->setObjectName(QStringLiteral("AppBarSearch"));
    m_search->setFixedHeight(52);
    m_search->setMinimumWidth(400);
    m_search->setMaximumWidth(820);
    m_search->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_update->hide();
    // Until the session says where its changes stand, the bar claims nothing about them.
    m_sync->hide();
    QFont account_font = m_account->font();
    account_font.setPixelSize(14);
    account_font.setWeight(QFont::Medium);
    m_account->setFont(account_font);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 8, 0);
    layout->setSpacing(4);
    layout->addWidget(m_controls);
    layout->addSpacing(8);
    layout->addWidget(m_drawer_toggle);
    layout->addWidget(m_brand);
    // Equal stretches on both sides centre the search field in the room left between the brand and
    // the indicators, not in the bar as a whole.
    layout->addStretch(1);
    layout->addWidget(m_search);
    layout->addStretch(1);
    layout->addWidget(m_focus);
    layout->addSpacing(4);
    layout->addWidget(m_sync);
    layout->addSpacing(4);
    layout->addWidget(m_update);
    layout->addSpacing(4);
    layout->addWidget(m_settings);
    layout->addWidget(m_account);
    layout->addSpacing(4);

    // window() is looked up at the click, not here: while the bar is being built it may not yet
    // sit in its final window, and window() would then name the wrong widget.
    connect(m_controls, &WindowControls::close_clicked, this, [this] { window()->close(); });
    connect(m_controls, &WindowControls::minimize_clicked, this, [this] { window()->showMinimized(); });
    connect(m_controls, &WindowControls::zoom_clicked, this, &AppBar::toggle_zoom);
    connect(m_drawer_toggle, &QToolButton::clicked, this, &AppBar::drawer_toggled);
    connect(m_brand, &BrandButton::clicked, this, &AppBar::home_requested);
    connect(m_search, &SearchTriggerField::activated, this, &AppBar::spotlight_requested);
    connect(m_sync, &SyncIndicator::sync_requested, this, &AppBar::sync_requested);
    connect(m_focus, &FocusTimerIndicator::step_requested, this, &AppBar::focus_step_requested);
    connect(m_update, &QToolButton::clicked, this, &AppBar::update_button_clicked);
    connect(m_settings, &QToolButton::clicked, this, &AppBar::settings_requested);
    connect(m_account, &QToolButton::clicked, this, &AppBar::open_account_menu);

    // The first call fills in the texts; the connection repeats it after a language change and
    // ends with the bar, its context object.
    retranslate();
    connect(lc::locale_changed(), &lc::LocaleChanged::changed, this, &AppBar::retranslate);
}

AppBar::~AppBar() = default;

void AppBar::set_update_available(bool available)
{
    m_update->setVisible(available);
}

void AppBar::set_sync_status(const SyncStatus &status)
{
    m_sync->set_status(status);
    m_sync->show();
}

void AppBar::set_focus(const std::optional<FocusDisplay> &display)
{
    m_focus->set_display(display);
}

void AppBar::clear_sync_status()
{
    // The hidden indicator is also given a default status, so that the last account's state does
    // not linger in it.
    m_sync->hide();
    m_sync->set_status(SyncStatus{});
}

void AppBar::set_move_starter(MoveStarter starter)
{
    // The starter must be callable: mousePressEvent invokes it without checking for an empty
    // function. Its bool result is not used.
    m_move_starter = std::move(starter);
}

// Holds the texts that stay on screen across a language change. The account menu's entries are
// missing here because build_account_menu translates them at each opening.
void AppBar::retranslate()
{
    m_brand->title_label()->setText(lc::tr(strings::APP_WINDOW_TITLE));
    m_search->setPlaceholderText(lc::tr(strings::SEARCH_PLACEHOLDER));
    m_update->setToolTip(lc::tr(strings::APP_BAR_UPDATE_TOOLTIP));
    // Buttons that show a glyph are read by these names.
    m_search->setAccessibleName(lc::tr(strings::SEARCH_PLACEHOLDER));
    m_update->setAccessibleName(lc::tr(strings::APP_BAR_UPDATE_TOOLTIP));
    m_drawer_toggle->setAccessibleName(lc::tr(strings::TOPICS_HEADING));
    m_settings->setAccessibleName(lc::tr(strings::SETTINGS_DIALOG_TITLE));
}

// Shared by the zoom button and the double-click. It asks the window for its state rather than
// keeping a flag, so it stays right when the window was maximized by other means.
void AppBar::toggle_zoom()
{
    QWidget *w = window();
    if (w->isMaximized())
        w->showNormal();
    else
        w->showMaximized();
}

// Starts a window move on a first left press. Once the windowing system has taken the pointer for
// a move, the rest of a double-click might not arrive, so a press that looks like the second of a
// pair is accepted but moves nothing.
void AppBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const qint64 now = static_cast<qint64>(event->timestamp());
    // A second press must come within the double-click interval and close to the first one; -1
    // means there is no earlier press to pair with.
    const bool second_of_double = m_last_press_ms >= 0 &&
                                  now - m_last_press_ms < QGuiApplication::styleHints()->mouseDoubleClickInterval() &&
                                  (event->globalPosition().toPoint() - m_last_press_pos).manhattanLength() <=
                                      QGuiApplication::styleHints()->startDragDistance();
    // A completed pair is forgotten, so a third quick press counts as a first. With an interval of
    // 400 ms, presses at 1000, 1200 and 1300 start a move, complete the pair, and start a move
    // again.
    m_last_press_ms = second_of_double ? -1 : now;
    m_last_press_pos = event->globalPosition().toPoint();

    // There is no native handle until the window has been created, and without one there is
    // nothing to move.
    QWindow *handle = window()->windowHandle();
    if (!handle) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    if (!second_of_double)
        m_move_starter(handle);
}

void AppBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        event->accept();
        // Forgets the pair here as well, so the next press can start a move however soon it comes.
        m_last_press_ms = -1;
        toggle_zoom();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

QString AppBar::initial_of(const QString &name, const QString &email)
{
    // A name made only of spaces counts as missing: "  " with "ada@host" gives "A", and when both
    // are blank the result is "?".
    const QString source = name.trimmed().isEmpty() ? email.trimmed() : name.trimmed();
    if (source.isEmpty())
        return QStringLiteral("?");
    // One whole character as the reader sees it: an accented letter or a letter outside
    // the Basic Multilingual Plane is more than one code unit.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, source);
    // For "e" followed by a combining accent the boundary is 2, so both code units are kept. The
    // fallback to 1 covers a finder that reports no boundary.
    const qsizetype end = graphemes.toNextBoundary();
    return source.left(end > 0 ? end : 1).toUpper();
}

void AppBar::set_account(const QString &name, const QString &email)
{
    // Kept for build_account_menu, which reads it at the next opening; an empty address leaves out
    // the heading and its separator.
    m_email = email;
    m_account->setText(initial_of(name, email));
    m_account->setToolTip(email);
}

QMenu *AppBar::build_account_menu()
{
    // The bar is the parent, but menus would pile up under it if the caller did not delete them,
    // as open_account_menu does.
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("AccountMenu"));
    if (!m_email.isEmpty()) {
        // Who is signed in, as a heading: it does nothing when chosen.
        QAction *who = menu->addAction(m_email);
        who->setObjectName(QStringLiteral("AccountEmailAction"));
        who->setEnabled(false);
        menu->addSeparator();
    }
    menu->addAction(lc::tr(strings::MENU_TIPS))->setObjectName(QStringLiteral("TipsAction"));
    menu->addAction(lc::tr(strings::MENU_SIGN_OUT))->setObjectName(QStringLiteral("SignOutAction"));
    return menu;
}

void AppBar::open_account_menu()
{
    std::unique_ptr<QMenu> menu(build_account_menu());
    // Under the button, aligned with its outer edge (its right edge when right-to-left).
    QPoint anchor = m_account->mapToGlobal(QPoint(0, m_account->height()));
    if (isRightToLeft())
        anchor = m_account->mapToGlobal(QPoint(m_account->width(), m_account->height()));
    // Blocks until the menu closes and returns null when it is dismissed. The menu owns its
    // actions, so the name is copied out before reset() destroys them, and chosen must not be used
    // after that.
    const QAction *chosen = menu->exec(anchor);
    // Emitted once the menu has closed: sign-out runs a whole modal sign-in of its own.
    const QString choice = chosen ? chosen->objectName() : QString();
    menu.reset();
    if (choice == QLatin1String("TipsAction"))
        Q_EMIT tips_requested();
    else if (choice == QLatin1String("SignOutAction"))
        Q_EMIT sign_out_requested();
}
