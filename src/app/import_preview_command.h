#pragma once

#include <optional>

// `trailwright --import-preview [--per-section] FILE...`: what importing the files would
// create, as JSON on standard output, for scripts; no window, no backend, nothing created.
//
//   [{"file": "...", "topics": [{"name": "...", "steps": [{"title": "...", "done": false,
//     "minutes": 30, "substeps": [{"title": "...", "done": true}]}]}]}]
//
// "minutes" is null for a step whose title gave no estimate. Without --per-section each
// file reads as the import preview offers it first. A file that cannot be read gives
// {"file": "...", "error": "..."} and the exit status 1.
namespace import_preview_command {

// The exit status when the arguments ask for the preview, nothing otherwise.
std::optional<int> run_if_asked(int argc, char *argv[]);

} // namespace import_preview_command
