#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

// A thin bar below the app bar offering a newer release. Where this installation can
// replace itself, its action downloads, verifies and installs the release in the
// background and restarts into it; otherwise, or when that fails, it opens the download
// page. A banner closed meanwhile lets the install finish without restarting.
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

    // What runs after a successful install; update_service::restart_app (which ends
    // this process) unless a test puts something else here.
    void set_restart_for_testing(std::function<void()> restart);

    void restyle(std::optional<bool> is_dark = std::nullopt);
    void retranslate();

Q_SIGNALS:
    void dismissed();

private:
    void on_action();
    void on_update_failed();
    QString action_text() const;

    QString m_version;
    QString m_download_url;
    bool m_in_place = false;
    bool m_updating = false;
    std::function<void()> m_restart;

    QLabel *m_message;
    QPushButton *m_action;
    QPushButton *m_dismiss;
};
