// Renders every page of the settings dialog in light and dark to PNG files, each
// on a plain backdrop so the card's rounded corners show, and the summaries a restore and
// a checklist import ask with. Not a test.
//   settings_gallery --out <folder> [--lang <code>]
#include "app.h"
#include "dialogs/data_summary_dialog.h"
#include "dialogs/settings_data_page.h"
#include "dialogs/settings_dialog.h"
#include "dialogs/settings_reminders_page.h"
#include "dialogs/settings_updates_page.h"
#include "gallery.h"
#include "locale_service.h"
#include "testsupport.h"
#include "theme/theme.h"
#include "widgets/buttons.h"
#include "widgets/labels.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPainter>

namespace {

// Lets the event loop catch up without a fixed wait.
void settle()
{
    // Handling one event often posts another, as a layout change leads to a repaint, so a single
    // pass may not be enough. The passes don't sleep: a timer that isn't due yet will not have
    // fired when this returns.
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
}

// Shows the dialog, fits it to its content and pastes its picture on a backdrop. The events are
// handled after the resize, so the grab sees the final layout. The dialog stays open; it closes
// when the caller's variable goes out of scope.
void save(QDialog &dialog, bool dark, const QString &path)
{
    dialog.show();
    dialog.adjustSize();
    settle();
    const QPixmap card = dialog.grab();
    // Adds 24 pixels on each side, matching the offset in drawPixmap: a card of 600x400 gives an
    // image of 648x448.
    QImage shot(card.size() + QSize(48, 48), QImage::Format_ARGB32);
    shot.fill(QColor(dark ? "#0B0C10" : "#9AA0A8"));
    QPainter painter(&shot);
    painter.drawPixmap(24, 24, card);
    // Finishes painting on the image before it is written out.
    painter.end();
    shot.save(path);
}

} // namespace

int main(int argc, char *argv[])
{
    const QString out = gallery::out_argument(argc, argv, QStringLiteral("."));
    QDir().mkpath(out);
    // Switching theme and language writes preferences: keep them out of the real home.
    testsupport::isolate_home();
    // Held until main returns: the theme is applied to it, and every dialog is destroyed before
    // it.
    auto application = app::create_app(argc, argv);

    // Indexed by section number, so the order must match the dialog's sections and there must be a
    // name for each of them. Section 0 in light becomes "light-0-appearance.png".
    const char *names[] = {"appearance", "data", "reminders", "updates", "language"};
    for (const bool dark : {false, true}) {
        // English is set first as the default; a language given on the command line then replaces
        // it.
        locale_service::set_locale(QStringLiteral("en"));
        gallery::use_language_argument(argc, argv);
        const auto mode = dark ? theme::ThemeMode::DARK : theme::ThemeMode::LIGHT;
        // Stored as well as applied, so the saved preference and the look on screen agree while
        // the dialogs are built.
        theme::save_theme_preference(mode);
        theme::apply_theme(*application, mode);
        const QString prefix = out + QLatin1Char('/') + QLatin1String(dark ? "dark" : "light");

        ReminderSettings reminders;
        reminders.enabled = true;
        reminders.count = 6;
        // The five lowest bits are set (31 in decimal) and bits 5 and 6 are clear, so the page
        // shows a mix of chosen and unchosen days.
        reminders.days_of_week = 0b0011111;
        for (int section = 0; section < SettingsDialog::SECTION_COUNT; ++section) {
            // Fixed sample values instead of the clock and the machine's name, so the pictures are
            // the same on every run.
            SettingsDialog dialog(section, QStringLiteral("2025-03-07T14:03:00+00:00"), QStringLiteral("Desktop"),
                                  reminders);
            // Set whichever section is open, since the dialog has its updates page in every case.
            // The made-up path keeps the real, temporary folder out of the picture.
            dialog.updates_page()->set_log_folder(QStringLiteral("/home/ada/.local/state/trailwright"));
            save(dialog, dark, prefix + QStringLiteral("-%1-%2.png").arg(section).arg(QLatin1String(names[section])));
        }

        // The states a user meets after acting: a sync in progress, the date range and a
        // saved result with a sent test notification, a failed test, an available update.
        SettingsDialog busy(SettingsDialog::SECTION_DATA, std::nullopt, std::nullopt, reminders);
        // No sync runs here: the widgets are put into that state by hand, so the label and the bar
        // must be given the same figure, 45.
        busy.data_page()->percent_label()->setText(QStringLiteral("45%"));
        busy.data_page()->percent_label()->show();
        busy.data_page()->progress_bar()->setValue(45);
        busy.data_page()->progress_bar()->show();
        busy.data_page()->result_label()->setText(locale_service::tr("SETTINGS_SYNCING"));
        save(busy, dark, prefix + QStringLiteral("-data-syncing.png"));

        SettingsDialog range(SettingsDialog::SECTION_REMINDERS, std::nullopt, std::nullopt, reminders);
        range.reminders_page()->range_box()->setChecked(true);
        range.set_reminders_save_result(true);
        // The outcome is handed to the page directly, so the picture doesn't depend on a
        // notification service being there.
        range.reminders_page()->set_test_result(NotificationAvailability::OK);
        save(range, dark, prefix + QStringLiteral("-reminders-range.png"));

        SettingsDialog test_failed(SettingsDialog::SECTION_REMINDERS, std::nullopt, std::nullopt, reminders);
        test_failed.reminders_page()->set_test_result(NotificationAvailability::SEND_FAILED);
        save(test_failed, dark, prefix + QStringLiteral("-reminders-test-failed.png"));

        SettingsDialog update(SettingsDialog::SECTION_UPDATES);
        update.updates_page()->set_log_folder(QStringLiteral("/home/ada/.local/state/trailwright"));
        update.updates_page()->result_label()->setText(QStringLiteral("Version 1.2.0 is available."));
        // Shown by hand, as no update check runs.
        update.updates_page()->update_button()->show();
        save(update, dark, prefix + QStringLiteral("-updates-available.png"));

        namespace ls = locale_service;
        // Each row is a label, a count and a list of titles, left empty here because a restore is
        // summed up by kind alone.
        const QList<DataSummaryDialog::Row> kinds{
            {ls::tr("DATA_KIND_TOPICS"), 12, {}}, {ls::tr("DATA_KIND_ITEMS"), 348, {}},
            {ls::tr("DATA_KIND_TASKS"), 40, {}},  {ls::tr("DATA_KIND_BUDGETS"), 9, {}},
            {ls::tr("DATA_KIND_LOG"), 1260, {}},  {ls::tr("DATA_KIND_REMINDERS"), 1, {}},
            {ls::tr("DATA_KIND_TIPS"), 5, {}}};
        DataSummaryDialog restore(ls::tr("DATA_RESTORE_TITLE"), kinds);
        save(restore, dark, prefix + QStringLiteral("-data-restore-summary.png"));
        // The count is separate from the titles listed: 24 steps with four named, against 2 with
        // both named. The Arabic row shows right-to-left text beside left-to-right.
        const QList<DataSummaryDialog::Row> topics{
            {QStringLiteral("Linear algebra"),
             24,
             {QStringLiteral("Vectors and spaces"), QStringLiteral("Matrices (part 1)"), QStringLiteral("Determinants"),
              QStringLiteral("Eigenvalues")}},
            {QStringLiteral("تعلم العربية"), 2, {QStringLiteral("الحروف"), QStringLiteral("التحيات")}}};
        DataSummaryDialog import(ls::tr("DATA_IMPORT_TITLE"), topics, ls::tr("DATA_KIND_ITEMS"));
        save(import, dark, prefix + QStringLiteral("-data-import-preview.png"));
        // A long roadmap of sections: sub-steps counted, a topic per section offered first.
        DataSummaryDialog sections(ls::tr("DATA_IMPORT_TITLE"),
                                   {{QStringLiteral("Coding Interview University"),
                                     208,
                                     {QStringLiteral("Harvard CS50 - Asymptotic Notation"),
                                      QStringLiteral("Big O Notations"), QStringLiteral("About Arrays")},
                                     255}},
                                   ls::tr("DATA_KIND_ITEMS"));
        // Names the fourth value of a row, the 255 above, which the rows of the earlier summaries
        // leave out.
        sections.set_second_count_heading(ls::tr("DATA_KIND_SUBSTEPS"));
        // A sample of the sections, not a full split: 23 and 35 steps make 58 of the 208.
        sections.offer_per_section({{QStringLiteral("Data Structures"),
                                     23,
                                     {QStringLiteral("About Arrays"), QStringLiteral("Implement a vector")},
                                     61},
                                    {QStringLiteral("Trees"), 35, {QStringLiteral("Intro to Trees")}, 20}},
                                   true);
        // Set before save(), which fits the dialog to its content, so the note is counted in its
        // height.
        sections.set_note(
            ls::tr("DATA_IMPORT_CLAMPED",
                   {{QStringLiteral("count"), 2}, {QStringLiteral("min"), 1}, {QStringLiteral("max"), 1440}}));
        save(sections, dark, prefix + QStringLiteral("-data-import-sections.png"));
    }
    return 0;
}
