/*
 * Builds one table request from chained calls and runs it through the client. The chained methods
 * only record state: filters are encoded as they arrive, while columns, ordering and the conflict
 * target stay plain until query_string() encodes them. Both execute() and maybe_single() go
 * through run(), which picks the HTTP method and headers from the last kind set, sends the request
 * and turns the answer into rows or a BackendError.
 */
#include "query.h"

#include "client.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace {

// Text form of a filter value. Whole numbers lose their fraction, so 5.0 becomes "5"; null, arrays
// and objects all become "null".
QString value_text(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        if (number == static_cast<double>(static_cast<qint64>(number)))
            return QString::number(static_cast<qint64>(number));
        // 17 significant digits are enough to read the same double back; 0.1 is written as
        // 0.10000000000000001.
        return QString::number(number, 'g', 17);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return QStringLiteral("null");
    }
}

// An element of in.(...) that holds a separator, a parenthesis, a quote, a backslash or
// a space is written in double quotes with \" and \\ escapes.
QString list_element(const QJsonValue &value)
{
    QString text = value_text(value);
    static const QRegularExpression special(QStringLiteral("[,()\"\\\\\\s]"));
    // An empty string is quoted too; bare, it would leave nothing between the commas of the list.
    if (text.isEmpty() || text.contains(special)) {
        // Backslashes go first, otherwise the ones added in front of quotes would be doubled
        // again: a"b becomes "a\"b".
        text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        text.replace(QLatin1Char('"'), QStringLiteral("\\\""));
        text = QLatin1Char('"') + text + QLatin1Char('"');
    }
    return text;
}

const QString UNREADABLE = QStringLiteral("The server sent an answer that could not be read.");

} // namespace

Query::Query(SupabaseClient *client, QString table) : m_client(client), m_table(std::move(table)) {}

Query &Query::select(const QString &columns)
{
    m_select = columns;
    return *this;
}

Query &Query::eq(const QString &column, const QJsonValue &value)
{
    // Only the column and the value are encoded here; query_string() joins the pair with a plain
    // '='. eq("id", 5) ends up as id=eq.5.
    m_filters.append({http::encode(column), "eq." + http::encode(value_text(value))});
    return *this;
}

Query &Query::gt(const QString &column, const QJsonValue &value)
{
    m_filters.append({http::encode(column), "gt." + http::encode(value_text(value))});
    return *this;
}

Query &Query::gte(const QString &column, const QJsonValue &value)
{
    m_filters.append({http::encode(column), "gte." + http::encode(value_text(value))});
    return *this;
}

Query &Query::in(const QString &column, const QJsonArray &values)
{
    QStringList elements;
    for (const QJsonValue &value : values)
        elements.append(list_element(value));
    // Quoting happens per element, percent-encoding once over the whole list: the values 1 and
    // "a,b" form (1,"a,b") before encoding.
    m_filters.append({http::encode(column),
                      "in." + http::encode(QLatin1Char('(') + elements.join(QLatin1Char(',')) + QLatin1Char(')'))});
    return *this;
}

Query &Query::order(const QString &column, bool ascending)
{
    m_order.append(column + (ascending ? QStringLiteral(".asc") : QStringLiteral(".desc")));
    return *this;
}

Query &Query::limit(int rows)
{
    m_limit = rows;
    return *this;
}

Query &Query::insert(const QJsonValue &rows)
{
    // The kind and body are overwritten, so the last write call in a chain decides; filters and
    // columns recorded earlier stay.
    m_kind = Kind::Insert;
    m_body = rows;
    return *this;
}

Query &Query::upsert(const QJsonValue &rows, const QString &on_conflict)
{
    m_kind = Kind::Upsert;
    m_body = rows;
    m_on_conflict = on_conflict;
    return *this;
}

Query &Query::update(const QJsonObject &values)
{
    m_kind = Kind::Update;
    m_body = values;
    return *this;
}

Query &Query::delete_()
{
    m_kind = Kind::Delete;
    return *this;
}

Query &Query::minimal()
{
    m_minimal = true;
    return *this;
}

Query &Query::representation()
{
    m_representation = true;
    return *this;
}

QByteArray Query::query_string() const
{
    QList<QByteArray> parts;
    // Only reads default to every column; a write names columns only when select() was called.
    if (!m_select.isEmpty())
        parts.append("select=" + http::encode(m_select));
    else if (m_kind == Kind::Select)
        parts.append("select=*");
    // Filters keep call order and repeat freely, so gt() and gte() on one column are both sent.
    for (const auto &filter : m_filters)
        parts.append(filter.first + '=' + filter.second);
    if (!m_order.isEmpty())
        parts.append("order=" + http::encode(m_order.join(QLatin1Char(','))));
    // Tests whether a limit was set, not its value, so limit(0) is still sent.
    if (m_limit)
        parts.append("limit=" + QByteArray::number(*m_limit));
    if (!m_on_conflict.isEmpty())
        parts.append("on_conflict=" + http::encode(m_on_conflict));
    return parts.join('&');
}

QJsonArray Query::execute()
{
    return run(false, nullptr);
}

std::optional<QJsonObject> Query::maybe_single()
{
    std::optional<QJsonObject> row;
    // The row comes back through the pointer, which run() fills only when there is exactly one;
    // the returned array carries nothing here.
    run(true, &row);
    return row;
}

QJsonArray Query::run(bool single, std::optional<QJsonObject> *single_row)
{
    QByteArray method = "GET";
    http::Headers headers;
    QByteArray body;
    // minimal() matters only to inserts and upserts, representation() only to updates and deletes;
    // each pair has the opposite default.
    switch (m_kind) {
    case Kind::Select:
        break;
    case Kind::Insert:
        method = "POST";
        headers.emplace_back("Prefer", m_minimal ? "return=minimal" : "return=representation");
        break;
    case Kind::Upsert:
        method = "POST";
        headers.emplace_back("Prefer", m_minimal ? "resolution=merge-duplicates,return=minimal"
                                                 : "resolution=merge-duplicates,return=representation");
        break;
    case Kind::Update:
        method = "PATCH";
        headers.emplace_back("Prefer", m_representation ? "return=representation" : "return=minimal");
        break;
    case Kind::Delete:
        method = "DELETE";
        headers.emplace_back("Prefer", m_representation ? "return=representation" : "return=minimal");
        break;
    }
    // Checked before anything is sent. Only recorded filters count, so limit() or order() alone
    // does not let the request through.
    if ((m_kind == Kind::Update || m_kind == Kind::Delete) && m_filters.isEmpty())
        throw BackendError(QStringLiteral("Refusing to change every row of %1 at once.").arg(m_table));
    if (m_kind == Kind::Insert || m_kind == Kind::Upsert || m_kind == Kind::Update) {
        body = m_body.isArray() ? QJsonDocument(m_body.toArray()).toJson(QJsonDocument::Compact)
                                : QJsonDocument(m_body.toObject()).toJson(QJsonDocument::Compact);
    }
    // Asks for a bare object instead of an array; PostgREST answers 406 unless exactly one row
    // matches.
    if (single)
        headers.emplace_back("Accept", "application/vnd.pgrst.object+json");

    const http::Response response = m_client->rest(method, m_table, query_string(), headers, body);

    if (single && response.status == 406) {
        // PGRST116: "The result contains 0 rows" means nothing; several rows are an error.
        const QJsonObject error = QJsonDocument::fromJson(response.body).object();
        // The leading non-digit keeps "10 rows" from being taken for "0 rows".
        static const QRegularExpression no_rows(QStringLiteral("(^|\\D)0 rows"));
        if (error.value(QLatin1String("details")).toString().contains(no_rows))
            return {};
        throw SupabaseClient::error_from(response);
    }
    if (!response.ok())
        throw SupabaseClient::error_from(response);
    // Must precede parsing, since empty text is a JSON parse error. Answers without rows, as with
    // return=minimal, end here.
    if (response.body.trimmed().isEmpty())
        return {};

    QJsonParseError parse_error{};
    const QJsonDocument doc = QJsonDocument::fromJson(response.body, &parse_error);
    if (parse_error.error != QJsonParseError::NoError)
        throw BackendError(UNREADABLE);
    if (single) {
        if (doc.isObject()) {
            *single_row = doc.object();
            return {};
        }
        // A server that ignored the single-object request: apply the same rule here.
        const QJsonArray rows = doc.array();
        if (rows.size() > 1)
            throw BackendError(QStringLiteral("Cannot coerce the result to a single JSON object"), 406,
                               QStringLiteral("PGRST116"));
        if (rows.size() == 1)
            *single_row = rows.first().toObject();
        return {};
    }
    // A lone object is wrapped so that callers of execute() can loop over rows either way.
    if (doc.isObject())
        return QJsonArray{doc.object()};
    if (!doc.isArray())
        throw BackendError(UNREADABLE);
    return doc.array();
}
