#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Reads a server-sent event stream in whatever pieces the network delivers: a piece may
// end inside a line, inside a CR LF pair or inside a UTF-8 sequence. Lines end in LF,
// CR LF or a lone CR; lines starting with ":" are comments; a blank line dispatches the
// event collected so far. Text is decoded only once an event is complete, so a
// character split across two pieces arrives whole.
class SseParser
{
public:
    struct Event
    {
        QString type = QStringLiteral("message"); // the "event" field, "message" without one
        QString data;                             // the "data" lines joined with LF
        QString id;
    };
    using Handler = std::function<void(const Event &)>;

    explicit SseParser(Handler on_event);

    // Feeds the next piece of the stream; complete events reach the handler before it returns.
    void feed(const char *data, qsizetype size);
    void feed(const QByteArray &piece) { feed(piece.constData(), piece.size()); }

    // Whether bytes of an unfinished event are held (the stream ended mid-event).
    bool holds_partial_event() const;

private:
    void take_line(const QByteArray &line);

    Handler m_on_event;
    QByteArray m_line;
    bool m_last_was_cr = false;
    bool m_has_data = false;
    bool m_has_fields = false;
    QByteArray m_type;
    QByteArray m_data;
    QByteArray m_id;
};
