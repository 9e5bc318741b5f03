#pragma once

#include <QWidget>

class QToolButton;

// The three round window lights of the frameless window (close, minimize, zoom), in
// fixed colours. Their glyphs show only while the pointer is over the group. The
// lights only report clicks; the app bar decides what they do to the window.
class WindowControls final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WindowControls)
public:
    static constexpr int DIAMETER = 13;
    // The colours the application style sheet gives the lights.
    static constexpr char CLOSE_COLOR[] = "#FF5F57";
    static constexpr char MINIMIZE_COLOR[] = "#FEBC2E";
    static constexpr char ZOOM_COLOR[] = "#28C840";

    explicit WindowControls(QWidget *parent = nullptr);
    ~WindowControls() override;

    QToolButton *close_button() const { return m_close; }
    QToolButton *minimize_button() const { return m_minimize; }
    QToolButton *zoom_button() const { return m_zoom; }

Q_SIGNALS:
    void close_clicked();
    void minimize_clicked();
    void zoom_clicked();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QToolButton *make_light(const char *object_name, const QString &glyph);
    void retranslate();
    void show_glyphs(bool shown);

    QToolButton *m_close;
    QToolButton *m_minimize;
    QToolButton *m_zoom;
};
