#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

struct cmark_node;

// A Markdown text parsed by GitHub's own parser with GitHub's extensions (tables, task lists,
// strikethrough, autolinks), so its structure is what GitHub shows; every block keeps where
// it stands in the text, and the text's lines can be read back by number.
class MarkdownDocument final
{
public:
    explicit MarkdownDocument(const QString &text);
    ~MarkdownDocument();
    MarkdownDocument(const MarkdownDocument &) = delete;
    MarkdownDocument &operator=(const MarkdownDocument &) = delete;

    cmark_node *root() const;

    // Line `number` (from 1) as written, without its line end; empty past the end.
    QByteArrayView line(int number) const;
    int line_count() const;

    // Bytes `first_column`..`last_column` (from 1, inclusive) of line `number`.
    QString columns(int number, int first_column, int last_column) const;

private:
    struct Tree;
    QByteArray m_text;
    QList<qsizetype> m_line_starts;
    std::unique_ptr<Tree> m_tree;
};

// What cmark calls the kinds of nodes its extensions add ("table", "table_row", "tasklist").
QByteArrayView node_kind(cmark_node *node);
