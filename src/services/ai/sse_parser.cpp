/*
 * Cuts the incoming bytes into lines, keeping an unfinished one between feed calls. Each finished
 * line adds a field to the pending event or, when blank, ends it. The handler runs inside feed, on
 * the caller's thread.
 */
#include "ai/sse_parser.h"

SseParser::SseParser(Handler on_event) : m_on_event(std::move(on_event)) {}

void SseParser::feed(const char *data, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i) {
        const char c = data[i];
        if (c == '\n' && m_last_was_cr) {
            // The LF of a CR LF pair whose CR already ended the line.
            m_last_was_cr = false;
            continue;
        }
        // Remembered across calls, so a CR LF split between two pieces doesn't read as an extra
        // blank line.
        m_last_was_cr = c == '\r';
        if (c == '\r' || c == '\n') {
            take_line(m_line);
            m_line.clear();
        } else {
            m_line.append(c);
        }
    }
}

bool SseParser::holds_partial_event() const
{
    return !m_line.isEmpty() || m_has_fields;
}

void SseParser::take_line(const QByteArray &line)
{
    if (line.isEmpty()) {
        if (m_has_data) {
            Event event;
            if (!m_type.isEmpty())
                event.type = QString::fromUtf8(m_type);
            event.data = QString::fromUtf8(m_data);
            event.id = QString::fromUtf8(m_id);
            m_on_event(event);
        }
        // The id is not reset: later events carry it until another id line replaces it.
        m_has_data = false;
        m_has_fields = false;
        m_type.clear();
        m_data.clear();
        return;
    }
    if (line.startsWith(':'))
        return;
    const qsizetype colon = line.indexOf(':');
    const QByteArray field = colon < 0 ? line : line.left(colon);
    QByteArray value = colon < 0 ? QByteArray() : line.mid(colon + 1);
    // Only one space goes: two after the colon leave one.
    if (value.startsWith(' '))
        value.remove(0, 1);
    m_has_fields = true;
    if (field == "data") {
        // Tests the flag, not m_data, because an empty first data line still needs its LF.
        if (m_has_data)
            m_data.append('\n');
        m_data.append(value);
        m_has_data = true;
    } else if (field == "event") {
        m_type = value;
    } else if (field == "id") {
        m_id = value;
    }
}
