/*
 * A modeless dialog that edits one strip chart's time span in minutes. openFor names the chart and
 * its tag and fills the box with that chart's span. Update (the button, Return or Enter) runs the
 * text through checkSpanMinutes, divides the accepted minutes by 1440 and hands the days to the
 * chart, which redraws at once. Until openFor has set a tag of "1" or "2" and a chart that still
 * exists, Update does nothing. Each main window keeps one such dialog, found again by its object
 * name.
 */
#include "tools/trend/SetTrendXDialog.h"

#include "app/Artwork.h"
#include "app/ErrorReporter.h"
#include "app/Failure.h"
#include "app/Prompter.h"
#include "rules/Numbers.h"
#include "tools/trend/StripChart.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmont::trend {

namespace {

constexpr double kMinutesPerDay = 1440.0;
constexpr double kLongestSpanMinutes = 250.0;
// setTrendXDialog finds the open dialog by this name; a dialog without it would not be found, and
// every call would make another.
const QString kDialogName = QStringLiteral("frmSetTrendX");

} // namespace

// *minutes is written only on Accepted; after either refusal the caller's value is left as it was.
SpanEntry checkSpanMinutes(const QString& text, double* minutes) {
    if (!isNumericText(text)) {
        return SpanEntry::NotNumeric;
    }
    const double value = leadingNumber(text);
    // No span is no axis: 0 is refused like the other values the axis cannot show.
    if (value <= 0.0 || value > kLongestSpanMinutes) {
        return SpanEntry::OutOfRange;
    }
    *minutes = value;
    return SpanEntry::Accepted;
}

QString spanMinutesText(double days) {
    // Plain text of the number: 0.0035 day is "5.04", not "5.040000000001".
    return QString::number(days * kMinutesPerDay, 'g', 12);
}

SetTrendXDialog::SetTrendXDialog(Prompter& prompter, ErrorReporter& errors, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      prompter_(prompter), errors_(errors) {
    setObjectName(kDialogName);
    setWindowTitle(QStringLiteral("  Trend X Axis Time"));
    setWindowIcon(artwork::programIcon());
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Enter Desired X Axis Time Span In Minutes:"), this);
    txtXMinutes_ = new QLineEdit(QStringLiteral("5"), this);
    txtXMinutes_->setObjectName(QStringLiteral("txtXMinutes"));
    auto* buttons = new QHBoxLayout;
    auto* cmdUpdate = new QPushButton(QStringLiteral("Update"), this);
    cmdUpdate->setObjectName(QStringLiteral("cmdUpdate"));
    // No button becomes the dialog's default, so Return and Enter reach keyPressEvent, which runs
    // Update.
    cmdUpdate->setAutoDefault(false);
    auto* cmdClose = new QPushButton(QStringLiteral("Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdClose->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(cmdUpdate);
    buttons->addWidget(cmdClose);
    layout->addWidget(label);
    layout->addWidget(txtXMinutes_);
    layout->addLayout(buttons);
    connect(cmdUpdate, &QPushButton::clicked, this, &SetTrendXDialog::cmdUpdate_Click);
    connect(cmdClose, &QPushButton::clicked, this, &SetTrendXDialog::cmdClose_Click);
    // Sized once, after the layout is filled, and kept at that size along with the fixed-size
    // window hint.
    setFixedSize(sizeHint());
}

// A later call moves the dialog to another plot; a null chart leaves whatever text the box already
// holds.
void SetTrendXDialog::openFor(StripChart* chart, const QString& tag) {
    target_ = chart;
    tag_ = tag;
    if (chart != nullptr) {
        txtXMinutes_->setText(spanMinutesText(chart->xSpanDays()));
    }
    show();
    raise();
    activateWindow();
    txtXMinutes_->setFocus();
}

void SetTrendXDialog::cmdUpdate_Click() {
    try {
        // target_ is a QPointer, so a chart deleted since openFor reads as null here and the click
        // is ignored without a message.
        if ((tag_ != QLatin1String("1") && tag_ != QLatin1String("2")) || target_ == nullptr) {
            return;
        }
        double minutes = 0.0;
        switch (checkSpanMinutes(txtXMinutes_->text(), &minutes)) {
        case SpanEntry::NotNumeric:
            prompter_.ask({QStringLiteral("Invalid Entry"), QStringLiteral("Pleas enter a valid number."),
                           PromptIcon::Exclamation, PromptButtons::Ok, PromptAnswer::Ok});
            // A non-number is replaced by the chart's current span, while a number out of range
            // stays in the box to be corrected.
            txtXMinutes_->setText(spanMinutesText(target_->xSpanDays()));
            txtXMinutes_->setFocus();
            return;
        case SpanEntry::OutOfRange:
            prompter_.ask({QStringLiteral("Value Out Of Range"), QStringLiteral("Enter a value 0 - 250."),
                           PromptIcon::None, PromptButtons::Ok, PromptAnswer::Ok});
            txtXMinutes_->setFocus();
            return;
        case SpanEntry::Accepted:
            break;
        }
        // Example: 5 minutes becomes 5 / 1440 ≈ 0.003472 day.
        target_->setXSpanDays(minutes / kMinutesPerDay);
    } catch (const Failure& failure) {
        errors_.ErrHandler(failure.number, failure.description,
                           QStringLiteral("frmSetTrendX, cmdUpdate_Click"));
    }
}

void SetTrendXDialog::cmdClose_Click() {
    hide();
}

void SetTrendXDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        cmdUpdate_Click();
        return;
    }
    // Other keys, Escape among them, get QDialog's own handling.
    QDialog::keyPressEvent(event);
}

// The prompter and reporter of the first call are kept; later calls that find the dialog ignore
// theirs. The dialog is owned by mainWindow as its Qt parent.
SetTrendXDialog& setTrendXDialog(QWidget* mainWindow, Prompter& prompter, ErrorReporter& errors) {
    if (auto* open = mainWindow->findChild<SetTrendXDialog*>(kDialogName, Qt::FindDirectChildrenOnly)) {
        return *open;
    }
    return *new SetTrendXDialog(prompter, errors, mainWindow);
}

} // namespace velmont::trend
