#pragma once

#include <QString>

class QWidget;

// What the screenshot tools (the *_gallery and *_screens programs) share.
namespace gallery {

// Stores and applies the light or dark theme, as the settings page does; gives "dark" or
// "light" for file names.
QString use_theme(bool dark);

// Runs the event loop for `ms` so that animations and late layouts settle before a grab.
void wait_ms(int ms);

// Shows `widget`, lets it settle for `settle_ms` and saves its picture to `path`.
bool show_and_save(QWidget *widget, const QString &path, int settle_ms = 900);

// The value given after --out on the command line, or `fallback` without one.
QString out_argument(int argc, char **argv, const QString &fallback);

// Switches to the language given after --lang (a catalogue code such as de or ar), if any.
void use_language_argument(int argc, char **argv);

} // namespace gallery
