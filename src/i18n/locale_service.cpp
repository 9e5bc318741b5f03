/*
 * Finds interface texts in per-language JSON catalogues and formats numbers and dates for the
 * active language. A lookup takes the active code, loads that catalogue on first use, tries
 * English next and ends with the key itself; tr_value then fills placeholders, and tr and tr_list
 * shape the result. One mutex guards the cache, its directory and the active code, and it is
 * released before files are read, placeholders are filled or signals are sent. initialize picks
 * the starting language without storing or announcing it, while set_locale changes it, stores it
 * and then emits.
 */
#include "locale_service.h"

#include "prefs.h"
#include "resources.h"

#include <QAtomicInt>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

#include <atomic>

namespace locale_service {

namespace {

// The code doubles as the catalogue's file stem. Codes are lower case because detect_os_language
// lower-cases before matching. A right-to-left language also needs a place in RTL_LOCALES.
const QList<QPair<QString, QString>> kSupported = {
    {QStringLiteral("af"), QStringLiteral("Afrikaans")},
    {QStringLiteral("am"), QStringLiteral("አማርኛ")},
    {QStringLiteral("ar"), QStringLiteral("العربية")},
    {QStringLiteral("as"), QStringLiteral("অসমীয়া")},
    {QStringLiteral("az"), QStringLiteral("Azərbaycan")},
    {QStringLiteral("be"), QStringLiteral("Беларуская")},
    {QStringLiteral("bg"), QStringLiteral("Български")},
    {QStringLiteral("bn"), QStringLiteral("বাংলা")},
    {QStringLiteral("bo"), QStringLiteral("བོད་སྐད་")},
    {QStringLiteral("bs"), QStringLiteral("Bosanski")},
    {QStringLiteral("ca"), QStringLiteral("Català")},
    {QStringLiteral("cs"), QStringLiteral("Čeština")},
    {QStringLiteral("cy"), QStringLiteral("Cymraeg")},
    {QStringLiteral("da"), QStringLiteral("Dansk")},
    {QStringLiteral("de"), QStringLiteral("Deutsch")},
    {QStringLiteral("el"), QStringLiteral("Ελληνικά")},
    {QStringLiteral("en"), QStringLiteral("English")},
    {QStringLiteral("es"), QStringLiteral("Español")},
    {QStringLiteral("et"), QStringLiteral("Eesti")},
    {QStringLiteral("eu"), QStringLiteral("Euskara")},
    {QStringLiteral("fa"), QStringLiteral("فارسی")},
    {QStringLiteral("fi"), QStringLiteral("Suomi")},
    {QStringLiteral("fil"), QStringLiteral("Filipino")},
    {QStringLiteral("fr"), QStringLiteral("Français")},
    {QStringLiteral("ga"), QStringLiteral("Gaeilge")},
    {QStringLiteral("gl"), QStringLiteral("Galego")},
    {QStringLiteral("gsw"), QStringLiteral("Schwiizerdütsch")},
    {QStringLiteral("gu"), QStringLiteral("ગુજરાતી")},
    {QStringLiteral("he"), QStringLiteral("עברית")},
    {QStringLiteral("hi"), QStringLiteral("हिन्दी")},
    {QStringLiteral("hr"), QStringLiteral("Hrvatski")},
    {QStringLiteral("hu"), QStringLiteral("Magyar")},
    {QStringLiteral("hy"), QStringLiteral("Հայերեն")},
    {QStringLiteral("id"), QStringLiteral("Bahasa Indonesia")},
    {QStringLiteral("is"), QStringLiteral("Íslenska")},
    {QStringLiteral("it"), QStringLiteral("Italiano")},
    {QStringLiteral("ja"), QStringLiteral("日本語")},
    {QStringLiteral("ka"), QStringLiteral("ქართული")},
    {QStringLiteral("kk"), QStringLiteral("Қазақ тілі")},
    {QStringLiteral("km"), QStringLiteral("ខ្មែរ")},
    {QStringLiteral("kn"), QStringLiteral("ಕನ್ನಡ")},
    {QStringLiteral("ko"), QStringLiteral("한국어")},
    {QStringLiteral("ky"), QStringLiteral("Кыргызча")},
    {QStringLiteral("lo"), QStringLiteral("ລາວ")},
    {QStringLiteral("lt"), QStringLiteral("Lietuvių")},
    {QStringLiteral("lv"), QStringLiteral("Latviešu")},
    {QStringLiteral("mk"), QStringLiteral("Македонски")},
    {QStringLiteral("ml"), QStringLiteral("മലയാളം")},
    {QStringLiteral("mn"), QStringLiteral("Монгол")},
    {QStringLiteral("mr"), QStringLiteral("मराठी")},
    {QStringLiteral("ms"), QStringLiteral("Bahasa Melayu")},
    {QStringLiteral("my"), QStringLiteral("မြန်မာ")},
    {QStringLiteral("nb"), QStringLiteral("Norsk Bokmål")},
    {QStringLiteral("ne"), QStringLiteral("नेपाली")},
    {QStringLiteral("nl"), QStringLiteral("Nederlands")},
    {QStringLiteral("no"), QStringLiteral("Norsk")},
    {QStringLiteral("or"), QStringLiteral("ଓଡ଼ିଆ")},
    {QStringLiteral("pa"), QStringLiteral("ਪੰਜਾਬੀ")},
    {QStringLiteral("pl"), QStringLiteral("Polski")},
    {QStringLiteral("ps"), QStringLiteral("پښتو")},
    {QStringLiteral("pt"), QStringLiteral("Português")},
    {QStringLiteral("ro"), QStringLiteral("Română")},
    {QStringLiteral("ru"), QStringLiteral("Русский")},
    {QStringLiteral("si"), QStringLiteral("සිංහල")},
    {QStringLiteral("sk"), QStringLiteral("Slovenčina")},
    {QStringLiteral("sl"), QStringLiteral("Slovenščina")},
    {QStringLiteral("sq"), QStringLiteral("Shqip")},
    {QStringLiteral("sr"), QStringLiteral("Српски")},
    {QStringLiteral("sv"), QStringLiteral("Svenska")},
    {QStringLiteral("sw"), QStringLiteral("Kiswahili")},
    {QStringLiteral("ta"), QStringLiteral("தமிழ்")},
    {QStringLiteral("te"), QStringLiteral("తెలుగు")},
    {QStringLiteral("th"), QStringLiteral("ไทย")},
    {QStringLiteral("tl"), QStringLiteral("Tagalog")},
    {QStringLiteral("tr"), QStringLiteral("Türkçe")},
    {QStringLiteral("ug"), QStringLiteral("ئۇيغۇرچە")},
    {QStringLiteral("uk"), QStringLiteral("Українська")},
    {QStringLiteral("ur"), QStringLiteral("اردو")},
    {QStringLiteral("uz"), QStringLiteral("Oʻzbekcha")},
    {QStringLiteral("vi"), QStringLiteral("Tiếng Việt")},
    {QStringLiteral("zh"), QStringLiteral("中文")},
    {QStringLiteral("zu"), QStringLiteral("isiZulu")},
};

// The catalogue cache. Catalogues are immutable once parsed, so lookups copy the
// implicitly shared QJsonObject under the lock and read it outside.
struct Catalogues
{
    // Guards loaded, dir and active. It is not recursive, so a function holding it must not call
    // tr, format_number or anything else that reads the active code.
    QMutex mutex;
    // Keyed by language code; a file that could not be read is stored too, as an empty object, so
    // it is not tried again on each lookup.
    QHash<QString, QJsonObject> loaded;
    QString dir;
    QString active = QString::fromLatin1(DEFAULT_LOCALE);
    // Atomic because it is counted outside the lock.
    std::atomic<int> disk_reads{0};
};

// Built on first use. The reference comes back unlocked, so callers take the mutex before touching
// the guarded fields.
Catalogues &catalogues()
{
    static Catalogues instance;
    return instance;
}

QJsonObject read_catalogue_file(const QString &dir, const QString &code)
{
    ++catalogues().disk_reads;
    QFile file(dir + QLatin1Char('/') + code + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    // A null document from broken JSON, or a top-level array, ends as an empty object, which sends
    // lookups on to English.
    return doc.isObject() ? doc.object() : QJsonObject{};
}

QJsonObject catalogue(const QString &code)
{
    Catalogues &c = catalogues();
    QString dir;
    {
        QMutexLocker lock(&c.mutex);
        const auto it = c.loaded.constFind(code);
        if (it != c.loaded.cend())
            return *it;
        // Copied under the lock, as set_catalogue_dir may change it during the read.
        dir = c.dir.isEmpty() ? resources::locales_dir() : c.dir;
    }
    // Parsed outside the lock; two threads may read the same file once each, and the
    // first result stored wins.
    QJsonObject parsed = read_catalogue_file(dir, code);
    QMutexLocker lock(&c.mutex);
    // value returns an entry another thread stored meanwhile and falls back to parsed only when
    // there is none, so the insert does not replace a first result.
    return *c.loaded.insert(code, c.loaded.value(code, parsed));
}

QString active_code()
{
    QMutexLocker lock(&catalogues().mutex);
    return catalogues().active;
}

QJsonValue lookup(const QString &key)
{
    const QJsonValue value = catalogue(active_code()).value(key);
    // Only a missing or null value falls through; an empty string counts as a translation and is
    // returned.
    if (!value.isUndefined() && !value.isNull())
        return value;
    const QJsonValue english = catalogue(QString::fromLatin1(DEFAULT_LOCALE)).value(key);
    if (!english.isUndefined() && !english.isNull())
        return english;
    // Wrapped as a JSON string, so callers handle an unknown key like any text.
    return QJsonValue(key);
}

} // namespace

const QList<QPair<QString, QString>> &SUPPORTED_LOCALES()
{
    return kSupported;
}

// Matches whole codes exactly: "pt" is found, "pt_BR" and "PT" are not.
bool is_supported(const QString &code)
{
    static const QSet<QString> codes = [] {
        QSet<QString> set;
        for (const auto &entry : kSupported)
            set.insert(entry.first);
        return set;
    }();
    return codes.contains(code);
}

const QSet<QString> &RTL_LOCALES()
{
    static const QSet<QString> codes{QStringLiteral("ar"), QStringLiteral("fa"), QStringLiteral("he"),
                                     QStringLiteral("ps"), QStringLiteral("ug"), QStringLiteral("ur")};
    return codes;
}

bool is_rtl(const QString &code)
{
    return RTL_LOCALES().contains(code);
}

// Scans once, left to right: with n = 3, "{n} of {{x}}" becomes "3 of {x}" in English. Inserted
// values are not scanned again, so braces inside them stay as they are. *out is written only on
// success.
bool format_named(const QString &text, const QVariantHash &args, QString *out)
{
    QString result;
    result.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = text.at(i);
        if (ch == QLatin1Char('{')) {
            if (i + 1 < n && text.at(i + 1) == QLatin1Char('{')) {
                result += QLatin1Char('{');
                ++i;
                continue;
            }
            // The search starts after the brace, so "{}" gives an empty name, which the identifier
            // test rejects.
            const qsizetype close = text.indexOf(QLatin1Char('}'), i + 1);
            if (close < 0)
                return false; // a lone "{"
            const QString name = text.mid(i + 1, close - i - 1);
            static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
            if (!identifier.match(name).hasMatch() || !args.contains(name))
                return false; // positional, empty, malformed or not passed
            const QVariant value = args.value(name);
            switch (value.typeId()) {
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Short:
            case QMetaType::UShort:
            case QMetaType::Long:
            case QMetaType::ULong:
                // Whole numbers take the active language's digits here; other types, doubles
                // included, use QVariant's own text. This locks the catalogue mutex briefly.
                result += format_number(value.toLongLong());
                break;
            default:
                result += value.toString();
            }
            i = close;
        } else if (ch == QLatin1Char('}')) {
            if (i + 1 < n && text.at(i + 1) == QLatin1Char('}')) {
                result += QLatin1Char('}');
                ++i;
                continue;
            }
            return false; // a lone "}"
        } else {
            result += ch;
        }
    }
    *out = result;
    return true;
}

QVariant tr_value(const QString &key, const QVariantHash &args)
{
    const QJsonValue value = lookup(key);
    // Lists return before formatting, so args have no effect on them, and an entry that is not a
    // string becomes an empty one.
    if (value.isArray()) {
        QStringList list;
        for (const QJsonValue &entry : value.toArray())
            list.append(entry.toString());
        return list;
    }
    const QString text = value.isString() ? value.toString() : value.toVariant().toString();
    // Without arguments the text skips format_named, so doubled braces stay doubled: "{{x}}" is
    // returned as it stands.
    if (args.isEmpty())
        return text;
    QString formatted;
    return format_named(text, args, &formatted) ? formatted : text;
}

QString tr(const QString &key, const QVariantHash &args)
{
    const QVariant value = tr_value(key, args);
    if (value.userType() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

QString tr(const char *key, const QVariantHash &args)
{
    return tr(QString::fromLatin1(key), args);
}

QString text_in(const QString &code, const char *key)
{
    // The code is not checked against the supported list, and a list-valued key gives an empty
    // string, as toString does not convert arrays.
    return catalogue(code).value(QLatin1String(key)).toString();
}

QStringList tr_list(const char *key)
{
    const QVariant value = tr_value(QString::fromLatin1(key));
    if (value.userType() == QMetaType::QStringList)
        return value.toStringList();
    return {value.toString()};
}

QString detect_os_language(const QString &system_locale_name)
{
    // Keeps the part before the first underscore: "de_AT" gives "de", while "C" gives "c", which
    // is not listed, and so "en".
    const QString code = system_locale_name.section(QLatin1Char('_'), 0, 0).toLower();
    return is_supported(code) ? code : QString::fromLatin1(DEFAULT_LOCALE);
}

QString detect_os_language()
{
    return detect_os_language(QLocale::system().name());
}

QString load_locale_preference()
{
    const std::optional<QString> code = prefs::get(prefs::LOCALE);
    // The OS language is used only while nothing is stored; a stored code that is not supported
    // gives English instead.
    if (!code)
        return detect_os_language();
    return is_supported(*code) ? *code : QString::fromLatin1(DEFAULT_LOCALE);
}

void save_locale_preference(const QString &code)
{
    prefs::set(prefs::LOCALE, code);
}

void initialize()
{
    // Read before locking, so the preference store is not reached with the mutex held.
    const QString code = load_locale_preference();
    {
        QMutexLocker lock(&catalogues().mutex);
        catalogues().active = code;
    }
    QLocale::setDefault(QLocale(code));
}

QString current_locale()
{
    return active_code();
}

QLocale current_qlocale()
{
    return QLocale(active_code());
}

QString format_number(qint64 number)
{
    QLocale locale = current_qlocale();
    // The option is set on a local copy, so 1234 reads "1234" in English here while the default
    // locale keeps its grouping.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(number);
}

QString format_date(const QDate &day)
{
    const QLocale locale = current_qlocale();
    // The short form, with the year written in full (7/3/2025 rather than 7/3/25).
    QString date_format = locale.dateFormat(QLocale::ShortFormat);
    // The test matters because replacing "yy" inside "yyyy" would double it to eight letters;
    // "M/d/yy" becomes "M/d/yyyy".
    if (!date_format.contains(QLatin1String("yyyy")))
        date_format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return locale.toString(day, date_format);
}

QString format_date_time(const QDateTime &when)
{
    return format_date(when.date()) + QLatin1Char(' ') + current_qlocale().toString(when.time(), QLocale::ShortFormat);
}

void set_locale(const QString &code)
{
    const QString chosen = is_supported(code) ? code : QString::fromLatin1(DEFAULT_LOCALE);
    {
        // The lock ends with this block, before the signal: a directly connected slot that calls
        // tr would otherwise deadlock on the same mutex.
        QMutexLocker lock(&catalogues().mutex);
        catalogues().active = chosen;
    }
    // Time and date fields and spin boxes made from now on write their numbers in the
    // language's digits, as the texts around them do.
    QLocale::setDefault(QLocale(chosen));
    save_locale_preference(chosen);
    // Sent last, so slots run with the new language active and set as the default. It is sent even
    // when the language is unchanged.
    Q_EMIT locale_changed()->changed(chosen);
}

LocaleChanged *locale_changed()
{
    // Never destroyed: widgets may disconnect from it during static destruction.
    static LocaleChanged *instance = new LocaleChanged;
    return instance;
}

void set_catalogue_dir(const QString &dir)
{
    QMutexLocker lock(&catalogues().mutex);
    catalogues().dir = dir;
    // The cache is dropped because its entries are keyed by code alone, not by directory. An empty
    // dir goes back to resources::locales_dir().
    catalogues().loaded.clear();
}

int catalogue_disk_reads()
{
    return catalogues().disk_reads.load();
}

void clear_catalogue_cache()
{
    QMutexLocker lock(&catalogues().mutex);
    // Objects already handed out stay valid through implicit sharing; the directory, active
    // language and read count are kept.
    catalogues().loaded.clear();
}

QString left_to_right(const QString &text)
{
    if (!is_rtl(current_locale()))
        return text;
    // LEFT-TO-RIGHT ISOLATE ... POP DIRECTIONAL ISOLATE
    return QChar(0x2066) + text + QChar(0x2069);
}

} // namespace locale_service
