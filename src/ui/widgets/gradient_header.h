#pragma once

#include <QWidget>

#include <optional>

// The roadmap page's header background: a vertical gradient from the palette's
// header_gradient_top to header_gradient_bottom, repainted on every theme change.
class GradientHeader final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GradientHeader)
public:
    explicit GradientHeader(QWidget *parent = nullptr);
    ~GradientHeader() override;

    // Uses the dark flag of the last theme change (or the stored preference) when painting.
    void restyle(std::optional<bool> is_dark = std::nullopt);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_is_dark;
};
