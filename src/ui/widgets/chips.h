#pragma once

#include <QLabel>

// The status of a roadmap item as a small chip: "to-do", "in-progress" or "done".
// All three variants have the same size for the same text. The application style sheet
// colours it by its "variant" property.
class StatusChip final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatusChip)
public:
    // Throws std::invalid_argument for a variant outside the three.
    explicit StatusChip(const QString &variant = QStringLiteral("to-do"), QWidget *parent = nullptr);
    ~StatusChip() override;

    // Throws std::invalid_argument ("Unknown StatusChip variant: \"x\"") for an unknown one.
    void set_variant(const QString &variant);
    QString variant() const { return m_variant; }

    void retranslate();

private:
    QString m_variant;
};

// "⏱ 25 min": an item's estimated time as an outlined chip.
class TimeChip final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TimeChip)
public:
    explicit TimeChip(int minutes = 0, QWidget *parent = nullptr);
    ~TimeChip() override;

    void set_minutes(int minutes);
    int minutes() const { return m_minutes; }

    void retranslate();

private:
    int m_minutes = 0;
};
