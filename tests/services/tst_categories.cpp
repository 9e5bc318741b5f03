/*
 * Checks the category labels, the topic suggestions and the agreement between the two tables
 * behind them. Label cases run as rows that each pass an optional slug to category_label, while
 * the other tests call the lookup and the tables directly. The tables are compared index by index,
 * so a change of order in just one of them fails here.
 */
#include "categories.h"
#include "testsupport.h"

// Makes the optional a metatype, so it can be a column type for addColumn and QFETCH.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestCategories : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void label_data()
    {
        QTest::addColumn<std::optional<QString>>("slug");
        QTest::addColumn<QString>("label");
        QTest::newRow("no slug") << std::optional<QString>() << QString();
        // An optional that holds a null string is a different input from the empty optional above,
        // yet both must give an empty label.
        QTest::newRow("empty slug") << std::optional<QString>(QString()) << QString();
        QTest::newRow("science") << std::optional<QString>("science") << QStringLiteral("Science");
        QTest::newRow("ampersand kept") << std::optional<QString>("business_finance")
                                        << QStringLiteral("Business & Finance");
        // The fallback keeps capitals and underscore, so the slug comes back unchanged.
        QTest::newRow("unlisted slug shown as is")
            << std::optional<QString>("Quantum_Stuff") << QStringLiteral("Quantum_Stuff");
    }
    void label()
    {
        QFETCH(std::optional<QString>, slug);
        QFETCH(QString, label);
        QCOMPARE(categories::category_label(slug), label);
    }

    void suggestions_forKnownAndUnknownSlugs()
    {
        const QStringList languages = categories::suggested_topics_for(QStringLiteral("languages"));
        QCOMPARE(languages.size(), 6);
        QCOMPARE(languages.first(), QStringLiteral("Spanish"));
        QCOMPARE(languages.last(), QStringLiteral("English Grammar & Writing"));
        QCOMPARE(categories::suggested_topics_for(QStringLiteral("computer_science")).size(), 8);
        QVERIFY(categories::suggested_topics_for(QStringLiteral("astrology")).isEmpty());
        QVERIFY(categories::suggested_topics_for(std::optional<QString>()).isEmpty());
        QVERIFY(categories::suggested_topics_for(QString()).isEmpty());
    }

    // The dialogs offer CATEGORIES in order and look suggestions up by slug: every
    // category needs suggestions, and no suggestion list may belong to no category.
    void everyCategoryHasSuggestions_inTheSameOrder()
    {
        const auto &list = categories::CATEGORIES();
        const auto &suggested = categories::SUGGESTED_TOPICS();
        QCOMPARE(list.size(), 9);
        QCOMPARE(list.first().slug, QStringLiteral("general"));
        QCOMPARE(list.last().label, QStringLiteral("Personal Development"));
        // Must come before the loop: a failed QCOMPARE leaves the test, so suggested[i] can't run
        // past the end.
        QCOMPARE(suggested.size(), list.size());
        for (qsizetype i = 0; i < list.size(); ++i) {
            QCOMPARE(suggested[i].slug, list[i].slug);
            QVERIFY(!suggested[i].names.isEmpty());
        }
    }
};

TW_TEST_MAIN(TestCategories)
#include "tst_categories.moc"
