#pragma once

#include "theme/theme.h"
#include "tip.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

class DialogTitleBar;
class Md3TextButton;
class QFrame;
class QLabel;
class QVBoxLayout;

// Every tip of the catalogue on its own card, grouped under category headings. Tips the
// user has not dismissed carry a "new" badge and a got-it button, which dismisses the
// tip and takes badge and button away at once while the card stays (tip_dismissed tells
// the caller, who stores it). Closes only by rejection (the title bar's close light or
// Escape). It reads and stores nothing itself: the caller passes the dismissals it knows.
class TipsDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TipsDialog)
public:
    static constexpr int WIDTH = 480;
    static constexpr int MAX_LIST_HEIGHT = 520;

    // `dismissed_ids`: the tips the user has dismissed so far; `parent`: the window to
    // centre on.
    explicit TipsDialog(const QSet<QString> &dismissed_ids, QWidget *parent = nullptr);
    ~TipsDialog() override;

    // The ids given at construction plus those dismissed here.
    QSet<QString> dismissed_ids() const { return m_dismissed; }

    // Read access for tests (nullptr when the card has none or no such tip).
    QFrame *card_for(const QString &tip_id) const { return m_cards.value(tip_id); }
    QLabel *badge_for(const QString &tip_id) const { return m_badges.value(tip_id); }
    Md3TextButton *got_it_for(const QString &tip_id) const { return m_got_it.value(tip_id); }
    QList<QLabel *> headings() const { return m_headings; }
    DialogTitleBar *title_bar() const { return m_title_bar; }

Q_SIGNALS:
    // A got-it press on `tip_id`'s card.
    void tip_dismissed(const QString &tip_id);

private:
    struct Translator
    {
        QWidget *widget;
        const char *key;
        std::function<void(const QString &)> setter;
    };

    void add_translator(QWidget *widget, const char *key, std::function<void(const QString &)> setter);
    void retranslate();
    QFrame *build_card(const Tip &tip, QWidget *parent);
    void got_it(const QString &tip_id);

    QSet<QString> m_dismissed;
    QList<Translator> m_translators;

    DialogTitleBar *m_title_bar;
    QList<QLabel *> m_headings;
    QHash<QString, QFrame *> m_cards;
    QHash<QString, QLabel *> m_titles;
    QHash<QString, QLabel *> m_bodies;
    QHash<QString, QLabel *> m_badges;
    QHash<QString, Md3TextButton *> m_got_it;
};
