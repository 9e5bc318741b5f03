#pragma once

#include "tip.h"

#include <QFrame>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class ElidedLabel;
class Md3IconButton;
class OnScreenWatch;
class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QTimer;

// The small animated picture of a tip's category: a bell, two chasing arrows (which also
// spin) or a light bulb, breathing gently in the theme's primary colour. Each time it
// comes into sight it takes one breath and then rests: it never animates out of sight
// (hidden, in a minimised or hidden window) nor when the desktop asks for no animations.
class TipGlyph final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TipGlyph)
public:
    static constexpr int SIZE = 36;
    static constexpr int TICK_MS = 40;
    static constexpr double PHASE_STEP = 0.09;
    // One breath: the phase once round the circle.
    static constexpr int BREATH_TICKS = 70;

    explicit TipGlyph(QWidget *parent = nullptr);
    ~TipGlyph() override;

    void set_category(const QString &category);
    QString category() const { return m_category; }
    double phase() const { return m_phase; }
    // One animation step: the phase moves on (modulo 2π) and the glyph repaints.
    void tick();
    bool is_animating() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void breathe(bool may_animate);
    void breath_tick();

    QString m_category = QStringLiteral("getting_started");
    double m_phase = 0.0;
    int m_ticks_left = 0;
    QTimer *m_timer;
    OnScreenWatch *m_watch;
};

// A one-line strip at the top of the home page showing one tip the user has not
// dismissed: glyph, title and the body's first sentence. It moves on to the next tip
// every few seconds while it can be seen, a few times each time it comes into sight or
// the user moves it on (then it rests on a tip), has next and dismiss buttons, opens the tips dialog when clicked,
// and hides itself when no tip is left. It reads and stores nothing: it stays hidden
// until it is told the dismissed tips, and tells each new dismissal (its own and the
// tips dialog's) with tip_dismissed for its owner to store.
class TipBanner final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TipBanner)
public:
    static constexpr int ROTATION_MS = 6000;
    static constexpr int FADE_MS = 220;
    // Tips shown in turn with no one moving them on, before the banner rests.
    static constexpr int UNATTENDED_ROTATIONS = 3;

    // Opens the tips dialog for `window` with the given dismissed ids and returns, once
    // it has closed, the ids dismissed then (those given plus the dialog's own).
    using DialogRunner = std::function<QSet<QString>(QWidget *window, const QSet<QString> &dismissed)>;

    explicit TipBanner(QWidget *parent = nullptr);
    ~TipBanner() override;

    // The body's first sentence, ending in a punctuation mark; the label elides it by its
    // width.
    static QString shorten_body(const QString &body);

    // Keeps the tips not among `ids` and shows the first, at once (hides the banner when
    // none is left).
    void set_dismissed_tip_ids(const QSet<QString> &ids);
    QSet<QString> dismissed_tip_ids() const { return m_dismissed; }

    // The next tip (the first after the last), faded in. Nothing without tips.
    void advance();
    // Drops the shown tip, fades in the tip that took its place (the first when the last
    // was dropped) and tells tip_dismissed. Nothing without tips.
    void dismiss_current();
    // What a click on the banner does: the tips dialog, then what it dismissed is gone.
    void open_tips_dialog();

    // For tests and embedders: other timings, and another way of running the dialog
    // (the default builds a TipsDialog, passes its dismissals on as tip_dismissed and
    // runs it modally).
    void set_rotation_interval(int ms);
    void set_fade_duration(int ms);
    void set_dialog_runner(DialogRunner runner);

    // Read access for tests.
    QList<Tip> shown_tips() const { return m_tips; }
    int current_index() const { return m_index; }
    std::optional<Tip> current_tip() const;
    QString title_text() const;
    QString body_text() const;
    TipGlyph *glyph() const { return m_glyph; }
    Md3IconButton *next_button() const { return m_next; }
    Md3IconButton *dismiss_button() const { return m_dismiss; }
    QTimer *rotation_timer() const { return m_rotation; }
    QPropertyAnimation *fade_animation() const { return m_fade; }
    QGraphicsOpacityEffect *opacity_effect() const { return m_opacity; }

Q_SIGNALS:
    // The user dismissed `tip_id` here or in the tips dialog; the banner shows it at once.
    void tip_dismissed(const QString &tip_id);
    // A click on a tip that leads somewhere (the budget tip: to a topic's budget) rather
    // than to the tips dialog.
    void tip_action_requested(const QString &tip_id);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void render(bool animate);
    void retranslate();
    void rotate_unattended();
    void schedule_rotation();

    QSet<QString> m_dismissed;
    bool m_told = false; // the dismissed tips were given once
    QList<Tip> m_tips;
    int m_index = 0;
    DialogRunner m_runner;

    TipGlyph *m_glyph;
    ElidedLabel *m_title;
    ElidedLabel *m_body;
    Md3IconButton *m_next;
    Md3IconButton *m_dismiss;
    QTimer *m_rotation;
    QGraphicsOpacityEffect *m_opacity;
    QPropertyAnimation *m_fade;
    OnScreenWatch *m_watch;
    int m_unattended = 0; // rotations since it came into sight or the user moved it on
};
