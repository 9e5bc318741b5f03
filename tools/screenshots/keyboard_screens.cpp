// The screens that show how the keyboard is served, for looking at them (not a test):
// the focus ring on a colour swatch, a switch and a destructive button, the estimate
// field, the description's hint, and the main window on a laptop screen.
//
//   keyboard_screens --out /tmp/keys [--lang de]
//       writes /tmp/keys/{light,dark}-{new-topic,swatch-focus,new-item,confirm,window}.png
//
// Run it on a 1366x768 display (xvfb-run -s "-screen 0 1366x768x24"). It runs with HOME
// pointed at a temporary folder, so it never touches your preferences.
#include "app.h"
#include "dialogs/add_item_dialog.h"
#include "dialogs/add_topic_dialog.h"
#include "dialogs/confirm_dialog.h"
#include "dialogs/topic_form.h"
#include "gallery.h"
#include "locale_service.h"
#include "string_keys.h"
#include "testsupport.h"
#include "theme/theme.h"
#include "views/main_window.h"
#include "widgets/buttons.h"
#include "widgets/minutes_field.h"
#include "widgets/toggles.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

namespace {

// Focus as the keyboard gives it: the ring shows for a Tab, not for a click.
void tab_to(QWidget *window, QWidget *target)
{
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    QApplication::sendEvent(window, &press);
    target->setFocus(Qt::TabFocusReason);
}

bool save(QWidget *widget, const QString &path, QWidget *focus = nullptr)
{
    widget->show();
    gallery::wait_ms(300);
    if (focus)
        tab_to(widget, focus);
    return gallery::show_and_save(widget, path, 500);
}

} // namespace

int main(int argc, char *argv[])
{
    const QString out = gallery::out_argument(argc, argv, QStringLiteral("."));
    QDir().mkpath(out);
    testsupport::isolate_home();
    auto application = app::create_app(argc, argv);
    bool ok = true;
    for (const bool dark : {false, true}) {
        locale_service::set_locale(QStringLiteral("en"));
        gallery::use_language_argument(argc, argv);
        const QString prefix = out + QLatin1Char('/') + gallery::use_theme(dark) + QLatin1Char('-');

        {
            AddTopicDialog dialog;
            dialog.form()->name_edit()->setText(QStringLiteral("Rust"));
            dialog.form()->description_edit()->setPlainText(QStringLiteral("Ownership and borrowing"));
            ok = save(&dialog, prefix + QStringLiteral("new-topic.png"),
                      dialog.findChild<AppleToggle *>(QStringLiteral("AiToggle"))) &&
                 ok;
        }
        {
            AddTopicDialog dialog;
            dialog.form()->select_color(dialog.form()->swatches().at(2)->property("swatch_color").toString());
            ok = save(&dialog, prefix + QStringLiteral("swatch-focus.png"), dialog.form()->swatches().at(2)) && ok;
        }
        {
            AddItemDialog dialog(4);
            dialog.title_field()->setText(QStringLiteral("Read chapter 3"));
            dialog.minutes_stepper()->setValue(90);
            ok = save(&dialog, prefix + QStringLiteral("new-item.png"), dialog.minutes_stepper()->line_edit()) && ok;
        }
        {
            ConfirmDialog dialog(locale_service::tr(strings::DIALOG_DELETE_TOPIC_TITLE),
                                 locale_service::tr(strings::DIALOG_DELETE_TOPIC_MSG,
                                                    {{QStringLiteral("name"), QStringLiteral("Rust")}}),
                                 locale_service::tr(strings::DIALOG_BTN_DELETE));
            ok = save(&dialog, prefix + QStringLiteral("confirm.png"), dialog.confirm_button()) && ok;
        }
        {
            MainWindow window;
            ok = save(&window, prefix + QStringLiteral("window.png")) && ok;
            qInfo("window %dx%d at %d,%d on a %dx%d screen", window.width(), window.height(), window.x(), window.y(),
                  window.screen()->availableGeometry().width(), window.screen()->availableGeometry().height());
        }
    }
    return ok ? 0 : 1;
}
