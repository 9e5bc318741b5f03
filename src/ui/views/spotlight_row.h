#pragma once

#include "search_result.h"
#include "widgets/labels.h"

#include <QList>
#include <QPair>
#include <QWidget>

// The mark at the start of a spotlight row: a topic's filled dot, or an item's ring in
// its topic's colour, hollow while to do and filled with a tick once done.
class SpotlightMark final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SpotlightMark)
public:
    enum class Kind { Topic, ItemToDo, ItemDone };
    static constexpr int SIZE = 20;

    SpotlightMark(Kind kind, const QColor &color, QWidget *parent = nullptr);
    ~SpotlightMark() override;

    Kind kind() const { return m_kind; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Kind m_kind;
    QColor m_color;
};

// A one-line label, elided as ElidedLabel is, whose every occurrence of the query (in
// any case) is painted highlighted: what made the row match.
class MatchLabel final : public ElidedLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MatchLabel)
public:
    MatchLabel(const QString &text, const QString &query, QWidget *parent = nullptr);
    ~MatchLabel() override;

    // Start and length of each highlighted stretch of text().
    QList<QPair<qsizetype, qsizetype>> matches() const { return m_matches; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QPair<qsizetype, qsizetype>> m_matches;
};

namespace spotlight_row {

// One result's row: its mark, its title and subtitle (with the words around a match in
// the body) with the query highlighted, and the kind of result.
QWidget *make(const SearchResult &result, const QString &query, int height);

// A colour read from stored text; the default topic colour for anything else.
QColor safe_color(const QString &color);

} // namespace spotlight_row
