#pragma once

#include <QWidget>

// The brand mark: a blue rounded square with a white rising line, the same in both themes.
class LogoWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LogoWidget)
public:
    explicit LogoWidget(int size = 28, QWidget *parent = nullptr);
    ~LogoWidget() override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_size;
};
