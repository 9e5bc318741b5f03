/*
 * Generates topics and items with varied text in a repeatable way, either in memory or written to
 * a backend. make() draws everything from one generator with a fixed seed, so equal counts give
 * equal data. store() calls make() and reshapes each topic with its items into the seed format,
 * which carries only part of the fields: ids, creation times and done flags are left behind.
 */
#include "sample_roadmaps.h"

#include "seed.h"
#include "seeds/dsa.h"

#include <QByteArrayList>
#include <QRandomGenerator>
#include <QStringList>

#include <vector>

namespace sample_roadmaps {

namespace {

// A constant rather than the current time, so that two calls of make() give identical data.
const QString CREATED_AT = QStringLiteral("2024-01-02T03:04:05.123456+00:00");

// The starter topic's item titles, then titles from other subjects and scripts.
const QStringList &titles()
{
    // Built once, on the first call. Titles are picked by position, so adding, removing or
    // reordering entries changes the generated data.
    static const QStringList list = [] {
        QStringList all;
        for (const SeedItem &item : seeds::dsa::DSA_SEED.items)
            all.append(QString::fromUtf8(item.title));
        all << QStringLiteral("Limits and Continuity") << QStringLiteral("Derivatives")
            << QStringLiteral("Integration by Parts") << QStringLiteral("Eigenvalues and Eigenvectors")
            << QStringLiteral("Bayes' Theorem") << QStringLiteral("Linear Regression")
            << QStringLiteral("Present Tense Verbs") << QStringLiteral("The Subjunctive Mood")
            << QStringLiteral("Kanji Radicals") << QStringLiteral("Hiragana Practice")
            << QStringLiteral("Photosynthesis") << QStringLiteral("Cell Division")
            << QStringLiteral("Newton's Laws of Motion") << QStringLiteral("Thermodynamics Basics")
            << QStringLiteral("Färbung und Licht") << QStringLiteral("Öffentliches Reden")
            << QStringLiteral("Colour Theory") << QStringLiteral("Perspective Drawing")
            << QStringLiteral("Budgeting Basics") << QStringLiteral("Compound Interest")
            << QStringLiteral("Public Speaking Drills");
        return all;
    }();
    return list;
}

const QStringList &body_lines()
{
    // Several lines hold characters outside ASCII, so a body takes more bytes in UTF-8 than its
    // size() in UTF-16 units.
    static const QStringList list{
        "A data structure that stores items in order and gives Θ(1) access by index.",
        "Topics:",
        "- Time and space complexity — best, average and worst case",
        "- Amortised analysis of dynamic arrays → doubling gives O(1) per append",
        "- Recurrences such as T(n) = 2T(n/2) + n solve to Θ(n log n)",
        "- Lower bounds: comparison sorting needs Ω(n log n) comparisons",
        "- Space–time trade-offs and memoisation (O(n²) tables)",
        "Resources:",
        "- Lecture notes, chapter 3, and the exercises at the end",
        "Read the chapter and summarise the key ideas in your own words.",
        "Implement the operations from scratch and test them on small inputs.",
        "Compare the iterative and recursive versions and note their costs.",
        "Practise with flash cards for ten minutes every morning this week.",
    };
    return list;
}

} // namespace

Roadmaps make(int topic_count, int item_count)
{
    // The order of draws is part of the result: an extra pick anywhere shifts all that follow.
    // Topics are drawn first and items one after another, so with the same topic count a larger
    // item_count only appends items.
    QRandomGenerator random(42);
    const auto pick = [&](const QStringList &list) { return list[random.bounded(int(list.size()))]; };
    Roadmaps data;
    for (int t = 0; t < topic_count; ++t) {
        Topic topic;
        topic.id = t + 1;
        topic.name = pick(titles()) + QStringLiteral(" ") + QString::number(t + 1);
        topic.description = pick(body_lines());
        topic.color = QStringLiteral("#34A853");
        topic.created_at = CREATED_AT;
        data.topics.append(topic);
    }
    for (int i = 0; i < item_count; ++i) {
        RoadmapItem item;
        item.id = 1000 + i;
        // Items are dealt to the topics in turn, and the quotient numbers them within their topic
        // from 0. With 3 topics, i = 7 goes to topic 2 at order 2, after i = 1 and i = 4.
        // topic_count must be at least 1 when there are items.
        item.topic_id = 1 + i % topic_count;
        item.title = pick(titles());
        item.item_order = i / topic_count;
        // Follows the overall index, not the place in the topic: with 3 topics, all of topic 1 is
        // done and nothing in the others.
        item.is_done = i % 3 == 0;
        item.created_at = CREATED_AT;
        // bounded() excludes its limit, so the target is 350 to 600 characters. Whole lines are
        // added until it is reached, so a body may exceed it by less than one line.
        const int target = 350 + random.bounded(251);
        while (item.body.size() < target)
            item.body += pick(body_lines()) + QLatin1Char('\n');
        data.items.append(item);
    }
    return data;
}

void store(SupabaseClient &client, const QString &user_id, int topic_count, int item_count)
{
    const Roadmaps data = make(topic_count, item_count);
    for (const Topic &topic : data.topics) {
        // A seed holds C strings: the UTF-8 texts live here until the topic is stored.
        QByteArrayList texts{topic.name.toUtf8(), topic.description.toUtf8(), topic.color.toUtf8()};
        std::vector<SeedItem> items;
        for (const RoadmapItem &item : data.items) {
            if (item.topic_id != topic.id)
                continue;
            texts << item.title.toUtf8() << item.body.toUtf8();
            // Orders start at 1 in the seed but at 0 in make(). Title and body stay null until the
            // second loop fills them.
            items.push_back({nullptr, nullptr, item.item_order + 1, 30, nullptr});
        }
        // Pointers are taken once the list no longer grows.
        for (std::size_t i = 0; i < items.size(); ++i) {
            // The topic's own three texts come first, then a title and body pair per item: item 0
            // uses entries 3 and 4, item 1 uses 5 and 6.
            items[i].title = texts.at(3 + 2 * qsizetype(i)).constData();
            items[i].body = texts.at(4 + 2 * qsizetype(i)).constData();
        }
        // The seed only borrows the text, so it must not be used after this pass of the loop, when
        // texts is destroyed.
        const SeedTopic seed{texts.at(0).constData(), texts.at(1).constData(), texts.at(2).constData(), items};
        seed::insert_seed_topic(client, user_id, seed);
    }
}

} // namespace sample_roadmaps
