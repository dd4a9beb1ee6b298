#pragma once

#include <QDialog>
#include <QPointer>

class QLineEdit;
class QPushButton;

namespace velmont {

class ErrorReporter;
class Prompter;

namespace trend {

class StripChart;

// The span of an X axis in minutes as the dialog takes it: a number from 0 to 250, where 0 would
// leave the axis empty and is refused with the other values out of range.
enum class SpanEntry { Accepted, NotNumeric, OutOfRange };
SpanEntry checkSpanMinutes(const QString& text, double* minutes);
// A span in days as the dialog shows it in minutes (span × 1440, plain text).
QString spanMinutesText(double days);

// frmSetTrendX: sets the time span of the trend's plot (tag "1") or the PID tuning plot (tag "2").
// One dialog serves both; the window that opens it names its plot.
class SetTrendXDialog final : public QDialog {
    Q_OBJECT
public:
    SetTrendXDialog(Prompter& prompter, ErrorReporter& errors, QWidget* parent);

    // Shows the dialog (modeless) for a plot: the box gets the plot's span in minutes.
    void openFor(StripChart* chart, const QString& tag);

    void cmdUpdate_Click();
    void cmdClose_Click();

    QLineEdit* txtXMinutes() const { return txtXMinutes_; }
    QString tag() const { return tag_; }
    StripChart* target() const { return target_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    Prompter& prompter_;
    ErrorReporter& errors_;
    QLineEdit* txtXMinutes_ = nullptr;
    QString tag_;
    QPointer<StripChart> target_;
};

// The frame's one span dialog, made on first use as a child of the given window.
SetTrendXDialog& setTrendXDialog(QWidget* mainWindow, Prompter& prompter, ErrorReporter& errors);

} // namespace trend
} // namespace velmont
