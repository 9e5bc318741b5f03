#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantHash>

// The interface language: supported languages, the active one, the JSON catalogues
// (loaded lazily, cached for the life of the process) and the live-switch broadcast.
// Lookups are safe from any thread.
namespace locale_service {

inline constexpr char DEFAULT_LOCALE[] = "en";

// Code → the language's own name, in code order (82 entries).
const QList<QPair<QString, QString>> &SUPPORTED_LOCALES();
bool is_supported(const QString &code);
const QSet<QString> &RTL_LOCALES();
bool is_rtl(const QString &code);

// Sets the active language from the stored preference or the OS language.
void initialize();
QString current_locale();
// The active language as a QLocale, for numbers, dates and collation.
QLocale current_qlocale();
// A whole number in the active language's digits ("42", "٤٢" in Arabic), without group
// separators, so that every number on a screen uses the same digits as its dates.
// Numbers given to tr() as arguments are written this way too, and widgets that show
// numbers (time and date fields, spin boxes) follow the same language.
QString format_number(qint64 number);
// A date (and time) as the active language writes them, short with the full year
// ("3/7/2025", "07.03.2025 15:03").
QString format_date(const QDate &day);
QString format_date_time(const QDateTime &when);
// Unsupported codes become "en"; stores the choice and always emits locale_changed.
void set_locale(const QString &code);

// The text for `key` in the active language, falling back to English and then to the
// key. With arguments, {name} placeholders are filled; a placeholder that can't be
// filled (missing name, positional, malformed braces) gives the unformatted text.
QString tr(const char *key, const QVariantHash &args = {});
QString tr(const QString &key, const QVariantHash &args = {});

// `text` (a path, a command, a setting's name) marked to read left to right when the active
// language reads right to left, so the sentence around it does not reorder its slashes and
// dots. Unmarked otherwise: the marks would travel with a copied command.
QString left_to_right(const QString &text);
// A list-valued key ("REMINDERS_DAY_LABELS"); a text value comes back as one entry.
QStringList tr_list(const char *key);
// The raw catalogue value: a QString or a QStringList.
QVariant tr_value(const QString &key, const QVariantHash &args = {});
// The text of `key` in the catalogue of `code` alone (no fallback), whatever language is
// active: empty when that catalogue lacks it.
QString text_in(const QString &code, const char *key);

// Fills {name} placeholders of `text`; nullopt-like empty QString + false when it can't.
bool format_named(const QString &text, const QVariantHash &args, QString *out);

QString load_locale_preference();
void save_locale_preference(const QString &code);
// The OS locale's language when supported, else "en".
QString detect_os_language(const QString &system_locale_name);
QString detect_os_language();

class LocaleChanged final : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void changed(const QString &code);
};

// The process-wide broadcast object.
LocaleChanged *locale_changed();

// Test seams: where catalogues are read from, how many reads touched the disk, and a
// way to forget loaded catalogues.
void set_catalogue_dir(const QString &dir);
int catalogue_disk_reads();
void clear_catalogue_cache();

} // namespace locale_service
