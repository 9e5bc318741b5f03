/*
 * Builds the tray icon with its context menu and turns what the user does there into
 * open_requested, pause_toggled and quit_requested, acting on none of them itself. The constructor
 * creates the menu actions without texts; retranslate fills them in at the end of construction and
 * again when the locale changes. Whether a tray exists is a static question, answered by an
 * override if one is set and by the desktop otherwise.
 */
#include "views/tray_icon.h"

#include "locale_service.h"
#include "resources.h"
#include "string_keys.h"
#include "theme/theme.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

namespace {

namespace ls = locale_service;

// Returned by reference, so the setter and is_supported share one value for the whole process;
// while it is empty, the desktop is asked.
std::optional<bool> &supported_override()
{
    static std::optional<bool> value;
    return value;
}

} // namespace

TrayIcon::TrayIcon(QWidget *parent) : QSystemTrayIcon(parent)
{
    const QString icon = resources::icon_path(QLatin1String(theme::APP_ICON));
    if (QFileInfo::exists(icon))
        setIcon(QIcon(icon));

    // A parent window deletes its menu itself, and m_menu, a QPointer, then turns null; that is
    // why the destructor checks it before detaching.
    if (parent) {
        m_menu = new QMenu(parent);
    } else {
        m_owned_menu = std::make_unique<QMenu>();
        m_menu = m_owned_menu.get();
    }
    m_open = m_menu->addAction(QString());
    m_pause = m_menu->addAction(QString());
    m_pause->setCheckable(true);
    m_menu->addSeparator();
    m_quit = m_menu->addAction(QString());
    setContextMenu(m_menu);

    connect(m_open, &QAction::triggered, this, &TrayIcon::open_requested);
    // toggled, not triggered: every change of the check state counts, however it came.
    connect(m_pause, &QAction::toggled, this, &TrayIcon::pause_toggled);
    connect(m_quit, &QAction::triggered, this, &TrayIcon::quit_requested);
    // Trigger is a plain click on the icon; other reasons, such as Context, request nothing here.
    connect(this, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            Q_EMIT open_requested();
    });

    retranslate();
    connect(ls::locale_changed(), &ls::LocaleChanged::changed, this, [this] { retranslate(); });
}

TrayIcon::~TrayIcon()
{
    // The menu may outlive the icon under its parent window; detach it first.
    if (m_menu)
        setContextMenu(nullptr);
}

bool TrayIcon::is_supported()
{
    if (supported_override())
        return *supported_override();
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::set_supported_for_testing(std::optional<bool> supported)
{
    supported_override() = supported;
}

void TrayIcon::retranslate()
{
    setToolTip(ls::tr(strings::APP_NAME));
    m_open->setText(ls::tr(strings::TRAY_OPEN));
    m_pause->setText(ls::tr(strings::TRAY_PAUSE_NOTIFICATIONS));
    m_quit->setText(ls::tr(strings::TRAY_QUIT));
}

void TrayIcon::show_still_running_notice()
{
    showMessage(locale_service::tr(strings::APP_NAME), locale_service::tr(strings::TRAY_STILL_RUNNING),
                QSystemTrayIcon::Information);
}
