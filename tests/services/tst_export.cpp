/*
 * Checks the text that the Markdown export returns and the files that the Markdown and PDF exports
 * write. Markdown is compared character by character against table rows. PDFs go into a temporary
 * folder per test and are read back through the command line tools pdfinfo and pdftotext, which
 * must be installed and on the search path. The helpers turn that tool output into a page count or
 * a plain run of words, so the PDF checks depend on content and reading order instead of exact
 * positions. The interface language is shared between tests, so the one that changes it sets
 * English again before it checks anything.
 */
#include "export/export_service.h"
#include "locale_service.h"
#include "test_records.h"
#include "testsupport.h"

#include <QDate>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using export_service::ItemsByTopic;

namespace {

using testsupport::topic;

// Sets just the fields given here and leaves the others, such as the id, at their defaults. The
// export finds items through their key in ItemsByTopic, so tests use the same topic id for the key
// and the item.
RoadmapItem item(qint64 topic_id, const QString &title, int minutes, bool done)
{
    RoadmapItem i;
    i.topic_id = topic_id;
    i.title = title;
    i.estimated_minutes = minutes;
    i.is_done = done;
    return i;
}

// Returns the tool's standard output. A failure comes back as text such as "<pdfinfo failed: ...>"
// instead of an exception, so the caller's comparison fails and shows the reason in its message.
QString run_tool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // A tool that can't be started also makes waitForFinished return false, so a missing program
    // ends up in the failure text as well.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>").arg(program, QString::fromUtf8(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Takes the number after "Pages:" in pdfinfo's output, so "Pages:   3" gives 3. Without such a
// line, as after a failed run, the result is -1, which no expected page count matches.
int page_count(const QString &pdf)
{
    for (const QString &line : run_tool(QStringLiteral("pdfinfo"), {pdf}).split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("Pages:")))
            return line.mid(6).trimmed().toInt();
    }
    return -1;
}

// The words of a page range, one blank between them, so line wrapping and layout spacing
// don't matter.
QString pdf_words(const QString &pdf, int first = 0, int last = 0)
{
    // Pages count from 1, so a first page of 0 means the whole document, and the last page is then
    // ignored.
    QStringList arguments;
    if (first > 0)
        arguments << QStringLiteral("-f") << QString::number(first) << QStringLiteral("-l") << QString::number(last);
    // The dash as output file makes pdftotext write to standard output, where run_tool picks the
    // text up.
    arguments << pdf << QStringLiteral("-");
    return run_tool(QStringLiteral("pdftotext"), arguments).simplified();
}

// Bundles both arguments of export_markdown so that one table column can carry them.
struct MarkdownCase
{
    QList<Topic> topics;
    ItemsByTopic items;
};

} // namespace

// QTest stores column values as QVariant, which needs the type registered. The macro has to stand
// at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(MarkdownCase)

class TestExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void markdown_isByteExact_data()
    {
        QTest::addColumn<MarkdownCase>("input");
        QTest::addColumn<QString>("expected");

        const ItemsByTopic graphs_items{{1, {item(1, "BFS", 30, true), item(1, "DFS", 45, false)}}};
        // The mark says the descriptions are quoted and the names and titles escaped.
        const QString mark = QStringLiteral("<!-- Trailwright checklist export, format 2 -->\n\n");
        QTest::newRow("the Graphs example")
            << MarkdownCase{{topic(1, "Graphs", "Basics")}, graphs_items}
            << mark + QStringLiteral("# Graphs\n\n> Basics\n\n## Items\n\n- [x] BFS (30 min)\n- [ ] DFS (45 min)");
        // Without topics the result is fully empty: even the format mark is left out, although
        // items are passed in.
        QTest::newRow("no topics") << MarkdownCase{{}, graphs_items} << QString();
        // With no items the text ends in the line break after the "Items" heading. With items it
        // ends right after the last item, without a line break.
        QTest::newRow("empty description, no items")
            << MarkdownCase{{topic(1, "Graphs")}, {}} << mark + QStringLiteral("# Graphs\n\n## Items\n");
        // Sections follow the order of the list, not the ids: topic 2 comes before topic 1. The
        // separator stands between sections only, and the mark appears once at the top.
        QTest::newRow("two topics, one separator")
            << MarkdownCase{{topic(2, "Trees"), topic(1, "Graphs", "Basics")}, graphs_items}
            << mark + QStringLiteral("# Trees\n\n## Items\n\n---\n# Graphs\n\n> Basics\n\n## Items\n\n"
                                     "- [x] BFS (30 min)\n- [ ] DFS (45 min)");
        QTest::newRow("items of an unknown topic ignored")
            << MarkdownCase{{topic(1, "Graphs", "Basics")}, {{7, {item(7, "Stray", 5, false)}}}}
            << mark + QStringLiteral("# Graphs\n\n> Basics\n\n## Items\n");
        // A topic that has no id yet looks its items up under key 0. An estimate of 0 is still
        // printed as "(0 min)".
        QTest::newRow("topic without id takes the items of 0")
            << MarkdownCase{{topic(std::nullopt, "Draft")}, {{0, {item(0, "First", 0, false)}}}}
            << mark + QStringLiteral("# Draft\n\n## Items\n\n- [ ] First (0 min)");
        // The empty description line becomes a bare ">" without a trailing blank, and the two
        // leading blanks of the last line survive after "> ". Quoting keeps "---" and "## Items"
        // in a description apart from the export's own separator and heading.
        QTest::newRow("Markdown in names and titles kept, each description line quoted")
            << MarkdownCase{{topic(1, "# C++ *templates* \u2014 [draft]", "Line one\n\n---\n  ## Items")},
                            {{1, {item(1, "[x] <b>", 1500, true)}}}}
            << mark + QStringLiteral("# # C++ *templates* \u2014 [draft]\n\n> Line one\n>\n> ---\n>   ## Items\n\n"
                                     "## Items\n\n- [x] [x] <b> (1500 min)");
        // A real line break turns into a backslash and a letter, while a backslash already in the
        // text is doubled. The title's own backslash and "n" therefore stay distinguishable from
        // an escaped line break.
        QTest::newRow("line breaks and backslashes in names and titles escaped")
            << MarkdownCase{{topic(1, "C:\\notes\nsecond line")}, {{1, {item(1, "one\r\ntwo \\n", 5, false)}}}}
            << mark + QStringLiteral("# C:\\\\notes\\nsecond line\n\n## Items\n\n- [ ] one\\r\\ntwo \\\\n (5 min)");
    }
    void markdown_isByteExact()
    {
        QFETCH(MarkdownCase, input);
        QFETCH(QString, expected);
        QCOMPARE(export_service::export_markdown(input.topics, input.items), expected);
    }

    void writeMarkdown_writesUtf8AndReportsUnwritablePaths()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("progress.md"));
        const QList<Topic> topics{topic(1, QStringLiteral("\u00c4rger \u2014 Japanese \u65e5\u672c"))};
        export_service::write_markdown(topics, {}, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file is opened without the Text flag, so the raw bytes are compared and a changed
        // line ending or an added byte order mark would fail here.
        QCOMPARE(file.readAll(), export_service::export_markdown(topics, {}).toUtf8());

        // The parent folders don't exist in the fresh temporary folder, so opening the file fails
        // whatever rights the user has.
        const QString unwritable = dir.filePath(QStringLiteral("missing/folder/progress.md"));
        QVERIFY_THROWS_EXCEPTION(export_service::ExportError, export_service::write_markdown(topics, {}, unwritable));
    }

    void pdf_withoutTopics_isOnePageWithTitleAndDate()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("empty.pdf"));
        export_service::export_pdf({}, {}, path);
        QCOMPARE(page_count(path), 1);
        QCOMPARE(pdf_words(path), QStringLiteral("Trailwright \u2014 Learning Progress ") +
                                      QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    }

    void pdf_holdsHeadingsDescriptionsAndItemLines()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("progress.pdf"));
        // Puts a file that is no PDF at the target path. If the export didn't replace it, pdfinfo
        // would find no page count and the first check would fail.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older file that must be replaced");
        old.close();

        const QList<Topic> topics{topic(1, "Graphs", "Basics of graph search"), topic(2, "Trees"),
                                  topic(3, "\u00c4rger & <Stress>")};
        // Topic 2 has no entry and must still show its heading. Key 9 belongs to no topic, so
        // "Stray" must not appear; comparing all the words of the file proves that.
        const ItemsByTopic items{{1, {item(1, "BFS", 30, true), item(1, "DFS", 45, false)}},
                                 {3, {item(3, "Breathe", 5, false)}},
                                 {9, {item(9, "Stray", 1, false)}}};
        export_service::export_pdf(topics, items, path);

        QCOMPARE(page_count(path), 1);
        QCOMPARE(pdf_words(path), QStringLiteral("Trailwright \u2014 Learning Progress ") +
                                      QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) +
                                      QStringLiteral(" Graphs Basics of graph search [Done] BFS (30 min) "
                                                     "[Todo] DFS (45 min) Trees \u00c4rger & <Stress> "
                                                     "[Todo] Breathe (5 min)"));
    }

    void pdf_speaksTheInterfaceLanguage_markdownStaysEnglish()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("fortschritt.pdf"));
        const QList<Topic> topics{topic(1, "Graphs")};
        const ItemsByTopic items{{1, {item(1, "BFS", 30, true), item(1, "DFS", 45, false)}}};
        // Both exports run while German is set: the PDF must follow the language and the Markdown
        // must not.
        locale_service::set_locale(QStringLiteral("de"));
        export_service::export_pdf(topics, items, path);
        const QString markdown = export_service::export_markdown(topics, items);
        // Goes back to English before the checks, because a failing QCOMPARE leaves the function
        // at once and would otherwise leave German set for the tests that follow.
        locale_service::set_locale(QStringLiteral("en"));

        // The PDF sets "ff" as one ligature glyph.
        const QString words = pdf_words(path).replace(QChar(0xFB00), QLatin1String("ff"));
        QCOMPARE(words, QStringLiteral("Trailwright \u2014 Lernfortschritt ") +
                            QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) +
                            QStringLiteral(" Graphs [Erledigt] BFS (30 min) [Offen] DFS (45 min)"));
        QVERIFY(markdown.contains(QStringLiteral("- [x] BFS (30 min)\n- [ ] DFS (45 min)")));
    }

    void pdf_flowsLongRoadmapsOntoFurtherPages()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("long.pdf"));
        QList<RoadmapItem> steps;
        // Even steps are done, so step 150 carries "[Done]". Each estimate equals its step number,
        // which makes the lines easy to tell apart.
        for (int i = 1; i <= 150; ++i)
            steps.append(item(1, QStringLiteral("Step %1").arg(i), i, i % 2 == 0));
        export_service::export_pdf({topic(1, "Marathon", QString(40, QLatin1Char('x')))}, {{1, steps}}, path);
        const int pages = page_count(path);
        // Only a lower bound, since the exact number of pages depends on fonts and line heights.
        QVERIFY2(pages >= 3, qPrintable(QString::number(pages)));
        const QString last_page = pdf_words(path, pages, pages);
        QVERIFY2(last_page.endsWith(QStringLiteral("[Done] Step 150 (150 min)")), qPrintable(last_page));
        // Every line is there once, across all pages.
        const QString all = pdf_words(path);
        // The opening bracket ends the number: "Step 1 (" doesn't match inside "Step 10 (" or
        // "Step 100 (".
        for (int i = 1; i <= 150; ++i)
            QCOMPARE(all.count(QStringLiteral("Step %1 (").arg(i)), 1);
    }

    // However the topics fall on the pages, no page ends with a topic's heading: it moves
    // to the next page with its first item line.
    void pdf_neverLeavesAHeadingAloneAtAPageBottom()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("headings.pdf"));
        QList<Topic> topics;
        ItemsByTopic items;
        QStringList headings;
        // Topics of 1 to 7 lines: the headings land at every height of a page.
        for (int t = 1; t <= 60; ++t) {
            // Padding to two digits gives Heading01 to Heading60, so no name is the beginning of
            // another and counting occurrences stays exact.
            const QString name = QStringLiteral("Heading%1").arg(t, 2, 10, QLatin1Char('0'));
            headings << name;
            topics.append(topic(t, name, {}));
            // Topic 6 gets 7 lines and topic 7 gets 1. Over all 60 topics that makes 238 item
            // lines plus 60 headings.
            for (int i = 0; i < 1 + t % 7; ++i)
                items[t].append(item(t, QStringLiteral("Line %1.%2").arg(t).arg(i), 10, false));
        }
        export_service::export_pdf(topics, items, path);
        const int pages = page_count(path);
        QVERIFY2(pages >= 4, qPrintable(QString::number(pages)));
        for (int page = 1; page <= pages; ++page) {
            // Calls the tool directly because pdf_words joins all lines into one, while this check
            // needs the last line of each page.
            const QString text = run_tool(QStringLiteral("pdftotext"),
                                          {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(page),
                                           QStringLiteral("-l"), QString::number(page), path, QStringLiteral("-")});
            QStringList lines;
            for (const QString &line : text.split(QLatin1Char('\n'))) {
                // pdftotext closes each page with a form feed, which would otherwise count as the
                // last line and hide a heading above it.
                if (!line.trimmed().isEmpty() && !line.contains(QChar(0x0C)))
                    lines << line.trimmed();
            }
            QVERIFY2(!lines.isEmpty(), qPrintable(QString::number(page)));
            QVERIFY2(!headings.contains(lines.last()),
                     qPrintable(QStringLiteral("page %1 ends with %2").arg(page).arg(lines.last())));
        }
        // Nothing was lost or doubled by the moves.
        const QString all = pdf_words(path);
        // Each topic has at least one item, so a blank always follows its heading in the joined
        // words.
        for (const QString &name : std::as_const(headings))
            QCOMPARE(all.count(name + QLatin1Char(' ')), 1);
    }

    void pdf_unwritablePath_throwsAndCreatesNothing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("no/such/folder/out.pdf"));
        QVERIFY_THROWS_EXCEPTION(export_service::ExportError,
                                 export_service::export_pdf({topic(1, "Graphs")}, {}, path));
        // The failed export must not leave a file behind at the target path.
        QVERIFY(!QFile::exists(path));
    }
};

TW_TEST_MAIN(TestExport)
#include "tst_export.moc"
