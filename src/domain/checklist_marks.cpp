/*
 * Sorts short texts into kinds by comparing them with fixed lists of words and symbols in several
 * languages, and picks a topic name from a file path. Each function answers on its own and in any
 * order of calls; the static tables are built on first use and only read afterwards. One function
 * also edits its argument, cutting a tick off the title it is given. Some comparisons need the
 * whole text to match, others accept a part of it.
 */
#include "checklist_marks.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace checklist_marks {

bool is_done_mark(const QString &text)
{
    // Entries must be in case-folded form, because the input is trimmed and folded before the
    // lookup: " Done " is found as "done" and "[X]" as "[x]". The whole text has to match, so
    // "done today" is not a mark.
    static const QSet<QString> marks{
        QStringLiteral("✅"),      QStringLiteral("✔"),         QStringLiteral("✔️"),     QStringLiteral("☑"),
        QStringLiteral("☑️"), QStringLiteral("✓"),         QStringLiteral("🗸"),       QStringLiteral("[x]"),
        QStringLiteral("x"),      QStringLiteral("done"),      QStringLiteral("yes"),        QStringLiteral("y"),
        QStringLiteral("true"),   QStringLiteral("completed"), QStringLiteral("complete"),   QStringLiteral("finished"),
        QStringLiteral("sí"),     QStringLiteral("si"),        QStringLiteral("sim"),        QStringLiteral("evet"),
        QStringLiteral("да"),     QStringLiteral("是"),        QStringLiteral("完成"),       QStringLiteral("已完成"),
        QStringLiteral("済"),     QStringLiteral("完了"),      QStringLiteral("완료"),       QStringLiteral("hecho"),
        QStringLiteral("feito"),  QStringLiteral("concluído"), QStringLiteral("tamamlandı"), QStringLiteral("xong"),
        QStringLiteral("готово"), QStringLiteral("✅ done"),    QStringLiteral("נעשה"),       QStringLiteral("تم")};
    return marks.contains(text.trimmed().toCaseFolded());
}

bool is_status_mark(const QString &text)
{
    static const QSet<QString> open{QStringLiteral("❌"),           QStringLiteral("⬜"),  QStringLiteral("☐"),
                                    QStringLiteral("[ ]"),         QStringLiteral("no"), QStringLiteral("todo"),
                                    QStringLiteral("-"),           QStringLiteral("🔲"),  QStringLiteral("⏳"),
                                    QStringLiteral("in progress"), QStringLiteral("wip")};
    // An empty cell is in neither set, so it gives false.
    return is_done_mark(text) || open.contains(text.trimmed().toCaseFolded());
}

bool take_done_mark(QString &title)
{
    // The forms with a variation selector stand before the bare ones: if "✔" were tried first on a
    // title starting with "✔️", the invisible selector would stay at the front of the title.
    static const QStringList marks{QStringLiteral("✅"),      QStringLiteral("✔️"), QStringLiteral("✔"),
                                   QStringLiteral("☑️"), QStringLiteral("☑"),      QStringLiteral("✓")};
    for (const QString &mark : marks) {
        // The strict size test leaves a title that is nothing but the mark unchanged. One mark at
        // most comes off per call, so "✅ Read ✅" becomes "✅ Read".
        if (title.size() > mark.size() && title.endsWith(mark)) {
            title = title.chopped(mark.size()).trimmed();
            return true;
        }
        if (title.size() > mark.size() && title.startsWith(mark)) {
            title = title.mid(mark.size()).trimmed();
            return true;
        }
    }
    return false;
}

bool is_status_header(const QString &name)
{
    static const QStringList words{QStringLiteral("status"),     QStringLiteral("done"),     QStringLiteral("state"),
                                   QStringLiteral("progress"),   QStringLiteral("complete"), QStringLiteral("✅"),
                                   QStringLiteral("✓"),          QStringLiteral("✔"),        QStringLiteral("estado"),
                                   QStringLiteral("durum"),      QStringLiteral("статус"),   QStringLiteral("状态"),
                                   QStringLiteral("完成"),       QStringLiteral("状況"),     QStringLiteral("상태"),
                                   QStringLiteral("trạng thái"), QStringLiteral("الحالة"),   QStringLiteral("מצב")};
    // Matches a word anywhere in the heading, so "done?" counts. The name is not folded here; the
    // caller has to pass it case-folded or "Status" is missed.
    return std::any_of(words.cbegin(), words.cend(), [&](const QString &word) { return name.contains(word); });
}

bool is_label(const QString &cell)
{
    if (!std::any_of(cell.cbegin(), cell.cend(), [](QChar c) { return c.isDigit(); }))
        return false;
    // Both limits apply: "Week 2" passes with two words and 6 characters, while "Day 3 review"
    // fails on its third word.
    return cell.split(QLatin1Char(' '), Qt::SkipEmptyParts).size() <= 2 && cell.size() <= 12;
}

QString file_topic_name(const QString &path)
{
    const QFileInfo file(path);
    const QString stem = file.completeBaseName().trimmed();
    static const QSet<QString> generic{QStringLiteral("readme"),  QStringLiteral("index"),    QStringLiteral("main"),
                                       QStringLiteral("home"),    QStringLiteral("untitled"), QStringLiteral("default"),
                                       QStringLiteral("document")};
    // Only the part before the first dot is tested, so "README.zh.md" counts as generic, yet a
    // name that passes is returned with its inner dots: "notes.v2.md" gives "notes.v2".
    if (!stem.isEmpty() && !generic.contains(stem.section(QLatin1Char('.'), 0, 0).toCaseFolded()))
        return stem;
    const QString folder = path.contains(QLatin1Char('/')) || path.contains(QLatin1Char('\\'))
                               ? QFileInfo(file.path()).fileName()
                               : QString();
    if (!folder.isEmpty() && folder != QLatin1String(".") && folder != QLatin1String(".."))
        return folder;
    // Reached when the folder gives no usable name, as with "./README.md", which yields "README".
    // A name such as ".md" has an empty stem and is returned whole.
    return stem.isEmpty() ? file.fileName() : stem;
}

bool is_contents_heading(const QString &text)
{
    static const QSet<QString> names{QStringLiteral("contents"),    QStringLiteral("table of contents"),
                                     QStringLiteral("toc"),         QStringLiteral("index"),
                                     QStringLiteral("содержание"),  QStringLiteral("目录"),
                                     QStringLiteral("目次"),        QStringLiteral("목차"),
                                     QStringLiteral("i̇çindekiler"), QStringLiteral("içindekiler"),
                                     QStringLiteral("índice"),      QStringLiteral("contenido"),
                                     QStringLiteral("mục lục"),     QStringLiteral("المحتويات"),
                                     QStringLiteral("תוכן עניינים")};
    // Without the Unicode option, \w would cover ASCII letters only, and a heading such as
    // "содержание" would be stripped to nothing.
    static const QRegularExpression marks(QStringLiteral(R"([^\w\s])"), QRegularExpression::UseUnicodePropertiesOption);
    QString name = text.toCaseFolded();
    name.remove(marks);
    // Removing symbols can leave stray spaces, which simplified() trims and collapses: "📑
    // Contents:" ends up as "contents".
    return names.contains(name.simplified());
}

} // namespace checklist_marks
