#pragma once

#include <QString>

// The outcome of asking the update host for the newest release.
struct UpdateResult
{
    bool available = false; // the host's version is newer than the running one
    QString version;        // the host's version, as sent
    QString download_url;   // the package for this platform, or empty
    QString release_notes;  // as sent, or empty
};
