// How other people's Markdown roadmaps read into topics: which list items are steps and
// sub-steps, what titles and notes hold, headings and sections, tables, estimates and the
// encodings files come in.
#include "testsupport.h"

#include "checklist_estimate.h"
#include "checklist_markdown.h"
#include "substeps.h"
#include "text_decoding.h"

#include <QStringEncoder>

namespace md = checklist_markdown;

namespace {

// "title|minutes|x|subs": minutes "-" when none was read, subs as "x:title;o:title".
QStringList steps_of(const QList<md::Item> &items)
{
    QStringList lines;
    for (const md::Item &item : items) {
        QStringList subs;
        // Sub-steps are not taken from a field of the item but read back out of its notes, so a
        // row fails both when the notes lose a box and when substeps::read misses one.
        for (const substeps::SubStep &sub : substeps::read(item.notes))
            subs.append((sub.done ? QStringLiteral("x:") : QStringLiteral("o:")) + sub.title);
        // The four-string arg() fills all the places in one pass, so a title that itself holds %2
        // stays as it is. A ticked 30-minute lesson without sub-steps gives "Lesson|30|x|".
        lines.append(QStringLiteral("%1|%2|%3|%4")
                         .arg(item.title,
                              item.estimated ? QString::number(item.estimated_minutes) : QStringLiteral("-"),
                              item.done ? QStringLiteral("x") : QStringLiteral(" "), subs.join(QLatin1Char(';'))));
    }
    return lines;
}

// Builds one level-1 heading, then a level-2 heading per section with the same number of open
// steps under each. The total is sections times steps_each, so (3, 20) gives 60 steps.
QString numbered_sections(int sections, int steps_each)
{
    QString text = QStringLiteral("# Long\n");
    for (int section = 1; section <= sections; ++section) {
        text += QStringLiteral("## Week %1\n").arg(section);
        for (int step = 1; step <= steps_each; ++step)
            text += QStringLiteral("- [ ] Step %1.%2\n").arg(section).arg(step);
    }
    return text;
}

// Gives the bare bytes: QStringEncoder writes no byte order mark unless asked to, so a row that
// needs one puts it in front itself.
QByteArray encoded(QStringConverter::Encoding encoding, const QString &text)
{
    QStringEncoder encoder(encoding);
    // encode() returns a proxy that points at the encoder; the QByteArray return type makes it
    // convert while the local encoder still exists.
    return encoder.encode(text);
}

} // namespace

// Qt Test calls a test's _data() function first and then the test once per row. A column's name
// and type must match the QFETCH that reads it, or the row fails at run time. estimates() and
// encodings() call the splitter and the decoder directly; the other tests go through md::read.
class TestChecklistMarkdown final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void steps_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("steps");

        // "Basics" has no box and only groups, so A is the step. a1.1 sits one level below a1 but
        // is listed flat between a1 and a2. Once a file has boxes, a plain bullet such as the link
        // is no step.
        QTest::newRow("task items under plain bullets are steps; nested task items, at any depth, sub-steps")
            << QStringLiteral("# P\n- Basics\n  - [ ] A\n    - [x] a1\n      - [ ] a1.1\n    - [ ] a2\n- [x] B\n"
                              "- [a link](https://l.example)\n")
            << QStringList{QStringLiteral("A|-| |x:a1;o:a1.1;o:a2"), QStringLiteral("B|-|x|")};
        // Only x and X tick a step. The marks / and - are cut from the title like a real box, but
        // leave the step open.
        QTest::newRow("boxes GitHub shows as text: after a number, started, dropped")
            << QStringLiteral("# P\n20. - [ ] twenty\n- [/] started\n- [-] dropped\n- [X] ticked\n")
            << QStringList{QStringLiteral("twenty|-| |"), QStringLiteral("started|-| |"),
                           QStringLiteral("dropped|-| |"), QStringLiteral("ticked|-|x|")};
        QTest::newRow("a box in a code fence is code")
            << QStringLiteral("# P\n```\n- [ ] not a step\n# not a heading\n```\n- [ ] real\n")
            << QStringList{QStringLiteral("real|-| |")};
        // In CommonMark the HTML block that <details> opens runs to the next blank line. The first
        // block has one before its item, so the item is Markdown; in the second the item is still
        // part of the HTML.
        QTest::newRow("details: Markdown after a blank line is read, HTML without one is not")
            << QStringLiteral("# P\n<details>\n<summary>Week</summary>\n\n- [ ] inside\n\n</details>\n\n"
                              "<details><summary>Raw</summary>\n- [ ] raw html\n</details>\n")
            << QStringList{QStringLiteral("inside|-| |")};
        // The Day column holds only numbers, so Topic gives the titles. 2 hours become 120
        // minutes, an empty time gives none, and both the tick and the word "done" count as done.
        // Row 4 has no title and makes no step.
        QTest::newRow("a table: a step per row, the title from the first text column, status and time read")
            << QStringLiteral("# Plan\n| Day | Topic | Time | Status |\n|---|---|---|---|\n"
                              "| 1 | [Variables](v.md) | 2 hours | ✅ |\n| 2 | **Loops** | 45 min | ❌ |\n"
                              "| 3 | Functions | | done |\n| 4 | | | |\n")
            << QStringList{QStringLiteral("Variables|120|x|"), QStringLiteral("Loops|45| |"),
                           QStringLiteral("Functions|-|x|")};
        // "3Sum" starts with a digit and still counts as text, unlike the bare numbers in the
        // first column.
        QTest::newRow("a table whose status column is known by its marks")
            << QStringLiteral("| # | Problem | Solved |\n|---|---|---|\n| 1 | Two Sum | [x] |\n| 2 | 3Sum | [ ] |\n")
            << QStringList{QStringLiteral("Two Sum|-|x|"), QStringLiteral("3Sum|-| |")};
        // Three list items stand against one table row, so the row "r" gives no step at all.
        QTest::newRow("lists holding more than the tables: their items are the steps")
            << QStringLiteral("# P\n- one\n- two\n- three\n\n| a | b |\n|---|---|\n| r | s |\n")
            << QStringList{QStringLiteral("one|-| |"), QStringLiteral("two|-| |"), QStringLiteral("three|-| |")};
        // Entities are decoded after the markup is reduced to text, and the dropped image and tag
        // leave no double spaces behind: "old" is followed by one space and the heart.
        QTest::newRow("titles are plain text: emphasis, links and code reduced, images and HTML dropped")
            << QStringLiteral("# P\n- [ ] Read **[The Book](https://b.example)** `ch. 1` &amp; ~~old~~ "
                              "<img src=\"x.png\"> ![badge](b.svg) &#x1F49B;\n")
            << QStringList{QStringLiteral("Read The Book ch. 1 & old 💛|-| |")};
        // The three-part clock is hours, minutes and seconds: 0:17:04 gives 17 minutes. The first
        // item has no box, so the tick behind its estimate is what marks it done.
        QTest::newRow("a clock in code, a tick after the estimate, sub-steps' times for their step")
            << QStringLiteral("# P\n- Lesson (30 min) ✅\n- [Video](https://v.example) `0:17:04`\n")
            << QStringList{QStringLiteral("Lesson|30|x|"), QStringLiteral("Video|17| |")};
        // 10 minutes and 1 hour add up to 70. The ticked sub-step counts too, and both lose their
        // time from the title.
        QTest::newRow("a step without its own time takes its sub-steps' sum")
            << QStringLiteral("# P\n- [ ] Series\n\t- [ ] one `0:10:00`\n\t- [x] two (1h)\n")
            << QStringList{QStringLiteral("Series|70| |o:one;x:two")};
        // With the image dropped the title would be empty, so the item is passed over instead of
        // becoming a nameless step.
        QTest::newRow("an item of nothing but an image is no step")
            << QStringLiteral("# P\n- ![x](y.png)\n- real\n") << QStringList{QStringLiteral("real|-| |")};
        // A carriage return left at a line's end would show up in the titles compared here.
        QTest::newRow("CRLF and tab indentation") << QStringLiteral("# T\r\n- [ ] a\r\n\t- [x] b\r\n- [ ] c\r\n")
                                                  << QStringList{QStringLiteral("a|-| |x:b"), QStringLiteral("c|-| |")};
    }
    void steps()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, steps);
        const md::Reading reading = md::read(text, QStringLiteral("/plans/plan.md"));
        // QCOMPARE leaves the test when it fails, so first() below is not reached with an empty
        // list.
        QCOMPARE(reading.one_topic.size(), 1);
        QCOMPARE(steps_of(reading.one_topic.first().items), steps);
    }

    // A file nested deeper than any plan reads without exhausting the stack.
    void deepNesting_isReadWithoutFailing()
    {
        // Each > opens another block quote inside the last, 200000 deep; code that recursed once
        // per level would run out of stack. Only the first step is compared, so what becomes of
        // the buried one is left open.
        const QString quotes = QStringLiteral("# Deep\n- [ ] first\n") + QString(200000, QLatin1Char('>')) +
                               QStringLiteral(" - [ ] buried\n");
        QCOMPARE(steps_of(md::read(quotes, QStringLiteral("/p/deep.md")).one_topic.first().items).first(),
                 QStringLiteral("first|-| |"));
        // The same for inline markup: 100000 nested brackets inside one title. The item has to be
        // there, but its title is not checked.
        const QString brackets = QStringLiteral("# Deep\n- [ ] ") + QString(100000, QLatin1Char('[')) +
                                 QStringLiteral("y") + QString(100000, QLatin1Char(']')) + QStringLiteral("\n");
        QCOMPARE(md::read(brackets, QStringLiteral("/p/deep.md")).one_topic.first().items.size(), 1);
    }

    void topicName_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");

        // Added to every text so that there is a step, and with it a topic whose name can be
        // compared.
        const QString list = QStringLiteral("- [ ] a\n");
        // Level goes before order: "Intro" comes first but is level 2, and of the two level-1
        // headings the earlier one wins.
        QTest::newRow("the first level-1 heading, even after another")
            << QStringLiteral("## Intro\n# The plan\n# Later\n") + list << QStringLiteral("/p/x.md")
            << QStringLiteral("The plan");
        // Without a level-1 heading only order counts, so the level-3 "Small" beats the level-2
        // "Sub" after it.
        QTest::newRow("else the first heading")
            << QStringLiteral("### Small\n## Sub\n") + list << QStringLiteral("/p/x.md") << QStringLiteral("Small");
        // The heading is skipped although it is level 1, comes first and has an emoji in front of
        // the words.
        QTest::newRow("a table of contents names nothing")
            << QStringLiteral("# 📚 Table of Contents\n# Real name\n") + list << QStringLiteral("/p/x.md")
            << QStringLiteral("Real name");
        QTest::newRow("setext heading") << QStringLiteral("My Plan\n=======\n") + list << QStringLiteral("/p/x.md")
                                        << QStringLiteral("My Plan");
        QTest::newRow("Markdown in the heading")
            << QStringLiteral("# [Awesome](https://a.example) **Roadmap** ![b](c)\n") + list
            << QStringLiteral("/p/x.md") << QStringLiteral("Awesome Roadmap");
        // The tags go, &amp; becomes & and the image leaves no trailing space. The blank line ends
        // the HTML block, so the list after it is read as Markdown.
        QTest::newRow("an HTML heading") << QStringLiteral(
                                                "<h1 align=\"center\">Rust &amp; Go <img src=\"x.png\"></h1>\n\n") +
                                                list
                                         << QStringLiteral("/p/x.md") << QStringLiteral("Rust & Go");
        // Only the extension is cut; the space in the name stays.
        QTest::newRow("no heading: the file's name")
            << list << QStringLiteral("/p/My plan.md") << QStringLiteral("My plan");
        QTest::newRow("a generic file name: its folder's")
            << list << QStringLiteral("/home/u/rust-course/README.md") << QStringLiteral("rust-course");
        // The language part is set aside before the name is judged: index.zh-CN counts as "index",
        // so the folder gives the name.
        QTest::newRow("a generic name with a language suffix")
            << list << QStringLiteral("/x/algos/index.zh-CN.md") << QStringLiteral("algos");
    }
    void topicName()
    {
        QFETCH(QString, text);
        QFETCH(QString, path);
        QFETCH(QString, name);
        const md::Reading reading = md::read(text, path);
        QCOMPARE(reading.one_topic.size(), 1);
        QCOMPARE(reading.one_topic.first().name, name);
    }

    void notes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("split");
        QTest::addColumn<QString>("notes");

        // The second section is there because a file with a single section has no topics per
        // section. "Not part of it." is not indented, so it ends the item, and neither it nor the
        // table may reach the notes.
        const QString weeks = QStringLiteral(
            "# P\nIntro.\n## Week 1\n- Basics\n  - [ ] Arrays [guide](https://g.example/a)\n    Read twice.\n\n"
            "    ```\n    # a comment\n    ```\nNot part of it.\n\n| a | b |\n|---|---|\n| c | d |\n## Week 2\n- [ ] "
            "x\n");
        // The path comes first and leaves out "P", the topic's own name. A title is plain text, so
        // its link would be lost if the notes did not keep it. The content loses the item's four
        // spaces of indentation.
        QTest::newRow("one topic: the heading path, the title's links, the item's own content only")
            << weeks << false
            << QStringLiteral(
                   "Week 1 › Basics\n\n[guide](https://g.example/a)\n\nRead twice.\n\n```\n# a comment\n```");
        // The topic is now named "Week 1", so the path starts one level lower, at "Basics".
        QTest::newRow("a topic per section: the path below the section")
            << weeks << true
            << QStringLiteral("Basics\n\n[guide](https://g.example/a)\n\nRead twice.\n\n```\n# a comment\n```");
        // Both boxes move ahead of "intro", which stood before them; the paragraphs and the quote
        // keep their order among themselves.
        QTest::newRow("sub-steps first, then the rest in its order")
            << QStringLiteral("# P\n- [ ] A\n\n  intro\n\n  - [x] a1\n  - [ ] a2\n\n  > quoted\n\n  outro\n") << false
            << QStringLiteral("- [x] a1\n- [ ] a2\n\nintro\n\n> quoted\n\noutro");
        // "sub one" appears twice: as a box with its bare title, then as a plain bullet holding
        // its link and text. Without the box taken off there, the notes would hold two boxes for
        // one sub-step. "sub two" has nothing more and appears once; "sub three" comes back for
        // the link in its title.
        QTest::newRow("a sub-step with more than its title keeps the rest, its box taken off")
            << QStringLiteral("# P\n- [ ] Step\n  - [ ] sub one\n    - [guide](https://g.example)\n    Read it.\n"
                              "  - [x] sub two\n  - [ ] [sub three](https://s.example)\n")
            << false
            << QStringLiteral(
                   "- [ ] sub one\n- [x] sub two\n- [ ] sub three\n\n- sub one\n  - [guide](https://g.example)\n"
                   "  Read it.\n- [sub three](https://s.example)");
        // The summary acts like a heading below "Front", with its tags removed. The step has no
        // content of its own, so the path is the whole of its notes.
        QTest::newRow("a details summary joins the path")
            << QStringLiteral("# P\n## Front\n<details>\n<summary><b>Internet</b></summary>\n\n- [ ] How it works\n\n"
                              "</details>\n")
            << false << QStringLiteral("Front › Internet");
        // The quote marks belong to the quote around the item, so they are stripped from its
        // notes. The nested bullet has no box and stays there as content.
        QTest::newRow("an item in a block quote") << QStringLiteral("# P\n> - [ ] quoted\n>   more\n>\n>   - plain\n")
                                                  << false << QStringLiteral("more\n\n- plain");
        // Heading and bullet would otherwise give "Stack › Stack".
        QTest::newRow("a bullet named as its heading is named once")
            << QStringLiteral("# P\n### Stack\n- Stack\n  - [ ] push\n") << false << QStringLiteral("Stack");
        // The item's content starts at column 3, so of the seven spaces four remain, just enough
        // for a code block. With fewer, the typed box would read as a real one.
        QTest::newRow("indented code stays code")
            << QStringLiteral("# P\n1. [ ] Run\n\n       - [ ] typed, not a step\n") << false
            << QStringLiteral("    - [ ] typed, not a step");
        QTest::newRow("a title's second line")
            << QStringLiteral("# P\n- [ ] Title\n  second line\n") << false << QStringLiteral("second line");
    }
    void notes()
    {
        QFETCH(QString, text);
        QFETCH(bool, split);
        QFETCH(QString, notes);
        const md::Reading reading = md::read(text, QStringLiteral("/p/plan.md"));
        // Checked first because the next line takes the first topic and its first item.
        QVERIFY(!reading.topics(split).isEmpty());
        QCOMPARE(reading.topics(split).first().items.first().notes, notes);
    }

    // Level-2 headings are sections; a long file in three or more of them reads as a
    // topic per section first.
    void sections_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("per_section");
        QTest::addColumn<bool>("by_default");

        // Three sections of 21 make 63 steps, and the file opens split. With 20 in each, as in the
        // next row, the total is 60 and it does not.
        QTest::newRow("61 steps in 3 sections")
            << numbered_sections(3, 21)
            << QStringList{QStringLiteral("Week 1|21"), QStringLiteral("Week 2|21"), QStringLiteral("Week 3|21")}
            << true;
        QTest::newRow("60 steps in 3 sections")
            << numbered_sections(3, 20)
            << QStringList{QStringLiteral("Week 1|20"), QStringLiteral("Week 2|20"), QStringLiteral("Week 3|20")}
            << false;
        // 62 steps would be enough, but two sections are too few. The topics per section are still
        // worked out, so only the default differs.
        QTest::newRow("62 steps in 2 sections")
            << numbered_sections(2, 31) << QStringList{QStringLiteral("Week 1|31"), QStringLiteral("Week 2|31")}
            << false;
        // 70 steps do not help here: per_section stays empty when there is just one section.
        QTest::newRow("one section: nothing to split") << numbered_sections(1, 70) << QStringList{} << false;
        // "warm up" stands before any section and goes to a topic named after the level-1 heading.
        // "Empty" has no steps and makes no topic, and the level-3 "Deeper" stays inside "Real",
        // giving 2.
        QTest::newRow("steps before the first section and empty sections")
            << QStringLiteral("# Course\n- [ ] warm up\n## Empty\nText.\n## Real\n- [ ] work\n### Deeper\n- [ ] more\n")
            << QStringList{QStringLiteral("Course|1"), QStringLiteral("Real|2")} << false;
        QTest::newRow("level-1 headings are the sections of a file without level 2")
            << QStringLiteral("# Alpha\n- [ ] a\n# Beta\n- [ ] b\n")
            << QStringList{QStringLiteral("Alpha|1"), QStringLiteral("Beta|1")} << false;
    }
    void sections()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, per_section);
        QFETCH(bool, by_default);
        const md::Reading reading = md::read(text, QStringLiteral("/p/long.md"));
        QStringList found;
        for (const md::Topic &topic : reading.per_section)
            found.append(QStringLiteral("%1|%2").arg(topic.name).arg(topic.items.size()));
        QCOMPARE(found, per_section);
        QCOMPARE(reading.per_section_by_default, by_default);
        // The reading as one topic is there whatever the default says, so either form can be
        // chosen.
        QCOMPARE(reading.one_topic.size(), 1);
    }

    void estimates_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("rest");
        QTest::addColumn<int>("minutes"); // 0: no estimate
        QTest::addColumn<bool>("clamped");

        // The typed parameters give each streamed value exactly its column's type; a bare string
        // literal or a wrong number type would fail when the row is added.
        const auto row = [](const char *name, const QString &title, const QString &rest, int minutes, bool clamped) {
            QTest::newRow(name) << title << rest << minutes << clamped;
        };
        row("approximately", QStringLiteral("Intro (~30 min)"), QStringLiteral("Intro"), 30, false);
        // The upper end is 4 hours, so 4 × 60 = 240.
        row("a range counts as its upper end", QStringLiteral("Graphs (3-4 hours)"), QStringLiteral("Graphs"), 240,
            false);
        row("an en dash range", QStringLiteral("Sets (30–45 min)"), QStringLiteral("Sets"), 45, false);
        row("square brackets", QStringLiteral("Trees [30 min]"), QStringLiteral("Trees"), 30, false);
        // A two-part clock is hours and minutes, not minutes and seconds: 1:30 is 90.
        row("a clock", QStringLiteral("Video (1:30)"), QStringLiteral("Video"), 90, false);
        // The bracket is cut out of the middle and one space is left between the two halves;
        // before a colon, as in the next row, none is left.
        row("text after the estimate", QStringLiteral("Lesson (1h30m) — recap"), QStringLiteral("Lesson — recap"), 90,
            false);
        row("punctuation after the estimate", QStringLiteral("Day 1 (1:30): HTML"), QStringLiteral("Day 1: HTML"), 90,
            false);
        // The comma is a decimal point here: 1.5 × 60 = 90.
        row("a decimal comma", QStringLiteral("Half (1,5 h)"), QStringLiteral("Half"), 90, false);
        row("Russian", QStringLiteral("Урок (2 часа)"), QStringLiteral("Урок"), 120, false);
        row("Japanese, unit joined", QStringLiteral("講義 (30分)"), QStringLiteral("講義"), 30, false);
        row("Korean hours and minutes", QStringLiteral("강의 (1시간 30분)"), QStringLiteral("강의"), 90, false);
        row("full-width brackets", QStringLiteral("第三章（45分钟）"), QStringLiteral("第三章"), 45, false);
        row("Hebrew, the number joined to a prefix in the catalogue", QStringLiteral("פרק (20 דקות)"),
            QStringLiteral("פרק"), 20, false);
        row("Turkish", QStringLiteral("Ders (45 dakika)"), QStringLiteral("Ders"), 45, false);
        row("Spanish words", QStringLiteral("Clase (1 hora 30 minutos)"), QStringLiteral("Clase"), 90, false);
        row("Arabic", QStringLiteral("درس (20 دقيقة)"), QStringLiteral("درس"), 20, false);
        row("Vietnamese", QStringLiteral("Bài học (2 giờ)"), QStringLiteral("Bài học"), 120, false);
        // In the rows without an estimate the rest is left empty, since the test returns before it
        // would compare it.
        row("a year is no estimate", QStringLiteral("Paper (2019)"), QString(), 0, false);
        row("a bare number is no estimate", QStringLiteral("Count (45)"), QString(), 0, false);
        row("seconds are no estimate", QStringLiteral("Clip (30 s)"), QString(), 0, false);
        row("other units are no estimate", QStringLiteral("Course (3 weeks)"), QString(), 0, false);
        // Taking the estimate off would leave a step without a title, so nothing is split and the
        // text stays the title.
        row("nothing left but the estimate", QStringLiteral("(30 min)"), QString(), 0, false);
        // The most a step can take is 1440 minutes, one whole day; the flag tells that the number
        // was changed.
        row("too long: clamped", QStringLiteral("Huge (2000 min)"), QStringLiteral("Huge"), 1440, true);
        // The least is 1 minute, so a written zero still counts as an estimate.
        row("zero: clamped", QStringLiteral("Zero (0 min)"), QStringLiteral("Zero"), 1, true);
    }
    void estimates()
    {
        QFETCH(QString, title);
        QFETCH(QString, rest);
        QFETCH(int, minutes);
        QFETCH(bool, clamped);
        const std::optional<checklist_estimate::Found> found = checklist_estimate::split(title);
        // A found estimate is at least 1 after clamping, which leaves 0 in the column free to mean
        // that none is expected.
        QCOMPARE(found.has_value(), minutes > 0);
        if (!found)
            return;
        QCOMPARE(found->title, rest);
        QCOMPARE(found->minutes, minutes);
        QCOMPARE(found->clamped, clamped);
    }

    void encodings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");

        // The text mixes umlauts with Japanese, so a wrong guess at the encoding cannot give the
        // same string by chance.
        const QString plan = QStringLiteral("# Plan für 日本\n- [ ] Ärger\n");
        // The mark must be gone after decoding: left in, it would stand before the # and the first
        // line would no longer be a heading.
        QTest::newRow("UTF-8 with a mark") << QByteArray("\xEF\xBB\xBF") + plan.toUtf8() << plan;
        QTest::newRow("UTF-8") << plan.toUtf8() << plan;
        QTest::newRow("UTF-16 LE with a mark")
            << QByteArray("\xFF\xFE") + encoded(QStringConverter::Utf16LE, plan) << plan;
        QTest::newRow("UTF-16 BE with a mark")
            << QByteArray("\xFE\xFF") + encoded(QStringConverter::Utf16BE, plan) << plan;
        // Nothing announces the encoding here, so it has to be told from the bytes alone; the text
        // starts with 23 00.
        QTest::newRow("UTF-16 LE without a mark") << encoded(QStringConverter::Utf16LE, plan) << plan;
        // E9 followed by a space is not valid UTF-8. The bytes 80 to 9F tell Windows-1252 from
        // Latin-1, where they are control characters and not the euro sign, quotes and dash.
        QTest::newRow("Windows-1252") << QByteArray("# Caf\xE9 \x80 \x93x\x94 \x96 \x9C\n")
                                      << QStringLiteral("# Café € “x” – œ\n");
    }
    void encodings()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(text_decoding::decode(bytes), text);
        const QList<md::Topic> topics = md::parse(text_decoding::decode(bytes), QStringLiteral("/p/plan.md"));
        // The Windows-1252 text is a heading without any list item, and it too has to give one
        // topic.
        QCOMPARE(topics.size(), 1);
    }
};

TW_TEST_MAIN(TestChecklistMarkdown)
#include "tst_checklist_markdown.moc"
