#pragma once

#include <QString>

class QFileDevice;

// Writing a file that must survive a crash or a power cut: its bytes reach the disk
// before a rename publishes it under its final name, and the rename itself is made
// durable, so after a restart the old file or the new one is there, never an empty one
// or an older one brought back.
namespace durable_file {

// Flushes `file` and asks the system to write its data to the disk; whether both worked.
bool sync_to_disk(QFileDevice &file);

// Makes the names in `dir` durable (POSIX keeps directory entries apart from file data);
// nothing to do on Windows.
void sync_folder(const QString &dir);

} // namespace durable_file
