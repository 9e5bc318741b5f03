#pragma once

#include "http.h"

#include <QByteArray>
#include <QString>

// The request shape and error reading that the plain and the streamed Messages API calls share.
namespace ai_client {

// A POST to the messages address with the key and version headers. Throws KeyMissing
// when the key is missing or unusable. `stream` asks for server-sent events.
http::Request message_request(const QString &system_prompt, const QString &user_message, int max_tokens, bool stream);

// "HTTP 401: invalid x-api-key" from the API's error object in `body`, or "unexpected
// answer" in place of a body we cannot read (a proxy's HTML page is not shown to the user).
QString status_error_text(int status, const QByteArray &body);

} // namespace ai_client
