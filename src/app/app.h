#pragma once

#include <QApplication>
#include <QString>

#include <memory>

// The application object: created once, before the application controller.
namespace app {

// Settles the start-up language (before the application object exists), creates the
// QApplication, names it, sets the layout direction, follows language switches and
// applies the stored theme. `argc` must outlive the returned object.
std::unique_ptr<QApplication> create_app(int &argc, char **argv);

// Right-to-left for the right-to-left languages.
Qt::LayoutDirection direction_for(const QString &locale_code);

// Keeps the application's layout direction in step with every language switch.
void follow_locale_direction(QApplication &application);

// The desktop entry's name (app.trailwright.Trailwright): Wayland's app id.
inline constexpr char DESKTOP_FILE_NAME[] = "app.trailwright.Trailwright";

// Brings the program to the front for a later start: the dialog the person is in (the
// sign-in, the local backend's start), else `window` when given (shown again from the
// tray when hidden).
void bring_to_front(QWidget *window);

} // namespace app
