/*
 * Checks the search over topics and roadmap items and the text matching beneath it. The tests of
 * order and content hand short record lists to search_service::search and compare the results. The
 * Unicode tests also use text_match directly: lower_next is run over the code points, and Needle
 * and compare_lowered are measured against plain QString::toLower copies of random texts. The
 * random numbers have a fixed seed, so a failure shows up again on the next run.
 */
#include "search_service.h"
#include "test_records.h"
#include "testsupport.h"
#include "text_match.h"

#include <QRandomGenerator>

namespace {

using testsupport::item;
using testsupport::topic;

// "topic:1" / "item:7" per result, for compact order checks.
QStringList keys(const QList<SearchResult> &results)
{
    QStringList out;
    for (const SearchResult &r : results)
        out.append(r.kind + QLatin1Char(':') + QString::number(r.id));
    return out;
}

// Lower-cases a whole text through text_match::lower_next, so the result can be compared with
// QString::toLower.
QString lowered_by_code_point(const QString &text)
{
    QString out;
    const auto *s = reinterpret_cast<const char16_t *>(text.utf16());
    // One unit would not be enough: U+0130 lowers to "i" plus U+0307, and a letter outside the BMP
    // takes a surrogate pair.
    char16_t buf[3];
    // The loop has no step of its own. lower_next moves i past the code point it has read and
    // returns how many units it wrote to buf.
    for (qsizetype i = 0; i < text.size();) {
        const int k = text_match::lower_next(s, i, text.size(), buf);
        out.append(reinterpret_cast<const QChar *>(buf), k);
    }
    return out;
}

} // namespace

class TestSearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void blankQuery_findsNothing_data()
    {
        QTest::addColumn<QString>("query");
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks") << QStringLiteral("   ");
        // U+3000 is the ideographic space, so blank means more than the ASCII blanks.
        QTest::newRow("tabs and line feeds") << QStringLiteral("\t\n \u3000");
    }
    void blankQuery_findsNothing()
    {
        QFETCH(QString, query);
        // The records hold blanks themselves: a query of three blanks, if it were not trimmed,
        // would find the description.
        const QList<Topic> topics{topic(1, QStringLiteral(" "), QStringLiteral("   "))};
        const QList<RoadmapItem> items{item(2, 1, QStringLiteral("  "))};
        QVERIFY(search_service::search(query, topics, items).isEmpty());
    }

    void ranking_equalThenPrefixThenContainsThenSecondary()
    {
        const QList<Topic> topics{
            topic(1, QStringLiteral("Intro to graphs")),                      // contains
            topic(2, QStringLiteral("Trees"), QStringLiteral("Not a graph")), // description only
            topic(3, QStringLiteral("graphs")),                               // begins with
            topic(4, QStringLiteral("Graph")),                                // equal
        };
        const QList<RoadmapItem> items{
            item(10, 2, QStringLiteral("Heaps"), QStringLiteral("graph of a heap")), // body only
            item(11, 2, QStringLiteral("GRAPH")),                                    // equal
            item(12, 2, QStringLiteral("Intro to graphs")),                          // contains
            item(13, 2, QStringLiteral("Sorting"), QStringLiteral("nothing")),
        };
        // The blanks around the query and its capital letter must make no difference.
        const auto results = search_service::search(QStringLiteral("  Graph "), topics, items);
        // Equal titles tie on "graph": the topic comes before the item.
        QCOMPARE(keys(results),
                 (QStringList{"topic:4", "item:11", "topic:3", "topic:1", "item:12", "item:10", "topic:2"}));
    }

    void ties_sortByLowerCasedTitleThenKeepTheGivenOrder()
    {
        // Topics 3 and 4 and items 5 and 7 all equal the query once lower-cased, so nothing but
        // the given order, topics first, can separate them. The other three only contain it and
        // follow by title: apple, beta, zeta.
        const QList<Topic> topics{topic(1, QStringLiteral("Zeta notes")), topic(2, QStringLiteral("apple notes")),
                                  topic(3, QStringLiteral("Notes")), topic(4, QStringLiteral("notes"))};
        const QList<RoadmapItem> items{item(5, 1, QStringLiteral("NOTES")), item(6, 1, QStringLiteral("Beta notes")),
                                       item(7, 1, QStringLiteral("notes"))};
        const auto results = search_service::search(QStringLiteral("notes"), topics, items);
        // Code point order of the raw titles would put "Zeta" before "apple".
        QCOMPARE(keys(results),
                 (QStringList{"topic:3", "topic:4", "item:5", "item:7", "topic:2", "item:6", "topic:1"}));
    }

    void results_carryTitlesSubtitlesAndColours()
    {
        const QList<Topic> topics{
            topic(1, QStringLiteral("Graphs"), QString(), QStringLiteral("#FF0000")),
            topic(2, QStringLiteral("Graph theory"), QStringLiteral("Vertices and edges"), QStringLiteral("#00FF00")),
        };
        // Topic 99 isn't in the list, so the second item has no topic to take its subtitle and
        // colour from.
        const QList<RoadmapItem> items{item(7, 1, QStringLiteral("Graph colouring")),
                                       item(8, 99, QStringLiteral("Graph search"))};
        // All four titles begin with the query, so their lower-cased text decides. A blank sorts
        // before "s", which puts "graph colouring", "graph search" and "graph theory" before
        // "graphs". The index checks below rely on this order.
        const auto results = search_service::search(QStringLiteral("graph"), topics, items);
        QCOMPARE(results.size(), 4);

        const SearchResult &colouring = results[0];
        QCOMPARE(colouring.kind, QStringLiteral("item"));
        QCOMPARE(colouring.id, 7);
        QCOMPARE(colouring.topic_id, 1);
        // An item borrows its topic's title as subtitle, and its colour too.
        QCOMPARE(colouring.subtitle, QStringLiteral("Graphs"));
        QCOMPARE(colouring.color, QStringLiteral("#FF0000"));

        const SearchResult &orphan = results[1];
        QCOMPARE(orphan.title, QStringLiteral("Graph search"));
        QCOMPARE(orphan.topic_id, 99);
        // Without a topic a fixed text and a default colour step in.
        QCOMPARE(orphan.subtitle, QStringLiteral("Roadmap item"));
        QCOMPARE(orphan.color, QStringLiteral("#1A73E8"));

        const SearchResult &theory = results[2];
        QCOMPARE(theory.kind, QStringLiteral("topic"));
        QCOMPARE(theory.id, 2);
        // A topic's result carries its own id as topic_id, so both kinds of result name a topic in
        // the same field.
        QCOMPARE(theory.topic_id, 2);
        QCOMPARE(theory.subtitle, QStringLiteral("Vertices and edges"));
        QCOMPARE(theory.color, QStringLiteral("#00FF00"));

        QCOMPARE(results[3].title, QStringLiteral("Graphs"));
        // This topic has no description, so a fixed word takes its place.
        QCOMPARE(results[3].subtitle, QStringLiteral("Topic"));
    }

    // Topics usually arrive ordered by id (binary search), but any order must work.
    void items_findTheirTopicWhateverTheTopicOrder_data()
    {
        QTest::addColumn<QList<qint64>>("topic_ids");
        QTest::newRow("by id") << QList<qint64>{1, 2, 3};
        QTest::newRow("shuffled") << QList<qint64>{3, 1, 2};
    }
    void items_findTheirTopicWhateverTheTopicOrder()
    {
        QFETCH(QList<qint64>, topic_ids);
        // The row without an id stands first in both orders, so the lookup has to cope with it
        // whether or not the ids are sorted.
        QList<Topic> topics{topic(std::nullopt, QStringLiteral("Draft"))};
        for (qint64 id : topic_ids)
            topics.append(topic(id, QStringLiteral("T%1").arg(id)));
        // All titles are equal, so the results keep the item order and the subtitles can be
        // compared by position. Topic 4 doesn't exist. No topic title contains "x", so only items
        // are found.
        const QList<RoadmapItem> items{item(10, 2, QStringLiteral("x")), item(11, 3, QStringLiteral("x")),
                                       item(12, 1, QStringLiteral("x")), item(13, 4, QStringLiteral("x"))};
        QStringList subtitles;
        for (const SearchResult &r : search_service::search(QStringLiteral("x"), topics, items))
            subtitles.append(r.subtitle);
        QCOMPARE(subtitles, (QStringList{"T2", "T3", "T1", "Roadmap item"}));
    }

    void rowsWithoutId_areSkipped()
    {
        const QList<Topic> topics{topic(std::nullopt, QStringLiteral("Graph")), topic(2, QStringLiteral("Graph"))};
        // Each list pairs a row without an id with one that has an id and the same title; only the
        // latter may come back.
        const QList<RoadmapItem> items{item(std::nullopt, 2, QStringLiteral("Graph")),
                                       item(5, 2, QStringLiteral("Graph"))};
        QCOMPARE(keys(search_service::search(QStringLiteral("graph"), topics, items)),
                 (QStringList{"topic:2", "item:5"}));
        // An item of a topic that has no id shows as an orphan.
        const auto orphan =
            search_service::search(QStringLiteral("x"), {topic(std::nullopt, "T")}, {item(1, 0, QStringLiteral("x"))});
        // A topic without an id must not be taken for topic 0, or the subtitle would be "T". The
        // topic's title doesn't contain "x", so first() is the item.
        QCOMPARE(orphan.first().subtitle, QStringLiteral("Roadmap item"));
    }

    void nonAsciiText_isFoldedBothWays_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("rank"); // 0 equal, 1 prefix, 2 inside, -1 no match
        QTest::newRow("umlaut prefix") << QStringLiteral("\u00c4rger im Alltag") << QStringLiteral("\u00e4rg") << 1;
        QTest::newRow("upper-case query") << QStringLiteral("\u00e4rger") << QStringLiteral("\u00c4RGER") << 0;
        QTest::newRow("greek") << QStringLiteral("\u039b\u039f\u0393\u039f\u03a3")
                               << QStringLiteral("\u03bb\u03bf\u03b3") << 1;
        // U+212A lowers to a plain "k", so an ASCII query has to find it: "5 k units" holds "k u"
        // from position 2.
        QTest::newRow("kelvin sign") << QStringLiteral("5 \u212a units") << QStringLiteral("k u") << 2;
        // Lowering makes the text longer here: one unit becomes "i" and U+0307, and the query
        // spells out both.
        QTest::newRow("dotted capital I") << QStringLiteral("\u0130stanbul") << QStringLiteral("i\u0307st") << 1;
        // Each letter is a surrogate pair, so folding single units would miss the match.
        QTest::newRow("deseret, outside the BMP")
            << QStringLiteral("\U00010400\U00010401") << QStringLiteral("\U00010428\U00010429") << 0;
        // Only case is folded: "é" and "e" stay different letters.
        QTest::newRow("no folding of accents") << QStringLiteral("Caf\u00e9") << QStringLiteral("cafe") << -1;
        QTest::newRow("longer than the title") << QStringLiteral("Tree") << QStringLiteral("trees") << -1;
    }
    void nonAsciiText_isFoldedBothWays()
    {
        QFETCH(QString, title);
        QFETCH(QString, query);
        QFETCH(int, rank);
        // The title matches none of the queries, so a single result must be the item.
        const QList<Topic> topics{topic(1, QStringLiteral("Holder"))};
        const QList<RoadmapItem> items{item(1, 1, title)};
        const auto results = search_service::search(query, topics, items);
        if (rank < 0) {
            QVERIFY(results.isEmpty());
            return;
        }
        QCOMPARE(results.size(), 1);
        // The query is trimmed by hand, because here the needle is built without going through
        // search().
        const text_match::Needle needle(QStringView(query).trimmed());
        // The rank column holds the numeric values of Needle::Match, so Equal, Prefix and Inside
        // have to be 0, 1 and 2. The title goes in as it is, since find_in does the folding.
        QCOMPARE(int(needle.find_in(title)), rank);
    }

    // The on-the-fly lower-casing must agree with QString::toLower for every code point,
    // and the scanner relies on only U+0130 and U+212A lowering from non-ASCII to ASCII.
    void lowerNext_agreesWithQStringToLower()
    {
        for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
            // Surrogate halves are no characters by themselves, so the range is left out.
            if (cp >= 0xD800 && cp <= 0xDFFF)
                continue;
            // (QString::fromUcs4 would drop U+FEFF as a byte order mark.)
            QString text;
            // Above U+FFFF a code point takes two units: U+10400 becomes D801 and DC00.
            if (QChar::requiresSurrogates(cp)) {
                text.append(QChar(QChar::highSurrogate(cp)));
                text.append(QChar(QChar::lowSurrogate(cp)));
            } else {
                text.append(QChar(char16_t(cp)));
            }
            const QString lowered = lowered_by_code_point(text);
            // At least four hex digits, filled up with zeros: 0x41 gives "U+0041".
            const QString where = QStringLiteral("U+%1").arg(quint32(cp), 4, 16, QLatin1Char('0'));
            if (lowered != text.toLower())
                QFAIL(qPrintable(where));
            // Looking at the first unit is enough for U+0130 too, since its "i" comes before the
            // U+0307. A further such code point would break what the scanner relies on, so it
            // fails by name.
            if (cp >= 0x80 && lowered.front().unicode() < 0x80 && cp != 0x130 && cp != 0x212A)
                QFAIL(qPrintable(where + QStringLiteral(" lowers to ASCII")));
        }
    }

    // Random texts over an alphabet full of traps (case pairs, the Kelvin sign, the dotted
    // capital I, surrogate pairs), long enough to cross the 8-unit scanning blocks,
    // checked against lower-casing whole copies.
    void matching_agreesWithLowerCasedCopies()
    {
        // "@" and "`" sit just before "A" and "a" in ASCII and differ from each other only in the
        // case bit, so folding by setting that bit alone would make them equal.
        const QStringList alphabet{"a",          "A",          "b",      "k",      "K",      "\u212a", "i",
                                   "I",          "\u0130",     "\u0307", "\u00e4", "\u00c4", " ",      "-",
                                   "\U00010400", "\U00010428", "z",      "@",      "`",      "\u2014", "\u0398",
                                   "\u03b8",     "ik",         "Ki",     "\u0130k"};
        QRandomGenerator random(20261215);
        // max_len counts picks, not units: "ik" adds two units with one pick. The bound is
        // inclusive and the length may be 0, so empty texts and queries occur as well.
        const auto random_text = [&](int max_len) {
            QString text;
            const int len = random.bounded(max_len + 1);
            for (int i = 0; i < len; ++i)
                text += alphabet[random.bounded(int(alphabet.size()))];
            return text;
        };
        using Match = text_match::Needle::Match;
        for (int round = 0; round < 20000; ++round) {
            // Long texts and queries of at most four picks, so matches come up often enough beside
            // the misses.
            const QString haystack = random_text(40);
            const QString query = random_text(4);
            const QString lowered = haystack.toLower();
            const QString needle_text = query.toLower();
            Match expected = Match::None;
            // An empty query is expected to match nothing, although indexOf would report it at
            // position 0.
            if (!needle_text.isEmpty()) {
                // Equal is tested before the position, because an equal text is also found at 0
                // and would otherwise pass for a prefix.
                const qsizetype at = lowered.indexOf(needle_text);
                if (lowered == needle_text)
                    expected = Match::Equal;
                else if (at == 0)
                    expected = Match::Prefix;
                else if (at > 0)
                    expected = Match::Inside;
            }
            // The query isn't trimmed here: a lone blank is a real needle and must be found like
            // any other text.
            const Match got = text_match::Needle(query).find_in(haystack);
            if (got != expected)
                QFAIL(qPrintable(QStringLiteral("query '%1' in '%2'").arg(query, haystack)));

            const QString other = random_text(6);
            // The expected order is by code point, so both copies are turned into UCS-4 before
            // they are compared.
            const QList<uint> a = haystack.toLower().toUcs4();
            const QList<uint> b = other.toLower().toUcs4();
            const int want =
                a == b ? 0 : (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end()) ? -1 : 1);
            const int have = text_match::compare_lowered(haystack, other);
            // Reduces the result to its sign, as only smaller, equal or greater matters and not
            // the size of the number.
            if ((have > 0) - (have < 0) != want)
                QFAIL(qPrintable(QStringLiteral("compare '%1' '%2'").arg(haystack, other)));
        }
    }
};

TW_TEST_MAIN(TestSearch)
#include "tst_search.moc"
