#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// A thin bar below the app bar offering a newer release. Where this installation can
// replace itself (set_can_update_in_place), its action asks for the install through
// update_requested and stays busy until update_finished; otherwise it asks for the
// download page. The controller doing the work delivers to the banner only while it
// exists, so a banner closed meanwhile lets the install finish without restarting.
class UpdateBanner final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateBanner)
public:
    static constexpr int HEIGHT = 36;

    UpdateBanner(const QString &version, const QString &download_url, QWidget *parent = nullptr);
    ~UpdateBanner() override;

    QString version() const { return m_version; }
    bool can_update_in_place() const { return m_in_place; }
    bool is_updating() const { return m_updating; }
    // The install (or download) button.
    QPushButton *action_button() const { return m_action; }

    // Whether the action installs in place (off until told) or opens the download page.
    void set_can_update_in_place(bool in_place);
    // The install's outcome; after a failure the action offers it again.
    void update_finished(bool installed);

    void retranslate();

Q_SIGNALS:
    void dismissed();
    void update_requested(const QString &version, const QString &download_url);
    void download_requested(const QString &download_url);

private:
    void on_action();
    QString action_text() const;

    QString m_version;
    QString m_download_url;
    bool m_in_place = false;
    bool m_updating = false;

    QLabel *m_message;
    QPushButton *m_action;
    QPushButton *m_dismiss;
};
