// Sub-steps read from and written back into a step's notes: only the task list at the top
// counts, a tick changes one character, and what compose writes reads back.
#include "substeps.h"
#include "testsupport.h"

using substeps::SubStep;

// Lets a list of sub-steps be a column of the data table, which stores its cells as QVariant and
// hands them back through QFETCH.
Q_DECLARE_METATYPE(QList<SubStep>)

class TestSubsteps : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void read_data()
    {
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QList<SubStep>>("steps");
        QTest::addColumn<QString>("rest");
        const QList<SubStep> two{{QStringLiteral("Read chapter 1"), false}, {QStringLiteral("Do the quiz"), true}};
        QTest::newRow("none") << QStringLiteral("Just notes.") << QList<SubStep>{} << QStringLiteral("Just notes.");
        QTest::newRow("empty") << QString() << QList<SubStep>{} << QString();
        // The blank line that parts list and text belongs to neither: rest() starts at "See the
        // book."
        QTest::newRow("list then text") << QStringLiteral("- [ ] Read chapter 1\n- [x] Do the quiz\n\nSee the book.")
                                        << two << QStringLiteral("See the book.");
        // Up to two spaces of indent and trailing blanks are tolerated, and the titles come out
        // trimmed, so the expected steps are the same as in the row above.
        QTest::newRow("blank lines first, CRLF, other bullets, capital X")
            << QStringLiteral("\r\n  * [ ] Read chapter 1\r\n+ [X] Do the quiz  \r\n") << two << QString();
        QTest::newRow("a task list lower down is notes")
            << QStringLiteral("Intro\n- [ ] not a sub-step") << QList<SubStep>{}
            << QStringLiteral("Intro\n- [ ] not a sub-step");
        // The closing line keeps its own indent in the rest, and the ticked task after it no
        // longer counts: total is 1 and done is 0.
        QTest::newRow("the list ends at the first other line")
            << QStringLiteral("- [ ] Read chapter 1\n  nested text\n- [x] later")
            << QList<SubStep>{{QStringLiteral("Read chapter 1"), false}}
            << QStringLiteral("  nested text\n- [x] later");
        QTest::newRow("not task lines: no space, empty title, indented code")
            << QStringLiteral("-[ ] a\n- [ ] \n    - [ ] code") << QList<SubStep>{}
            << QStringLiteral("-[ ] a\n- [ ] \n    - [ ] code");
    }
    void read()
    {
        QFETCH(QString, notes);
        QFETCH(QList<SubStep>, steps);
        QCOMPARE(substeps::read(notes), steps);
        // Compares with the "rest" column of the current row, without a QFETCH of its own.
        QTEST(substeps::rest(notes), "rest");
        const substeps::Progress progress = substeps::progress(notes);
        QCOMPARE(progress.total, steps.size());
        // The expected counts come from the expected steps, not from the notes: two steps with the
        // quiz ticked give total 2, done 1.
        QCOMPARE(progress.done, std::count_if(steps.begin(), steps.end(), [](const SubStep &s) { return s.done; }));
    }

    void setDone_changesOnlyThatTick()
    {
        // Mixed line ends, bullets and blank lines are on purpose: taking the notes apart and
        // composing them again would change more than the tick.
        const QString notes = QStringLiteral("\n- [ ] one\r\n* [x] two\n\n- [ ] lower down, not a sub-step");
        QCOMPARE(substeps::set_done(notes, 0, true),
                 QStringLiteral("\n- [x] one\r\n* [x] two\n\n- [ ] lower down, not a sub-step"));
        QCOMPARE(substeps::set_done(notes, 1, false),
                 QStringLiteral("\n- [ ] one\r\n* [ ] two\n\n- [ ] lower down, not a sub-step"));
        // Valid indexes are 0 and 1. The third task stands after a blank line, so index 2 does not
        // reach it and the notes come back as they were.
        QCOMPARE(substeps::set_done(notes, 2, true), notes);
        QCOMPARE(substeps::set_done(notes, -1, true), notes);
    }

    void compose_readsBack()
    {
        // A line break inside a title would cut the task line in two, so it has to come back as a
        // space.
        const QList<SubStep> steps{{QStringLiteral("Watch\nlecture 3"), true}, {QStringLiteral("Notes"), false}};
        // The rest looks like a task itself. If compose put it right under the list, read would
        // return three steps and rest would be empty.
        const QString notes = substeps::compose(steps, QStringLiteral("- [ ] a list of the rest stays the rest"));
        QCOMPARE(substeps::read(notes),
                 (QList<SubStep>{{QStringLiteral("Watch lecture 3"), true}, {QStringLiteral("Notes"), false}}));
        QCOMPARE(substeps::rest(notes), QStringLiteral("- [ ] a list of the rest stays the rest"));
        QCOMPARE(substeps::compose({}, QStringLiteral("only text")), QStringLiteral("only text"));
    }
};

TW_TEST_MAIN(TestSubsteps)
#include "tst_substeps.moc"
