/*
 * Builds the widgets for one search result: a painted mark, a title and a subtitle with the query
 * highlighted, and a label for the kind of result. `make` chooses the mark, puts the texts
 * together and hands each text with the query to a MatchLabel. That label finds the matches once,
 * in its constructor, and its paintEvent later draws them from the stored positions. Nothing here
 * searches again, so a row keeps the highlights and the language it was made with until it is
 * replaced.
 */
#include "views/spotlight_row.h"

#include "locale_service.h"
#include "string_keys.h"
#include "theme/theme.h"
#include "topic.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QStyle>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

namespace ls = locale_service;

// Compared with a result's `kind`; any other value is treated as an item.
constexpr char KIND_TOPIC[] = "topic";
// Out of 255, so about 22% opaque: the tint marks the match while the text stays readable.
constexpr int HIGHLIGHT_ALPHA = 56;

// Starts from the widget's current font, so the family and other traits stay and only size and
// weight change.
void set_pixel_font(QWidget *widget, int px, QFont::Weight weight = QFont::Normal)
{
    QFont f = widget->font();
    f.setPixelSize(px);
    f.setWeight(weight);
    widget->setFont(f);
}

} // namespace

// ---------------------------------------------------------------- SpotlightMark

SpotlightMark::SpotlightMark(Kind kind, const QColor &color, QWidget *parent)
    : QWidget(parent), m_kind(kind), m_color(color)
{
    setObjectName(QStringLiteral("SpotlightRowDot"));
    setFixedSize(SIZE, SIZE);
    // True only for a done item; a topic and an open item both give false.
    setProperty("done", kind == Kind::ItemDone);
}

SpotlightMark::~SpotlightMark() = default;

void SpotlightMark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Taken from a QRectF because QRect's centre is rounded to whole pixels: for 20 by 20 it would
    // be (9, 9) instead of (10, 10), and the mark would sit off centre.
    const QPointF centre = QRectF(rect()).center();
    switch (m_kind) {
    case Kind::Topic:
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(centre, 5.0, 5.0);
        break;
    case Kind::ItemToDo:
        painter.setPen(QPen(m_color, 1.6));
        painter.setBrush(Qt::NoBrush);
        // Half the pen lies outside the radius, so the ring reaches 6.5 + 0.8 = 7.3, close to the
        // 7.5 of the done disc.
        painter.drawEllipse(centre, 6.5, 6.5);
        break;
    case Kind::ItemDone: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(centre, 7.5, 7.5);
        // The tick, in white as on a ticked card's circle.
        QPainterPath tick;
        tick.moveTo(centre + QPointF(-3.4, 0.2));
        tick.lineTo(centre + QPointF(-1.0, 2.6));
        tick.lineTo(centre + QPointF(3.6, -2.4));
        painter.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
        break;
    }
    }
}

// ---------------------------------------------------------------- MatchLabel

MatchLabel::MatchLabel(const QString &text, const QString &query, QWidget *parent) : ElidedLabel(text, parent)
{
    // Spaces around the query don't count. An empty needle must stop here: it is found at every
    // position and would advance the loop below by zero, without end.
    const QString needle = query.trimmed();
    if (needle.isEmpty())
        return;
    for (qsizetype at = text.indexOf(needle, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(needle, at + needle.size(), Qt::CaseInsensitive))
        m_matches.append({at, needle.size()});
}

MatchLabel::~MatchLabel() = default;

void MatchLabel::paintEvent(QPaintEvent *event)
{
    // With nothing to highlight, the base class does the whole painting.
    if (m_matches.isEmpty()) {
        ElidedLabel::paintEvent(event);
        return;
    }
    // What QLabel shows: the text, cut with "…" where the width ends (the elided text
    // keeps the full text's start, so the match positions hold up to the cut).
    const QString shown = QLabel::text();
    // The ellipsis is one character and no part of the full text. "Photos…" has 7 characters and
    // keeps 6, so a match at 4 of length 5 is cut to 2, and one starting at 6 is left out.
    const qsizetype kept = shown == text() ? shown.size() : shown.size() - 1;
    const theme::Palette colors = theme::colors_for(theme::resolve_is_dark());
    QColor mark = theme::color(colors.primary);
    mark.setAlpha(HIGHLIGHT_ALPHA);
    QList<QTextLayout::FormatRange> ranges;
    for (const auto &[start, length] : m_matches) {
        // The matches were stored in ascending order, so the ones after this lie past the cut too.
        if (start >= kept)
            break;
        QTextLayout::FormatRange range;
        range.start = int(start);
        range.length = int(qMin(length, kept - start));
        range.format.setBackground(mark);
        ranges.append(range);
    }

    // A text layout takes a background for each range of characters. Alignment and direction come
    // from the label, so right-to-left text starts at the right edge.
    QTextLayout layout(shown, font());
    QTextOption option(QStyle::visualAlignment(layoutDirection(), alignment()));
    option.setTextDirection(layoutDirection());
    // Only one line is created below, so a wrapped remainder would not be drawn.
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.setFormats(ranges);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    const QRect area = contentsRect();
    // The full width is what gives right or centred alignment room to work in.
    line.setLineWidth(area.width());
    layout.endLayout();

    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    // Centres the line vertically: a 16 pixel line in a 20 pixel area starts 2 pixels down.
    const qreal top = area.top() + (area.height() - line.height()) / 2.0;
    layout.draw(&painter, QPointF(area.left(), top));
}

// ---------------------------------------------------------------- the row

namespace spotlight_row {

// Accepts "#" and exactly six hex digits, so "#1a2B3c" passes, while "red", "#fff" and an empty
// string give the default.
QColor safe_color(const QString &color)
{
    static const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    return QColor::fromString(hex.match(color).hasMatch() ? color : QString::fromLatin1(Topic::DEFAULT_COLOR));
}

// Returns the row without a parent, so the caller has to take ownership; the widgets inside belong
// to the row and go with it.
QWidget *make(const SearchResult &result, const QString &query, int height)
{
    const bool is_topic = result.kind == QLatin1String(KIND_TOPIC);
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("SpotlightRow"));
    row->setFixedHeight(height);
    row->setCursor(Qt::PointingHandCursor);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 6, 14, 6);
    layout->setSpacing(12);

    // The topic test comes first, so `is_done` has no say for a topic.
    const SpotlightMark::Kind kind = is_topic         ? SpotlightMark::Kind::Topic
                                     : result.is_done ? SpotlightMark::Kind::ItemDone
                                                      : SpotlightMark::Kind::ItemToDo;
    // The mark wears the topic's own colour, which no shared rule knows.
    auto *mark = new SpotlightMark(kind, safe_color(result.color), row);
    if (!is_topic)
        mark->setAccessibleName(ls::tr(result.is_done ? strings::FILTER_DONE : strings::FILTER_TODO));
    layout->addWidget(mark);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    // Long titles and descriptions end in an ellipsis instead of widening the card.
    // A step due for review says so first: picking it is the way to go over it again.
    const QString title_text = result.review_due
                                   ? ls::tr(strings::SPOTLIGHT_REVIEW_DUE, {{QStringLiteral("title"), result.title}})
                                   : result.title;
    // The matches are searched in the finished text, so their positions count the review wording
    // as well.
    auto *title = new MatchLabel(title_text, query, row);
    title->setObjectName(QStringLiteral("SpotlightRowTitle"));
    set_pixel_font(title, theme::TS_TITLE_MEDIUM, QFont::Medium);
    // The separator appears only with an excerpt: "Biology" and "cell walls" give "Biology · cell
    // walls".
    const QString subtitle_text =
        result.excerpt.isEmpty() ? result.subtitle : result.subtitle + QStringLiteral(" · ") + result.excerpt;
    auto *subtitle = new MatchLabel(subtitle_text, query, row);
    subtitle->setObjectName(QStringLiteral("SpotlightRowSubtitle"));
    set_pixel_font(subtitle, theme::TS_LABEL_MEDIUM);
    column->addWidget(title);
    column->addWidget(subtitle);
    // The stretch gives the texts all spare width and keeps the kind label at the row's end.
    layout->addLayout(column, 1);

    auto *kind_label = new QLabel(ls::tr(is_topic ? strings::SPOTLIGHT_KIND_TOPIC : strings::SPOTLIGHT_KIND_ITEM), row);
    kind_label->setObjectName(QStringLiteral("SpotlightRowKind"));
    kind_label->setTextFormat(Qt::PlainText);
    set_pixel_font(kind_label, theme::TS_LABEL_SMALL);
    layout->addWidget(kind_label);
    return row;
}

} // namespace spotlight_row
