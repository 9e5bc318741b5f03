// Markdown checklists read into topics: the program's own export, other people's files
// and the odd ones, without a backend.
#include "testsupport.h"

#include "backup/backup_file.h"
#include "checklist_markdown.h"
#include "export/export_service.h"

#include <QTemporaryDir>

namespace md = checklist_markdown;

namespace {

// "title|minutes|done|notes" per item, for compact expectations.
QStringList described(const QList<md::Item> &items)
{
    // One line per item, in the order given, so a single QCOMPARE checks titles, minutes, ticks,
    // notes, order and number of items together. Notes keep their line breaks inside the string.
    QStringList lines;
    for (const md::Item &item : items) {
        lines.append(QStringLiteral("%1|%2|%3|%4")
                         .arg(item.title)
                         .arg(item.estimated_minutes)
                         .arg(item.done ? QStringLiteral("x") : QStringLiteral(" "), item.notes));
    }
    return lines;
}

} // namespace

// Each slot builds its own input and the class holds no members, so the tests can run alone or in
// any order.
class TestChecklistImport final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before parse() and then runs parse() once for each row. The items column
    // is in the form described() gives, where 30 minutes is what an item without an estimate gets.
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QStringList>("items");

        // With no task items present, bullets of all three kinds and numbers followed by a dot or
        // a bracket count alike, even across blank lines. 1h 30m becomes 60 + 30 = 90. The
        // paragraph between heading and list becomes the description.
        QTest::newRow("every list form in order, with estimates, when the file has no task items")
            << QStringLiteral("# Rust\n\nSome words first.\n\n- Ownership (45 min)\n- Borrowing (1h 30m)\n\n"
                              "* Lifetimes\n\n1. Traits (2 hours)\n2) Macros (90min)\n\n+ Async\n")
            << QStringLiteral("Rust") << QStringLiteral("Some words first.")
            << QStringList{QStringLiteral("Ownership|45| |"), QStringLiteral("Borrowing|90| |"),
                           QStringLiteral("Lifetimes|30| |"), QStringLiteral("Traits|120| |"),
                           QStringLiteral("Macros|90| |"),    QStringLiteral("Async|30| |")};
        // One task item is enough to change what counts: the plain link bullet gives no item here,
        // though it would in the row above. A capital X ticks as well as a small one.
        QTest::newRow("task items are the steps, with their ticks; plain bullets beside them are not")
            << QStringLiteral(
                   "# Rust\n- [ ] Ownership (45 min)\n- [x] Borrowing (1h 30m)\n- [Docs](https://a.example)\n"
                   "- [X] Async\n")
            << QStringLiteral("Rust") << QString()
            << QStringList{QStringLiteral("Ownership|45| |"), QStringLiteral("Borrowing|90|x|"),
                           QStringLiteral("Async|30|x|")};
        // The nested task item stays in the parent's notes and adds no third item. It comes first
        // there although the prose precedes it in the file, with a blank line between them. The
        // indent, two spaces or a tab, is taken off.
        QTest::newRow("indented text becomes the item's notes, nested task items its sub-steps")
            << QStringLiteral("# Plan\n- [ ] Read chapter 1\n  Focus on the proofs.\n\n  - [ ] exercise 1.2\n"
                              "- [x] Chapter 2\n\tTabbed note\n")
            << QStringLiteral("Plan") << QString()
            << QStringList{QStringLiteral("Read chapter 1|30| |- [ ] exercise 1.2\n\nFocus on the proofs."),
                           QStringLiteral("Chapter 2|30|x|Tabbed note")};
        // The mark before the # must neither hide the heading nor end up in the name. The last
        // line ends in a lone CR, which must not stay in its title.
        QTest::newRow("CRLF and CR line ends, a byte-order mark")
            << QStringLiteral("\uFEFF# Go\r\n\r\n- [x] Tour (1h)\r\n  note\r\n- [ ] Effective Go\r")
            << QStringLiteral("Go") << QString()
            << QStringList{QStringLiteral("Tour|60|x|note"), QStringLiteral("Effective Go|30| |")};
        QTest::newRow("right-to-left text")
            << QStringLiteral("# خطة الدراسة\n- [ ] مقدمة في الجبر (45 min)\n- [x] תרגילים ראשונים\n")
            << QStringLiteral("خطة الدراسة") << QString()
            << QStringList{QStringLiteral("مقدمة في الجبر|45| |"), QStringLiteral("תרגילים ראשונים|30|x|")};
        // Only a closing bracket that reads as a time is taken off, so (part 1) stays while (20
        // min) goes. The result is held within 1 to 1440: 0 gives 1, and 24h 1m is 1441 and gives
        // 1440. A title that is nothing but an estimate is kept, with the default 30, and the
        // bullet without text is dropped, so twelve bullets give eleven items.
        QTest::newRow("odd estimates stay in the title unless they are estimates; out of range ones are clamped")
            << QStringLiteral("## Odd\n- Published (2019)\n- Half (1.5h)\n- Zero (0 min)\n- Spaced ( 45 MIN )\n"
                              "- Short (1h30)\n- Words (about an hour)\n- Huge (99999999 min)\n- (30 min)\n"
                              "- Intro (part 1) (20 min)\n- \n- Day (24h)\n- Longer (24h 1m)\n")
            << QStringLiteral("Odd") << QString()
            << QStringList{QStringLiteral("Published (2019)|30| |"),
                           QStringLiteral("Half|90| |"),
                           QStringLiteral("Zero|1| |"),
                           QStringLiteral("Spaced|45| |"),
                           QStringLiteral("Short|90| |"),
                           QStringLiteral("Words (about an hour)|30| |"),
                           QStringLiteral("Huge|1440| |"),
                           QStringLiteral("(30 min)|30| |"),
                           QStringLiteral("Intro (part 1)|20| |"),
                           QStringLiteral("Day|1440| |"),
                           QStringLiteral("Longer|1440| |")};
        // parse() passes "My plan.md" for every row, but only this one has no heading, so the name
        // comes from the file without its suffix.
        QTest::newRow("no heading: the file's name")
            << QStringLiteral("- [ ] one\n- [ ] two\n") << QStringLiteral("My plan") << QString()
            << QStringList{QStringLiteral("one|30| |"), QStringLiteral("two|30| |")};
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(QString, description);
        QFETCH(QStringList, items);
        const QList<md::Topic> topics = md::parse(text, QStringLiteral("My plan.md"));
        // QCOMPARE leaves the test when it fails, so first() below is not reached on an empty
        // list.
        QCOMPARE(topics.size(), 1);
        QCOMPARE(topics.first().name, name);
        QCOMPARE(topics.first().description, description);
        QCOMPARE(described(topics.first().items), items);
    }

    void nothingToImport_givesNoTopic()
    {
        // The last text is not blank, yet prose without a list item makes no topic either.
        for (const QString &text : {QString(), QStringLiteral("\n \r\n\t\n"), QStringLiteral("Just a paragraph.\n")})
            QVERIFY2(md::parse(text, QStringLiteral("notes.md")).isEmpty(), qPrintable(text));
    }

    // Whatever the export writes about a topic (but notes) reads back the same.
    void ownExport_readsBackTheSameTopics()
    {
        QList<Topic> topics;
        export_service::ItemsByTopic items;
        const auto add_topic = [&](qint64 id, const QString &name, const QString &description) {
            Topic topic;
            topic.id = id;
            topic.name = name;
            topic.description = description;
            topics.append(topic);
        };
        // The list for a topic appears in the map with its first item, so topics 2 and 5 have no
        // entry at all and the export has to cope with that.
        const auto add_item = [&](qint64 topic_id, const QString &title, int minutes, bool done) {
            RoadmapItem item;
            item.topic_id = topic_id;
            item.title = title;
            item.estimated_minutes = minutes;
            item.is_done = done;
            items[topic_id].append(item);
        };
        add_topic(1, QStringLiteral("Algorithms"), QStringLiteral("Two lines\nof description"));
        // Brackets in a title must not be taken for the estimate the export adds: this one must
        // come back as 45 minutes and the next as 90, not 45, both with their titles whole.
        add_item(1, QStringLiteral("Big-O (part 1)"), 45, true);
        add_item(1, QStringLiteral("Read (45 min) twice"), 90, false);
        add_item(1, QStringLiteral("Sorting"), 1440, false);
        add_topic(2, QStringLiteral("Empty, no description"), QString());
        add_topic(3, QStringLiteral("العربية"), QStringLiteral("وصف"));
        add_item(3, QStringLiteral("الدرس الأول"), 600, true);
        // Lines that would end a section or its description, and text that only survives
        // when nothing is trimmed.
        add_topic(4, QStringLiteral("  Two\nline name \\ "),
                  QStringLiteral("---\n## Items\n\n  indented\n# not a topic\n- [ ] not an item (5 min)\n\n"));
        add_item(4, QStringLiteral("  starts with spaces"), 5, false);
        // A real line break and a backslash followed by n stand in the same title and must come
        // back as different things. The title also ends like an estimate, but the minutes are 30.
        add_item(4, QStringLiteral("two\nlines \\n (45 min)"), 30, true);
        // An empty title survives in an export, unlike the empty bullet in parse_data().
        add_item(4, QString(), 1, false);
        // The name is the same text that separates topics in an older export, and the description
        // is a lone line break that must not shrink to nothing.
        add_topic(5, QStringLiteral("---"), QStringLiteral("\n"));

        const QList<md::Topic> read =
            md::parse(export_service::export_markdown(topics, items), QStringLiteral("export.md"));
        QCOMPARE(read.size(), topics.size());
        QCOMPARE(
            md::read(export_service::export_markdown(topics, items), QStringLiteral("export.md")).per_section.size(),
            0);
        for (qsizetype t = 0; t < topics.size(); ++t) {
            QCOMPARE(read.at(t).name, topics.at(t).name);
            QCOMPARE(read.at(t).description, topics.at(t).description);
            // value() gives an empty list for a topic without an entry. Comparing the sizes first
            // keeps the at() calls below within range.
            const QList<RoadmapItem> expected = items.value(*topics.at(t).id);
            QCOMPARE(read.at(t).items.size(), expected.size());
            for (qsizetype i = 0; i < expected.size(); ++i) {
                QCOMPARE(read.at(t).items.at(i).title, expected.at(i).title);
                QCOMPARE(read.at(t).items.at(i).estimated_minutes, expected.at(i).estimated_minutes);
                QCOMPARE(read.at(t).items.at(i).done, expected.at(i).is_done);
            }
        }
    }

    // Exports written before descriptions were quoted read as they always did.
    void olderExport_readsAsBefore()
    {
        // The description stands unquoted and runs until the Items heading, and the rule line
        // starts the next topic. The second topic has only blank lines there, which read as no
        // description, and it is kept although it has no items.
        const QString older = QStringLiteral("# Graphs\n\nBasics\nof search\n\n## Items\n\n- [x] BFS (30 min)\n"
                                             "- [ ] DFS (part 2) (45 min)\n---\n# Empty\n\n\n\n## Items\n");
        const QList<md::Topic> read = md::parse(older, QStringLiteral("progress.md"));
        QCOMPARE(read.size(), 2);
        QCOMPARE(read.at(0).name, QStringLiteral("Graphs"));
        QCOMPARE(read.at(0).description, QStringLiteral("Basics\nof search"));
        QCOMPARE(described(read.at(0).items),
                 (QStringList{QStringLiteral("BFS|30|x|"), QStringLiteral("DFS (part 2)|45| |")}));
        QCOMPARE(read.at(1).name, QStringLiteral("Empty"));
        QCOMPARE(read.at(1).description, QString());
        QVERIFY(read.at(1).items.isEmpty());
    }

    // A file of the largest size accepted reads whole; a byte more is refused unread.
    void fiveMegabyteFile_isReadAndOneByteMoreRefused()
    {
        QTemporaryDir dir;
        const QByteArray line = "- [ ] A step of a long roadmap (25 min)\n";
        QByteArray text = "# Long\n";
        // Whole lines are added while they fit and line breaks fill the rest, so the size is
        // exactly the limit and no item is cut short. With a limit of 100, the 7 byte heading and
        // two 40 byte lines make 87, and 13 line breaks follow.
        while (text.size() + line.size() <= md::MAX_FILE_BYTES)
            text += line;
        text += QByteArray(md::MAX_FILE_BYTES - text.size(), '\n');
        QCOMPARE(text.size(), md::MAX_FILE_BYTES);
        const QString path = dir.filePath(QStringLiteral("long.md"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();

        const QList<md::Topic> topics =
            md::parse(QString::fromUtf8(backup::read_limited(path, md::MAX_FILE_BYTES)), QStringLiteral("long.md"));
        QCOMPARE(topics.size(), 1);
        // The 7 is the length of the heading line. The division rounds down, just as the loop
        // stops before a line that would not fit: (100 - 7) / 40 is 2.
        QCOMPARE(topics.first().items.size(), (md::MAX_FILE_BYTES - 7) / line.size());
        QCOMPARE(topics.first().items.last().estimated_minutes, 25);

        QVERIFY(file.open(QIODevice::Append));
        file.write("\n");
        file.close();
        // A call that returns reaches QFAIL. The reason is compared too, so a FileError raised for
        // something other than the size does not pass.
        try {
            backup::read_limited(path, md::MAX_FILE_BYTES);
            QFAIL("a file over the limit was read");
        } catch (const backup::FileError &error) {
            QCOMPARE(error.reason(), backup::FileError::Reason::TooLarge);
        }
    }
};

TW_TEST_MAIN(TestChecklistImport)
#include "tst_checklist_import.moc"
