#pragma once

#include "client.h"

#include <QtGlobal>

namespace testsupport {

// Requests the shared backend client sends while `work` runs.
template <typename Work>
quint64 client_requests_during(Work &&work)
{
    const quint64 before = client::get_client().request_count();
    work();
    return client::get_client().request_count() - before;
}

} // namespace testsupport
