#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The fixed topic categories: a topic stores the slug (or nothing), the screens show the
// English label. Labels are the same in every language.
namespace categories {

struct Category
{
    QString slug;
    QString label;
};

struct CategorySuggestions
{
    QString slug;
    QStringList names;
};

// The nine categories in the order the dialogs offer them.
const QList<Category> &CATEGORIES();
// Suggested topic names per category, in the same order as CATEGORIES().
const QList<CategorySuggestions> &SUGGESTED_TOPICS();

// Empty for no slug, the label for a known slug, the slug itself for one we don't know
// (the backend may hold slugs from elsewhere; they are shown unchanged).
QString category_label(const std::optional<QString> &slug);
QString category_label(const QString &slug);

// The suggested names of a known slug; empty for no slug or an unknown one.
QStringList suggested_topics_for(const std::optional<QString> &slug);
QStringList suggested_topics_for(const QString &slug);

} // namespace categories
