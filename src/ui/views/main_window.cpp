/*
 * Builds the frameless main window: an app bar on top and, below it, a drawer that slides shut
 * beside a stack of content pages. With no system frame to grab, the window watches mouse events
 * through a filter on the whole application, turns a pointer position near the frame into edges,
 * shows the matching resize cursor and hands a left press there to the resize starter. The
 * override cursor belongs to the application, so the paths that hide, maximize or destroy the
 * window also take it back. A close either hides the window to the tray or really closes it,
 * depending on two flags. Banner calls are passed on to a helper.
 */
#include "views/main_window.h"

#include "views/window_banners.h"

#include "locale_service.h"
#include "resources.h"
#include "string_keys.h"
#include "theme/theme.h"
#include "views/app_bar.h"
#include "widgets/error_toast.h"
#include "widgets/screen_fit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWindow>

namespace lc = locale_service;

// Several initialisers take earlier members as parent or target (m_central, then m_body, then
// m_drawer, then its animation), so the header must declare them in that order: C++ initialises by
// declaration, not by this list.
MainWindow::MainWindow(const std::optional<QList<Topic>> &topics, QWidget *parent)
    : QMainWindow(parent), m_central(new QWidget(this)), m_root_layout(new QVBoxLayout(m_central)),
      m_app_bar(new AppBar(m_central)), m_body(new QWidget(m_central)), m_drawer(new QWidget(m_body)),
      m_content_area(new QStackedWidget(m_body)),
      m_spotlight_shortcut(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), this)),
      m_quit_shortcut(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this)),
      m_drawer_animation(new QPropertyAnimation(m_drawer, "maximumWidth", this)),
      m_resize_starter([](QWindow *window, Qt::Edges edges) { return window->startSystemResize(edges); })
{
    setWindowFlag(Qt::FramelessWindowHint, true);
    setMinimumSize(MINIMUM_SIZE);
    screen_fit::open_fitted(this, PREFERRED_SIZE);

    m_central->setObjectName(QStringLiteral("CentralWidget"));
    m_central->setAttribute(Qt::WA_StyledBackground);
    m_root_layout->setContentsMargins(0, 0, 0, 0);
    m_root_layout->setSpacing(0);
    m_root_layout->addWidget(m_app_bar);

    m_body->setObjectName(QStringLiteral("BodyWidget"));
    m_body->setAttribute(Qt::WA_StyledBackground);
    auto *body_layout = new QHBoxLayout(m_body);
    body_layout->setContentsMargins(0, 0, 0, 0);
    body_layout->setSpacing(0);

    m_drawer->setObjectName(QStringLiteral("NavigationDrawer"));
    m_drawer->setAttribute(Qt::WA_StyledBackground);
    m_drawer->setFixedWidth(DRAWER_WIDTH);
    auto *drawer_layout = new QVBoxLayout(m_drawer);
    drawer_layout->setContentsMargins(0, 0, 0, 0);
    drawer_layout->setSpacing(0);

    m_content_area->setObjectName(QStringLiteral("ContentArea"));
    body_layout->addWidget(m_drawer);
    // The stretch of 1 gives the content area whatever width the drawer frees as it slides shut.
    body_layout->addWidget(m_content_area, 1);
    m_root_layout->addWidget(m_body, 1);
    m_banners = new WindowBanners(m_root_layout, m_app_bar, this);
    connect(m_banners, &WindowBanners::retry_requested, this, &MainWindow::retry_requested);
    setCentralWidget(m_central);

    // Has to follow the drawer's layout setup above, because create_hosted() adds the topic list
    // to that layout.
    create_hosted(topics);

    connect(m_app_bar, &AppBar::drawer_toggled, this, &MainWindow::toggle_drawer);
    connect(m_app_bar, &AppBar::spotlight_requested, this, &MainWindow::spotlight_requested);

    const QString icon = resources::icon_path(QLatin1String(theme::APP_ICON));
    if (QFile::exists(icon))
        setWindowIcon(QIcon(icon));

    m_drawer_animation->setDuration(DRAWER_ANIMATION_MS);
    m_drawer_animation->setEasingCurve(QEasingCurve::OutCubic);
    // The flag already holds the target state here, since toggle_drawer() flips it before
    // starting. After a collapse nothing is done and the maximum width stays 0.
    connect(m_drawer_animation, &QPropertyAnimation::finished, this, [this] {
        // Back at full width the drawer is fixed again, whatever its content asks for.
        if (m_drawer_expanded)
            m_drawer->setFixedWidth(DRAWER_WIDTH);
    });

    m_spotlight_shortcut->setContext(Qt::WindowShortcut);
    connect(m_spotlight_shortcut, &QShortcut::activated, this, &MainWindow::spotlight_requested);
    m_quit_shortcut->setObjectName(QStringLiteral("QuitShortcut"));
    m_quit_shortcut->setContext(Qt::WindowShortcut);
    connect(m_quit_shortcut, &QShortcut::activated, this, &MainWindow::quit_requested);

    // Mouse events go to the child under the pointer, so a filter on the window alone would miss
    // them. This one sees every widget of the application, hence the is_own_widget() check in
    // eventFilter().
    qApp->installEventFilter(this);

    retranslate();
    connect(lc::locale_changed(), &lc::LocaleChanged::changed, this, &MainWindow::retranslate);
}

MainWindow::~MainWindow()
{
    qApp->removeEventFilter(this);
    set_edge_cursor(std::nullopt);
}

// The cast relies on the drawer's layout being a QVBoxLayout. Without a value in topics the list
// is left as constructed; an empty list is still passed to it.
void MainWindow::create_hosted(const std::optional<QList<Topic>> &topics)
{
    m_topic_list = new TopicListWidget(m_drawer);
    static_cast<QVBoxLayout *>(m_drawer->layout())->addWidget(m_topic_list, 1);
    if (topics)
        m_topic_list->set_topics(*topics);
    // Over everything in the central widget; hidden until it is asked for.
    m_spotlight = new SpotlightOverlay(m_central);
}

void MainWindow::retranslate()
{
    setWindowTitle(lc::tr(strings::APP_WINDOW_TITLE));
}

void MainWindow::toggle_drawer()
{
    // The fixed width pinned both limits; the animation only moves the maximum.
    m_drawer->setMinimumWidth(0);
    if (m_drawer_expanded) {
        m_drawer_animation->setStartValue(DRAWER_WIDTH);
        m_drawer_animation->setEndValue(0);
    } else {
        // After a finished collapse the maximum is 0, so opening runs from 0 up to DRAWER_WIDTH.
        m_drawer_animation->setStartValue(m_drawer->maximumWidth());
        m_drawer_animation->setEndValue(DRAWER_WIDTH);
    }
    m_drawer_expanded = !m_drawer_expanded;
    // A running animation keeps its clock and runs on to the new end.
    m_drawer_animation->start();
}

void MainWindow::show_error(const QString &message)
{
    new ErrorToast(message, m_central);
}

void MainWindow::set_tray_mode(bool enabled)
{
    m_tray_mode = enabled;
}

// The flag must be set before close(), which delivers closeEvent() at once; in tray mode the
// window would otherwise only hide again.
void MainWindow::quit_for_real()
{
    m_quitting = true;
    close();
}

void MainWindow::set_resize_starter(ResizeStarter starter)
{
    m_resize_starter = std::move(starter);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Ignoring the event keeps the window alive, so it can be shown again. closed_to_tray is
    // emitted once the window is already hidden.
    if (m_tray_mode && !m_quitting) {
        event->ignore();
        hide();
        Q_EMIT closed_to_tray();
        return;
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (m_spotlight && m_spotlight->isVisible())
        m_spotlight->setGeometry(m_central->rect());
}

void MainWindow::changeEvent(QEvent *event)
{
    // A maximized window has no edges to drag: drop a resize cursor left from before.
    if (event->type() == QEvent::WindowStateChange && (isMaximized() || isFullScreen()))
        set_edge_cursor(std::nullopt);
    QMainWindow::changeEvent(event);
}

void MainWindow::hideEvent(QHideEvent *event)
{
    set_edge_cursor(std::nullopt);
    QMainWindow::hideEvent(event);
}

// Distances count inward from the outermost pixels: a frame at x 100 with width 800 has its right
// edge at 899, so x 899 gives distance 0. A distance equal to EDGE_MARGIN still counts, a negative
// one (outside) does not. Near a corner two flags are set.
Qt::Edges MainWindow::edges_at(const QRect &frame, const QPoint &global)
{
    const int left = frame.x();
    const int top = frame.y();
    const int right = left + frame.width() - 1;
    const int bottom = top + frame.height() - 1;
    const auto within = [](int distance) { return distance >= 0 && distance <= EDGE_MARGIN; };
    Qt::Edges edges;
    if (within(global.x() - left))
        edges |= Qt::LeftEdge;
    if (within(right - global.x()))
        edges |= Qt::RightEdge;
    if (within(global.y() - top))
        edges |= Qt::TopEdge;
    if (within(bottom - global.y()))
        edges |= Qt::BottomEdge;
    return edges;
}

// Corners are tested first, as a corner also satisfies the single-edge tests below.
std::optional<Qt::CursorShape> MainWindow::cursor_for(Qt::Edges edges)
{
    const bool left = edges.testFlag(Qt::LeftEdge);
    const bool right = edges.testFlag(Qt::RightEdge);
    const bool top = edges.testFlag(Qt::TopEdge);
    const bool bottom = edges.testFlag(Qt::BottomEdge);
    if ((left && top) || (right && bottom))
        return Qt::SizeFDiagCursor;
    if ((right && top) || (left && bottom))
        return Qt::SizeBDiagCursor;
    if (left || right)
        return Qt::SizeHorCursor;
    if (top || bottom)
        return Qt::SizeVerCursor;
    return std::nullopt;
}

// Qt keeps override cursors on a stack. Popping the old shape before pushing a new one keeps at
// most one entry from this window there, and the early return spares repeated moves any work.
void MainWindow::set_edge_cursor(std::optional<Qt::CursorShape> shape)
{
    if (shape == m_edge_cursor)
        return;
    if (m_edge_cursor)
        QApplication::restoreOverrideCursor();
    if (shape)
        QApplication::setOverrideCursor(QCursor(*shape));
    m_edge_cursor = shape;
}

// Dialogs are windows of their own, so window() differs for them even when this window is their
// parent.
bool MainWindow::is_own_widget(QObject *object) const
{
    if (!object->isWidgetType())
        return false;
    return static_cast<QWidget *>(object)->window() == this;
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::Leave)
        return false;
    if (isMaximized() || isFullScreen() || !is_own_widget(watched))
        return false;

    if (type == QEvent::Leave) {
        // The pointer left the whole window: no move will come to take the cursor back.
        if (watched == this)
            set_edge_cursor(std::nullopt);
        return false;
    }

    const auto *mouse = static_cast<QMouseEvent *>(event);
    const QPoint global = mouse->globalPosition().toPoint();
    if (type == QEvent::MouseButtonPress) {
        if (mouse->button() != Qt::LeftButton)
            return false;
        const Qt::Edges edges = edges_at(frameGeometry(), global);
        QWindow *handle = windowHandle();
        // The native handle is null until the window has been created on the platform.
        if (edges == Qt::Edges() || !handle)
            return false;
        m_resize_starter(handle, edges);
        // Swallows the press, whatever the starter returned, so a button lying under the edge band
        // is not clicked as well.
        return true;
    }
    // With the left button held the cursor stays as it is, so a drag inside the window that passes
    // an edge does not change it.
    if (!(mouse->buttons() & Qt::LeftButton))
        set_edge_cursor(cursor_for(edges_at(frameGeometry(), global)));
    return false;
}

void MainWindow::show_update_banner(const QString &version, const QString &download_url)
{
    m_banners->show_update_banner(version, download_url);
}

void MainWindow::set_offline(bool offline)
{
    m_banners->set_offline(offline);
}

void MainWindow::show_notification_permission_banner(NotificationAvailability reason)
{
    m_banners->show_notification_permission_banner(reason);
}
