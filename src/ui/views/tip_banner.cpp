/*
 * Shows one tip at a time in a strip with a small breathing picture, and moves on by itself while
 * the strip can be seen. Changes to the list or position of tips end in render(), which writes the
 * labels, shows or hides the strip, and has schedule_rotation() restart or stop the timer. The
 * banner works from its own copy of the dismissed ids: nothing appears until
 * set_dismissed_tip_ids() is first called, and new dismissals go out as tip_dismissed. An
 * OnScreenWatch in each of the two widgets gates the breath, the fade and the rotation.
 */
#include "views/tip_banner.h"

#include "dialogs/tips_dialog.h"
#include "locale_service.h"
#include "string_keys.h"
#include "theme/theme.h"
#include "tips_catalogue.h"
#include "widgets/buttons.h"
#include "widgets/labels.h"
#include "widgets/on_screen_watch.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>

// ---------------------------------------------------------------- TipGlyph

TipGlyph::TipGlyph(QWidget *parent) : QWidget(parent), m_timer(new QTimer(this)), m_watch(new OnScreenWatch(this))
{
    setObjectName(QStringLiteral("TipGlyph"));
    setFixedSize(SIZE, SIZE);
    setAttribute(Qt::WA_TranslucentBackground, true);
    m_timer->setInterval(TICK_MS);
    connect(m_timer, &QTimer::timeout, this, &TipGlyph::breath_tick);
    connect(m_watch, &OnScreenWatch::may_animate_changed, this, &TipGlyph::breathe);
    connect(theme::theme_changed(), &theme::ThemeChanged::changed, this, qOverload<>(&QWidget::update));
}

TipGlyph::~TipGlyph() = default;

// A new category changes the drawing but not the phase, so a breath under way carries on with the
// new picture.
void TipGlyph::set_category(const QString &category)
{
    if (m_category == category)
        return;
    m_category = category;
    update();
}

// Wrapping at 2π keeps the phase in one turn; sine and rotation are the same at both ends, so the
// wrap causes no jump.
void TipGlyph::tick()
{
    m_phase = std::fmod(m_phase + PHASE_STEP, 2.0 * M_PI);
    update();
}

bool TipGlyph::is_animating() const
{
    return m_timer->isActive();
}

// Being allowed to animate again starts a full count of ticks; losing permission stops the timer
// at once, wherever the breath stood.
void TipGlyph::breathe(bool may_animate)
{
    if (may_animate) {
        m_ticks_left = BREATH_TICKS;
        m_timer->start();
        return;
    }
    m_timer->stop();
    if (m_phase != 0.0) { // at rest whenever it is seen again
        m_phase = 0.0;
        update();
    }
}

// With 70 ticks of 0.09, the first 69 bring the phase to 6.21, just short of 2π (6.283), and the
// 70th sets it to 0 instead of stepping. The jump is too small to see. At 40 ms a tick, a breath
// lasts about 2.8 seconds. A change to PHASE_STEP needs a matching BREATH_TICKS.
void TipGlyph::breath_tick()
{
    if (--m_ticks_left > 0) {
        tick();
        return;
    }
    m_timer->stop();
    m_phase = 0.0; // the breath ends where it began
    update();
}

void TipGlyph::paintEvent(QPaintEvent *)
{
    const QColor primary(theme::colors_for(theme::resolve_is_dark()).primary);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);

    const QPointF centre(SIZE / 2.0, SIZE / 2.0);
    // The size swings between 0.92 and 1.08 of normal and is exactly 1.0 at phase 0, the resting
    // state.
    const double scale = 1.0 + 0.08 * std::sin(m_phase);
    // Moving the origin to the centre and back makes scaling and rotation act about the middle of
    // the glyph rather than its top left corner.
    p.translate(centre);
    p.scale(scale, scale);
    if (m_category == QLatin1String("sync_search"))
        p.rotate(qRadiansToDegrees(m_phase));
    p.translate(-centre);

    QPen pen(primary, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);

    if (m_category == QLatin1String("notifications")) {
        QPainterPath bell(QPointF(18, 5));
        bell.cubicTo(QPointF(11, 5), QPointF(9, 11), QPointF(9, 16));
        bell.lineTo(9, 22);
        bell.lineTo(6, 26);
        bell.lineTo(30, 26);
        bell.lineTo(27, 22);
        bell.lineTo(27, 16);
        bell.cubicTo(QPointF(27, 11), QPointF(25, 5), QPointF(18, 5));
        p.setBrush(primary);
        p.drawPath(bell);
        p.setBrush(Qt::NoBrush);
        // The clapper: the lower half of a small circle (clockwise from 0°).
        p.drawArc(QRectF(14, 27, 8, 8), 0, -180 * 16);
    } else if (m_category == QLatin1String("sync_search")) {
        p.setBrush(Qt::NoBrush);
        const QRectF ring(6, 6, 24, 24);
        // Qt counts arc angles in sixteenths of a degree, hence the factor 16; positive spans run
        // counter-clockwise.
        p.drawArc(ring, 20 * 16, 200 * 16);
        p.drawArc(ring, 200 * 16, 200 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(primary);
        p.drawPolygon(QPolygonF({QPointF(27, 8), QPointF(31, 12), QPointF(24, 13)}));
        p.drawPolygon(QPolygonF({QPointF(9, 28), QPointF(5, 24), QPointF(12, 23)}));
    } else {
        // Any other category, including the initial "getting_started", gets the light bulb.
        p.setBrush(primary);
        p.drawEllipse(QRectF(9, 4, 18, 18));
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(14, 27), QPointF(22, 27));
        p.drawLine(QPointF(15, 31), QPointF(21, 31));
    }
}

// ---------------------------------------------------------------- TipBanner

TipBanner::TipBanner(QWidget *parent)
    : QFrame(parent), m_glyph(new TipGlyph(this)), m_title(new ElidedLabel(QString(), this)),
      m_body(new ElidedLabel(QString(), this)), m_next(new Md3IconButton(QStringLiteral("›"), this)),
      m_dismiss(new Md3IconButton(QStringLiteral("✕"), this)), m_rotation(new QTimer(this)),
      m_opacity(new QGraphicsOpacityEffect(this)), m_fade(new QPropertyAnimation(m_opacity, "opacity", this)),
      m_watch(new OnScreenWatch(this))
{
    setObjectName(QStringLiteral("TipBanner"));
    setCursor(Qt::PointingHandCursor);

    m_title->setObjectName(QStringLiteral("TipBannerTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_body->setObjectName(QStringLiteral("TipBannerBody"));
    m_body->setTextFormat(Qt::PlainText);
    QFont title_font = m_title->font();
    title_font.setPixelSize(theme::TS_TITLE_SMALL);
    title_font.setWeight(QFont::DemiBold);
    m_title->setFont(title_font);
    QFont body_font = m_body->font();
    body_font.setPixelSize(theme::TS_BODY_SMALL);
    m_body->setFont(body_font);
    m_next->setObjectName(QStringLiteral("TipBannerNext"));
    m_dismiss->setObjectName(QStringLiteral("TipBannerDismiss"));
    // Ignored lets the layout make both labels narrower than their text, so a long tip is elided
    // instead of widening the window.
    m_body->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    retranslate();
    connect(locale_service::locale_changed(), &locale_service::LocaleChanged::changed, this, [this] {
        retranslate();
        // The tips shown read their texts in the new language; the one shown stays.
        const QList<Tip> catalogue = tips::TIPS();
        // Tips are replaced in place, matched by id, so the list's order and m_index stay valid.
        // Rebuilding the list would send the reader back to the first tip.
        for (Tip &tip : m_tips) {
            for (const Tip &fresh : catalogue) {
                if (fresh.id == tip.id)
                    tip = fresh;
            }
        }
        if (!m_tips.isEmpty())
            render(false);
    });

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 8, 12);
    row->setSpacing(12);
    row->addWidget(m_glyph, 0, Qt::AlignVCenter);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(m_title);
    column->addWidget(m_body);
    row->addLayout(column, 1);
    row->addWidget(m_next, 0, Qt::AlignVCenter);
    row->addWidget(m_dismiss, 0, Qt::AlignVCenter);

    m_opacity->setOpacity(1.0);
    setGraphicsEffect(m_opacity);
    m_fade->setDuration(FADE_MS);
    m_fade->setEasingCurve(QEasingCurve::Linear);

    m_rotation->setInterval(ROTATION_MS);
    connect(m_rotation, &QTimer::timeout, this, &TipBanner::rotate_unattended);
    // The count is cleared before advance(), because the render it leads to asks
    // schedule_rotation(), which would keep the timer stopped if the old count had reached the
    // limit.
    connect(m_next, &QPushButton::clicked, this, [this] {
        m_unattended = 0;
        advance();
    });
    connect(m_dismiss, &QPushButton::clicked, this, [this] {
        m_unattended = 0;
        dismiss_current();
    });
    // Coming into sight grants a fresh run of automatic moves; going out of sight keeps the count
    // but stops the timer.
    connect(m_watch, &OnScreenWatch::on_screen_changed, this, [this](bool on_screen) {
        if (on_screen)
            m_unattended = 0;
        schedule_rotation();
    });

    // exec() returns only once the dialog closes, so the ids are read after the last dismissal.
    // Each dismissal is also passed on as it happens, without waiting for the close.
    m_runner = [this](QWidget *window, const QSet<QString> &dismissed) {
        TipsDialog dialog(dismissed, window);
        connect(&dialog, &TipsDialog::tip_dismissed, this, &TipBanner::tip_dismissed);
        dialog.exec();
        return dialog.dismissed_ids();
    };

    // Stays hidden until render() has a tip to show.
    hide();
}

TipBanner::~TipBanner() = default;

void TipBanner::retranslate()
{
    m_next->setAccessibleName(locale_service::tr(strings::TIP_BANNER_NEXT));
    m_next->setToolTip(m_next->accessibleName());
    m_dismiss->setAccessibleName(locale_service::tr(strings::UPDATE_BANNER_DISMISS));
    m_dismiss->setToolTip(m_dismiss->accessibleName());
    // "Next" points along the reading direction.
    m_next->setText(layoutDirection() == Qt::RightToLeft ? QStringLiteral("‹") : QStringLiteral("›"));
}

// The arrow depends on the layout direction, which can change apart from the language, so it is
// set again here too.
void TipBanner::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        retranslate();
}

namespace {

// The full stops of the scripts the catalogues are written in. The Latin one ends a
// sentence only before a space ("settings.json" does not); the others end it wherever
// they stand, since Chinese and Japanese put no space after theirs.
bool is_full_stop(QChar c)
{
    static const QString STOPS = QStringLiteral("。｡．।॥።։។။۔།");
    return STOPS.contains(c);
}

// Whether the text already ends as a sentence does, in its own script.
bool ends_sentence(QChar last)
{
    // isPunct() also covers question marks, closing brackets and quotes, so a text ending in one
    // of these gets no extra stop.
    return is_full_stop(last) || last.isPunct();
}

// Scripts whose sentences end with the Latin full stop; Thai and Tibetan, among others,
// end one with none at all, so nothing is added to them.
bool takes_latin_full_stop(QChar last)
{
    switch (last.script()) {
    case QChar::Script_Latin:
    case QChar::Script_Greek:
    case QChar::Script_Cyrillic:
    case QChar::Script_Georgian:
    case QChar::Script_Hebrew:
    case QChar::Script_Arabic:
    case QChar::Script_Common:
        return true;
    default:
        return false;
    }
}

} // namespace

// Cuts after the first full stop that ends a sentence. "Open settings.json first. Then restart."
// becomes "Open settings.json first.", since the stop before "json" has no space after it. The
// last character is not tested, as there is nothing after it to cut. "Press F2" becomes "Press
// F2.", because digits belong to the common script. Empty text stays empty.
QString TipBanner::shorten_body(const QString &body)
{
    QString text = body.trimmed();
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        const QChar c = text.at(i);
        if ((c == QLatin1Char('.') && text.at(i + 1).isSpace()) || is_full_stop(c)) {
            text.truncate(i + 1); // the sentence keeps its own full stop
            break;
        }
    }
    text = text.trimmed();
    if (!text.isEmpty() && !ends_sentence(text.back()) && takes_latin_full_stop(text.back()))
        text += QLatin1Char('.');
    // The label elides what its width cannot hold.
    return text;
}

void TipBanner::set_dismissed_tip_ids(const QSet<QString> &ids)
{
    // Told again what it shows already (its own dismissal, come back from the store): the
    // tip that took the dismissed one's place stays.
    if (m_told && ids == m_dismissed)
        return;
    // Without this flag a first call with an empty set would equal the initial m_dismissed and
    // return early, leaving the banner hidden for a user who has dismissed nothing.
    m_told = true;
    m_dismissed = ids;
    m_tips.clear();
    for (const Tip &tip : tips::TIPS()) {
        if (!ids.contains(tip.id))
            m_tips.append(tip);
    }
    m_index = 0;
    render(false);
}

void TipBanner::advance()
{
    if (m_tips.isEmpty())
        return;
    // Wraps round: with three tips, index 2 gives (2 + 1) % 3 = 0.
    m_index = (m_index + 1) % int(m_tips.size());
    render(true);
}

void TipBanner::dismiss_current()
{
    if (m_tips.isEmpty())
        return;
    // Taking the tip out moves the following one into its index, so the index needs correcting
    // only when the last was dropped: from three tips at index 2, two remain and the index returns
    // to 0.
    const Tip gone = m_tips.takeAt(m_index);
    m_dismissed.insert(gone.id);
    if (m_index >= m_tips.size())
        m_index = 0;
    render(true);
    // Told last, when the list, the index and m_dismissed already agree. An owner that stores the
    // id and hands the set straight back then meets the early return in set_dismissed_tip_ids().
    Q_EMIT tip_dismissed(gone.id);
}

void TipBanner::render(bool animate)
{
    // Stopping a fade leaves the opacity where it was, so it is set back to full for the next time
    // the banner appears.
    if (m_tips.isEmpty()) {
        m_rotation->stop();
        m_fade->stop();
        m_opacity->setOpacity(1.0);
        hide();
        return;
    }
    const Tip &tip = m_tips.at(m_index);
    m_glyph->set_category(tip.category);
    m_title->setText(tip.title);
    m_body->setText(shorten_body(tip.body));
    m_title->setToolTip(tip.title);
    m_body->setToolTip(tip.body);
    m_next->setVisible(m_tips.size() > 1);
    // Shown before the steps below, which ask the watch whether the banner is on screen.
    show();

    schedule_rotation(); // every tip shown gets the whole interval

    if (animate && m_watch->may_animate()) {
        m_fade->stop();
        m_fade->setStartValue(0.0);
        m_fade->setEndValue(1.0);
        m_fade->start();
    }
}

void TipBanner::rotate_unattended()
{
    // Counted before advance(), so that schedule_rotation() sees the new value. From 0, three
    // timeouts bring it to 3, the limit, and the timer stops: three automatic moves, then rest.
    ++m_unattended;
    advance();
}

void TipBanner::schedule_rotation()
{
    // start() on a running timer begins its interval again, so a tip reached by hand is not cut
    // short by the previous tip's timeout.
    if (m_tips.size() > 1 && m_watch->on_screen() && m_unattended < UNATTENDED_ROTATIONS)
        m_rotation->start();
    else
        m_rotation->stop();
}

std::optional<Tip> TipBanner::current_tip() const
{
    if (m_tips.isEmpty())
        return std::nullopt;
    return m_tips.at(m_index);
}

QString TipBanner::title_text() const
{
    return m_title->text();
}

QString TipBanner::body_text() const
{
    return m_body->text();
}

void TipBanner::open_tips_dialog()
{
    // The dialog runs its own event loop, in which the banner may be destroyed; the guarded
    // pointer tells whether its members may still be touched.
    QPointer<TipBanner> self(this);
    const QSet<QString> dismissed = m_runner(window(), m_dismissed);
    if (!self)
        return;
    // If the dialog dismissed nothing, the set is unchanged and the current tip stays; otherwise
    // the list is rebuilt from its first remaining tip.
    set_dismissed_tip_ids(dismissed);
}

void TipBanner::mousePressEvent(QMouseEvent *event)
{
    // The two buttons take their own presses; anything else on the strip opens the dialog,
    // or follows a tip that leads somewhere.
    if (event->button() == Qt::LeftButton) {
        event->accept();
        const std::optional<Tip> tip = current_tip();
        if (tip && tip->id == QLatin1String(tips::DAILY_TIME_BUDGET_TIP))
            Q_EMIT tip_action_requested(tip->id);
        else
            open_tips_dialog();
        return;
    }
    QFrame::mousePressEvent(event);
}

void TipBanner::set_rotation_interval(int ms)
{
    m_rotation->setInterval(ms);
}

void TipBanner::set_fade_duration(int ms)
{
    m_fade->setDuration(ms);
}

// Replaces the default completely, including its passing on of the dialog's dismissals. The runner
// must be callable, since open_tips_dialog() calls it without a check.
void TipBanner::set_dialog_runner(DialogRunner runner)
{
    m_runner = std::move(runner);
}
