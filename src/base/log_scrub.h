#pragma once

#include <QByteArrayList>
#include <QString>

// The last guard before a log line leaves the program. Lines are written never to hold a
// secret; this removes whatever still looks like one, should a message carry a header,
// a URL's query or a backend's answer along.
namespace logging {

// The variables whose values are secrets wherever they appear.
inline const QByteArrayList SECRET_VARIABLES{"SUPABASE_KEY", "ANTHROPIC_API_KEY", "LOCALBASE_ADMIN_TOKEN"};

// `line` with each of these replaced by "[removed]": the token after "Bearer", anything
// shaped like a JSON Web Token, the value after a secret's name ("apikey: …",
// "password=…", "\"refresh_token\":\"…\""), and the current values of SECRET_VARIABLES
// (values shorter than 8 characters are too common to be told apart from other text).
QString scrub(const QString &line);

} // namespace logging
