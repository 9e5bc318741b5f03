/*
 * Holds the fixed category table and the topic names suggested for each category, and answers
 * lookups by slug. The slug is the only link between the two tables: the label lookup scans the
 * first, the suggestion lookup the second, both from the front and with a case-sensitive
 * comparison. The optional overloads turn a missing slug into an empty result and leave the rest
 * to the plain ones.
 */
#include "categories.h"

namespace categories {

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. Initialisation of a local static is thread-safe, and nothing changes the list
// afterwards.
const QList<Category> &CATEGORIES()
{
    static const QList<Category> list{
        {QStringLiteral("general"), QStringLiteral("General")},
        {QStringLiteral("computer_science"), QStringLiteral("Computer Science")},
        {QStringLiteral("mathematics"), QStringLiteral("Mathematics")},
        {QStringLiteral("business_finance"), QStringLiteral("Business & Finance")},
        {QStringLiteral("languages"), QStringLiteral("Languages")},
        {QStringLiteral("science"), QStringLiteral("Science")},
        {QStringLiteral("arts_design"), QStringLiteral("Arts & Design")},
        {QStringLiteral("health_fitness"), QStringLiteral("Health & Fitness")},
        {QStringLiteral("personal_development"), QStringLiteral("Personal Development")},
    };
    return list;
}

// Each slug here has to be spelled exactly as in CATEGORIES(). A category added there but not here
// would still get its label, yet suggested_topics_for would return an empty list for it.
const QList<CategorySuggestions> &SUGGESTED_TOPICS()
{
    static const QList<CategorySuggestions> list{
        {QStringLiteral("general"),
         {QStringLiteral("Study Skills"), QStringLiteral("Note-taking Systems"), QStringLiteral("Speed Reading"),
          QStringLiteral("Memory Techniques"), QStringLiteral("Learning How to Learn"),
          QStringLiteral("General Knowledge")}},
        {QStringLiteral("computer_science"),
         {QStringLiteral("Data Structures and Algorithms"), QStringLiteral("Web Development"),
          QStringLiteral("Mobile App Development"), QStringLiteral("Machine Learning"),
          QStringLiteral("Databases & SQL"), QStringLiteral("Operating Systems"), QStringLiteral("System Design"),
          QStringLiteral("Cybersecurity Basics")}},
        {QStringLiteral("mathematics"),
         {QStringLiteral("Calculus"), QStringLiteral("Linear Algebra"), QStringLiteral("Statistics & Probability"),
          QStringLiteral("Discrete Mathematics"), QStringLiteral("Geometry"), QStringLiteral("Number Theory")}},
        {QStringLiteral("business_finance"),
         {QStringLiteral("Personal Finance"), QStringLiteral("Investing & the Stock Market"),
          QStringLiteral("Marketing Fundamentals"), QStringLiteral("Entrepreneurship"),
          QStringLiteral("Accounting Basics"), QStringLiteral("Project Management")}},
        {QStringLiteral("languages"),
         {QStringLiteral("Spanish"), QStringLiteral("French"), QStringLiteral("Japanese"),
          QStringLiteral("Mandarin Chinese"), QStringLiteral("German"), QStringLiteral("English Grammar & Writing")}},
        {QStringLiteral("science"),
         {QStringLiteral("Physics"), QStringLiteral("Chemistry"), QStringLiteral("Biology"),
          QStringLiteral("Astronomy"), QStringLiteral("Environmental Science"), QStringLiteral("Psychology")}},
        {QStringLiteral("arts_design"),
         {QStringLiteral("Drawing Fundamentals"), QStringLiteral("Graphic Design"), QStringLiteral("Photography"),
          QStringLiteral("Music Theory"), QStringLiteral("UI/UX Design"), QStringLiteral("Creative Writing")}},
        {QStringLiteral("health_fitness"),
         {QStringLiteral("Strength Training"), QStringLiteral("Nutrition Basics"), QStringLiteral("Yoga & Flexibility"),
          QStringLiteral("Running"), QStringLiteral("Mindfulness & Mental Health"), QStringLiteral("Sleep Science")}},
        {QStringLiteral("personal_development"),
         {QStringLiteral("Public Speaking"), QStringLiteral("Time Management"), QStringLiteral("Productivity Systems"),
          QStringLiteral("Critical Thinking"), QStringLiteral("Leadership Skills"), QStringLiteral("Habit Building")}},
    };
    return list;
}

// For example "arts_design" gives "Arts & Design", while an unlisted "cooking" comes back as
// "cooking".
QString category_label(const QString &slug)
{
    if (slug.isEmpty())
        return {};
    for (const Category &category : CATEGORIES()) {
        if (category.slug == slug)
            return category.label;
    }
    return slug;
}

// Dereferencing yields a QString, which picks the plain overload, so this does not call itself.
QString category_label(const std::optional<QString> &slug)
{
    return slug ? category_label(*slug) : QString();
}

// Unlike category_label, an unknown slug is not echoed back: "cooking" gives no names, the same
// answer as an empty slug, which matches no entry.
QStringList suggested_topics_for(const QString &slug)
{
    for (const CategorySuggestions &entry : SUGGESTED_TOPICS()) {
        if (entry.slug == slug)
            return entry.names;
    }
    return {};
}

// An absent slug never reaches the table scan.
QStringList suggested_topics_for(const std::optional<QString> &slug)
{
    return slug ? suggested_topics_for(*slug) : QStringList();
}

} // namespace categories
