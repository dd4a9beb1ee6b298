#pragma once

#include <QWidget>

namespace velmont {

// A horizontal bar of LED segments used as a progress bar: range 0 to 999, segments lit from
// the left, three colour sections split at a third and two thirds.
class LedBar final : public QWidget {
    Q_OBJECT
public:
    explicit LedBar(QWidget* parent = nullptr);

    int value() const { return value_; }
    void setValue(int value);
    int maximum() const { return 999; }
    // The colour of the segment that stands for a value.
    QColor sectionColour(int value) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    QSize sizeHint() const override { return {260, 18}; }

private:
    int value_ = 0;
};

} // namespace velmont
