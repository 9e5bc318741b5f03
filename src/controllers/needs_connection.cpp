/*
 * Keeps one process-wide flag for whether the backend can be reached and makes bound controls
 * follow it. set_reachable() changes the flag first and then emits the signal; each control's
 * Guard hears it, reads the flag and either holds the control disabled or gives it back. The state
 * and tool tip the control had are saved when the hold begins and restored when it ends.
 */
#include "needs_connection.h"

#include "locale_service.h"
#include "widgets/labels.h"

#include <QEvent>
#include <QWidget>

namespace needs_connection {

namespace {

// Starts as true, so controls bound before the first report stay as they are.
bool g_reachable = true;

// Holds one control unavailable while the backend is out of reach, and gives it back as
// its own screen left it: a page that enables the control meanwhile (a job ended) is
// remembered, not obeyed, until the backend answers.
class Guard final : public QObject
{
public:
    // The control is the parent, so the guard and its connections go when the control does. The
    // closing apply() covers a control bound while the backend is already out of reach.
    Guard(QWidget *control, const char *key) : QObject(control), m_control(control), m_key(key)
    {
        control->installEventFilter(this);
        connect(reach_changed(), &ReachChanged::changed, this, [this](bool) { apply(); });
        connect(locale_service::locale_changed(), &locale_service::LocaleChanged::changed, this, [this] {
            if (m_held)
                show_reason();
        });
        apply();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Reacts only when someone else enables the control during a hold: the wish is noted for
        // later and the control is disabled again.
        if (watched == m_control && event->type() == QEvent::EnabledChange && m_held && !m_applying &&
            m_control->isEnabled()) {
            m_enabled_before = true;
            hold(false);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void apply()
    {
        // m_held makes this safe to repeat: a second call in the same state does not save the
        // disabled state and the reason text as if they were the control's own.
        if (!g_reachable && !m_held) {
            m_enabled_before = m_control->isEnabled();
            m_tip_before = m_control->toolTip();
            m_held = true;
            hold(false);
            show_reason();
        } else if (g_reachable && m_held) {
            m_held = false;
            hold(m_enabled_before);
            m_control->setToolTip(m_tip_before);
            m_control->setAccessibleDescription(QString());
        }
    }

    void hold(bool enabled)
    {
        // setEnabled() delivers EnabledChange before it returns, so the flag lets eventFilter()
        // tell this change from one made by the page.
        m_applying = true;
        m_control->setEnabled(enabled);
        m_applying = false;
    }

    void show_reason()
    {
        const QString why = locale_service::tr(m_key);
        m_control->setToolTip(plain_tool_tip(why));
        m_control->setAccessibleDescription(why);
    }

    QWidget *m_control;
    const char *m_key;
    bool m_held = false;
    bool m_applying = false;
    bool m_enabled_before = true;
    QString m_tip_before;
};

} // namespace

ReachChanged *reach_changed()
{
    static ReachChanged signal;
    return &signal;
}

bool reachable()
{
    return g_reachable;
}

void set_reachable(bool reachable)
{
    if (g_reachable == reachable)
        return;
    g_reachable = reachable;
    Q_EMIT reach_changed()->changed(reachable);
}

void bind(QWidget *control, const char *key)
{
    new Guard(control, key);
}

} // namespace needs_connection
