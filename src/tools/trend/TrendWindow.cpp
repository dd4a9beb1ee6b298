/*
 * Builds the trend window, feeds its ten pens from a 100 ms timer, and handles export and closing.
 * The constructor builds the widgets and the timer, then Form_Load subscribes OPC data control 4
 * when the OPC link is active, hides every pen, holds the frame's "mnuPID" command and starts the
 * timer. Each tick appends one row to samples_, and the strip chart draws from samples_' rings
 * through pointers handed over once in buildWidgets. A CSV export copies the rows and writes them
 * on a thread of its own, while a PNG export writes at once on the window's thread. Closing runs
 * through Form_QueryUnload, which asks first unless closeWithoutQuestion set unasked_, then gives
 * back the command hold, stops the timer and releases the OPC group.
 */
#include "tools/trend/TrendWindow.h"

#include "app/AppContext.h"
#include "app/Artwork.h"
#include "app/Clock.h"
#include "app/ErrorReporter.h"
#include "app/Failure.h"
#include "app/Frame.h"
#include "app/Prompter.h"
#include "files/FileCommands.h"
#include "link/DriveLink.h"
#include "link/OpcUaRoute.h"
#include "link/TransferSupport.h"
#include "rules/Numbers.h"
#include "tools/ToolWindow.h"
#include "tools/trend/SetTrendXDialog.h"
#include "tools/trend/StripChart.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace velmont {

namespace {

// trendWindow finds the open window again by this object name, which lets the Trend command raise
// it instead of opening a second one.
const QString kWindowName = QStringLiteral("frmTrend");

// Prefixes the procedure for error reports, e.g. "exportCsv" becomes "frmTrend, exportCsv".
QString location(const QString& procedure) {
    return QStringLiteral("frmTrend, ") + procedure;
}

// The pens' colours on the plot's dark ground; the first is the plot's own default.
const QColor kPenColours[trend::kPenCount] = {
    QColor(0x4f, 0xa3, 0xff), QColor(Qt::yellow),       QColor(Qt::blue),  QColor(0xff, 0x00, 0xff),
    QColor(0x00, 0xff, 0xff), QColor(0x00, 0xff, 0x00), QColor(Qt::white), QColor(255, 128, 0),
    QColor(255, 0, 128),      QColor(0xc0, 0xc0, 0xc0),
};

// Writes the rows to the file through a temporary one, so an existing file survives a failure.
bool writeTable(const trend::SampleTable& table, const QString& path) {
    // QSaveFile writes to a temporary file and only replaces the target on commit.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    if (!trend::writeCsv(table, file)) {
        // Discards the temporary file, so the target is left as it was and no commit follows.
        file.cancelWriting();
        return false;
    }
    // commit can still fail while flushing or renaming, so its result is the outcome of the whole
    // write.
    return file.commit();
}

} // namespace

// link_ is bound from the frame in the initialiser list, so it refers to the frame's drive link
// for the window's whole life.
TrendWindow::TrendWindow(AppContext& ctx, Frame& frame, QWidget* parent)
    : QWidget(parent), ctx_(ctx), frame_(frame), link_(frame.driveLink()) {
    setObjectName(kWindowName);
    setWindowTitle(QStringLiteral("  Trend"));
    setWindowIcon(artwork::programIcon());
    buildWidgets();
    // The timer is parented to the window and is deleted with it.
    tmrTrend_ = new QTimer(this);
    tmrTrend_->setObjectName(QStringLiteral("tmrTrend"));
    tmrTrend_->setInterval(trend::kSampleIntervalMs);
    // A precise timer keeps the ticks close to 100 ms apart, so the sample stamps keep an even
    // spacing.
    tmrTrend_->setTimerType(Qt::PreciseTimer);
    connect(tmrTrend_, &QTimer::timeout, this, &TrendWindow::tmrTrend_Timer);
    // The program's end closes the trend without its question.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            &TrendWindow::closeWithoutQuestion);
    // Runs last because it touches chkPen_, trend1_ and tmrTrend_, which must all exist by then.
    Form_Load();
}

TrendWindow::~TrendWindow() {
    // Closed, the window let go of PID Tuning; destroyed with the frame, there is nothing to free.
    if (exportThread_ != nullptr) {
        // Blocks until a running CSV write ends, so the thread object is not destroyed while it
        // still runs; the QPointer reads null once the finished handler has deleted the thread.
        exportThread_->wait();
    }
}

void TrendWindow::buildWidgets() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);

    auto* tools = new QHBoxLayout;
    tools->setSpacing(4);
    cursorButton_ = new QToolButton(this);
    cursorButton_->setObjectName(QStringLiteral("cmdCursor"));
    cursorButton_->setText(QStringLiteral("Cursor"));
    cursorButton_->setCheckable(true);
    cursorButton_->setToolTip(
        QStringLiteral("Show the data cursor: click the plot to place it, click a pen to "
                       "read that pen"));
    auto* spanButton = new QToolButton(this);
    spanButton->setObjectName(QStringLiteral("cmdSpan"));
    spanButton->setText(QStringLiteral("Time Span..."));
    spanButton->setToolTip(QStringLiteral("Set the time span of the X axis"));
    auto* csvButton = new QToolButton(this);
    csvButton->setObjectName(QStringLiteral("cmdExportCsv"));
    csvButton->setText(QStringLiteral("Export CSV..."));
    csvButton->setToolTip(QStringLiteral("Write every sample held (up to 25 minutes) to a CSV file"));
    auto* pngButton = new QToolButton(this);
    pngButton->setObjectName(QStringLiteral("cmdExportPng"));
    pngButton->setText(QStringLiteral("Export PNG..."));
    pngButton->setToolTip(QStringLiteral("Save the plot as a PNG picture"));
    exportStatus_ = new QLabel(this);
    exportStatus_->setObjectName(QStringLiteral("lblExport"));
    exportStatus_->setStyleSheet(QStringLiteral("color: #555;"));
    // Flat buttons that take focus only by tab, so clicking them leaves focus where it was.
    for (QToolButton* b : {cursorButton_, spanButton, csvButton, pngButton}) {
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::TabFocus);
        tools->addWidget(b);
    }
    // The stretch factor of 1 gives the status label all the width the buttons leave.
    tools->addWidget(exportStatus_, 1);
    layout->addLayout(tools);

    trend1_ = new trend::StripChart(this);
    trend1_->setObjectName(QStringLiteral("trend1"));
    QVector<trend::ChannelStyle> styles;
    QVector<const trend::SampleRing*> rings;
    const std::span<const trend::PenRow> pens = trend::penTable();
    // Channel i, ring i, colour i and check box i all follow pen i of penTable, so every index
    // used later means the same pen everywhere; each channel starts hidden.
    for (int i = 0; i < trend::kPenCount; ++i) {
        styles.append({QLatin1String(pens[i].name), QLatin1String(pens[i].legend), kPenColours[i],
                       pens[i].axis, false});
        // The chart keeps these pointers into samples_, a member that lives as long as the window.
        rings.append(&samples_.pen(i));
    }
    trend1_->setChannels(styles, rings);
    trend1_->setAxisTitles(QStringLiteral("Y-Axis 1"), QStringLiteral("Motor Speed"));
    trend1_->setSecondAxisColour(QColor(Qt::yellow));
    // Axis 0 starts at a span of 500 and axis 1 at 2000; switching the DC bus pen widens axis 0 to
    // kDcBusSpan.
    trend1_->setYSpan(0, 500.0);
    trend1_->setYSpan(1, 2000.0);
    layout->addWidget(trend1_, 1);

    auto* frame1 = new QWidget(this);
    frame1->setObjectName(QStringLiteral("Frame1"));
    auto* boxes = new QGridLayout(frame1);
    boxes->setContentsMargins(0, 0, 0, 0);
    boxes->setHorizontalSpacing(10);
    boxes->setVerticalSpacing(2);
    // Runs to kToggleAll inclusive, giving 11 boxes, with index 10 the "Toggle All Pens" box; with
    // four per row, box 6 sits at row 1, column 2 and box 10 at row 2, column 2.
    for (int i = 0; i <= trend::kToggleAll; ++i) {
        const QString caption =
            i < trend::kPenCount ? QLatin1String(pens[i].caption) : QStringLiteral("Toggle All Pens");
        auto* box = new QCheckBox(caption, frame1);
        box->setObjectName(QStringLiteral("chkPen_%1").arg(i));
        if (i < trend::kPenCount) {
            QPixmap swatch(12, 12);
            swatch.fill(kPenColours[i]);
            box->setIcon(QIcon(swatch));
        } else {
            QFont bold = box->font();
            bold.setBold(true);
            box->setFont(bold);
        }
        chkPen_.append(box);
        boxes->addWidget(box, i / 4, i % 4);
        // Each lambda captures its own index. toggled also fires on setChecked calls made from
        // code, which the toggle-all path relies on; a box already in the asked state emits
        // nothing.
        connect(box, &QCheckBox::toggled, this, [this, i] { chkPen_Click(i); });
    }
    auto* cmdClose = new QPushButton(QStringLiteral("Close"), frame1);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    // The Close button takes the cell after the toggle-all box (row 2, column 3).
    boxes->addWidget(cmdClose, 2, 3, Qt::AlignRight);
    layout->addWidget(frame1);

    plotMenu_ = new QMenu(this);
    plotMenu_->setObjectName(QStringLiteral("mnuPlot"));
    plotMenu_->addAction(QStringLiteral("X Axis Time Span..."), this, &TrendWindow::openSpanDialog);
    plotMenu_->addSeparator();
    plotMenu_->addAction(QStringLiteral("Export Samples as CSV..."), this, &TrendWindow::exportCsv);
    plotMenu_->addAction(QStringLiteral("Export Plot as PNG..."), this, &TrendWindow::exportPng);

    // The cursor button drives the chart's cursor directly, with no handler of the window in
    // between.
    connect(cursorButton_, &QToolButton::toggled, trend1_, &trend::StripChart::setCursorVisible);
    connect(spanButton, &QToolButton::clicked, this, &TrendWindow::openSpanDialog);
    connect(csvButton, &QToolButton::clicked, this, &TrendWindow::exportCsv);
    connect(pngButton, &QToolButton::clicked, this, &TrendWindow::exportPng);
    connect(trend1_, &trend::StripChart::rightClicked, this, &TrendWindow::trend1_RightClick);
    connect(cmdClose, &QPushButton::clicked, this, [this] { closeToolWindow(this); });
    // The layout is sized for this fixed window size.
    setFixedSize(690, 440);
}

void TrendWindow::report(const QString& procedure) {
    try {
        // Rethrows the exception being handled, so report may only be called from inside a catch
        // block. Only a Failure is caught here and passed on with its number and description; any
        // other exception leaves report.
        throw;
    } catch (const Failure& failure) {
        ctx_.errors.ErrHandler(failure.number, failure.description, location(procedure));
    }
}

void TrendWindow::Form_Load() {
    try {
        // The link reports its OPC state as text, so it is compared with "True".
        if (link_.OpcLinkActive() == QLatin1String("True")) {
            OpcDataControl& data = link_.opc().data(4);
            // The group is reset before subscribing, so only the trend's nine items stay
            // subscribed on control 4.
            data.reset();
            data.subscribe(trend::opcItemTable(link_.OpcDevicePrefix()));
        }
        for (int i = 0; i < trend::kPenCount; ++i) {
            // A box that is already unchecked emits no toggled, so the chart's channel is also
            // hidden directly.
            chkPen_[i]->setChecked(false);
            trend1_->setChannelVisible(i, false);
        }
        // The hold is given back in Form_QueryUnload.
        frame_.holdCommand(QStringLiteral("mnuPID"), true);
        loaded_ = true;
        // Starting the timer last means no sample is taken before the window is set up.
        tmrTrend_->start();
    } catch (...) {
        report(QStringLiteral("Form_Load"));
    }
}

double TrendWindow::p801() const {
    const ConfigDocument& doc = ctx_.document;
    // toInt gives 0 for text that is not a number, so a blank or non-numeric ConfigMode counts as
    // no open configuration, as does a document without field 801.
    if (doc.ConfigMode.trimmed().toInt() == 0 || !doc.hasField(801)) {
        return 0.0;
    }
    return leadingNumber(doc.text(801));
}

void TrendWindow::tmrTrend_Timer() {
    try {
        // A row is appended on every tick, whatever the pens' visibility; the stamp is in
        // milliseconds since the epoch from the context's clock.
        samples_.sample(ctx_.clock.now().toMSecsSinceEpoch(), ctx_.drive.MonitorValues, p801());
    } catch (...) {
        // A failed sample is only missing; the timer goes on.
        report(QStringLiteral("tmrTrend_Timer"));
    }
}

void TrendWindow::chkPen_Click(int index) {
    try {
        const bool checked = chkPen_[index]->isChecked();
        // Checking box 10 while every pen is off fires ten toggled signals, and each pen's box
        // runs its own branch below. Pen 6 also widens axis 0. togglingAll_ holds back the ten
        // redraws, so the chart redraws once, after the loop.
        if (index == trend::kToggleAll) {
            togglingAll_ = true;
            for (int i = 0; i < trend::kPenCount; ++i) {
                chkPen_[i]->setChecked(checked); // each box that changes runs its own rule
            }
            togglingAll_ = false;
            trend1_->redrawNow();
            return;
        }
        trend1_->setChannelVisible(index, checked);
        if (index == trend::kPenDcBus) {
            // The span is set whether the pen is switched on or off, and nothing here brings axis
            // 0 back to 500.
            trend1_->setYSpan(0, trend::kDcBusSpan);
        }
        // Inside the toggle-all loop the single redraw comes from box 10's branch instead.
        if (!togglingAll_) {
            trend1_->redrawNow();
        }
    } catch (...) {
        report(QStringLiteral("chkPen_Click"));
    }
}

void TrendWindow::trend1_RightClick(const QPoint& pos) {
    try {
        // pos is in chart coordinates, so it is mapped to the screen first. popup does not block.
        plotMenu_->popup(trend1_->mapToGlobal(pos));
    } catch (...) {
        report(QStringLiteral("trend1_MouseUp"));
    }
}

void TrendWindow::openSpanDialog() {
    try {
        // The dialog's parent is the MDI area's top-level window when there is one, otherwise this
        // window's own.
        QWidget* main = frame_.mdiArea() != nullptr ? frame_.mdiArea()->window() : window();
        trend::setTrendXDialog(main, ctx_.prompter, ctx_.errors).openFor(trend1_, QStringLiteral("1"));
    } catch (...) {
        report(QStringLiteral("trend1_MouseUp"));
    }
}

bool TrendWindow::exportCsv() {
    try {
        // Only one CSV export runs at a time; while a write is still running the call starts
        // nothing.
        if (exportThread_ != nullptr) {
            return false;
        }
        // The suggested name comes from the context's clock, e.g. "trend-20260304-050607.csv".
        const QString stamp = ctx_.clock.now().toString(QStringLiteral("yyyyMMdd-hhmmss"));
        const std::optional<QString> chosen =
            ctx_.prompter.saveFileName({QStringLiteral("Export Trend Samples"),
                                        configDialogFolder(ctx_),
                                        QStringLiteral("trend-") + stamp + QStringLiteral(".csv"),
                                        {QStringLiteral("CSV Files (*.csv)")}});
        if (!chosen) {
            return false;
        }
        QString path = *chosen;
        // The extension is checked without regard to case, so "run.CSV" keeps its name and "run"
        // becomes "run.csv".
        if (!path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)) {
            path += QStringLiteral(".csv");
        }
        // The rows as they are now; the timer keeps appending to the rings meanwhile.
        auto table = std::make_shared<trend::SampleTable>(samples_.table());
        auto ok = std::make_shared<bool>(false);
        exportStatus_->setText(QStringLiteral("Writing %1 samples...").arg(table->stamps.size()));
        // The lambda runs on the new thread and leaves its result in the shared bool. The finished
        // handler reads that bool only after the thread has ended.
        QThread* thread = QThread::create([table, ok, path] { *ok = writeTable(*table, path); });
        exportThread_ = thread;
        // finished is emitted on the worker thread. With this window as context, the handler is
        // queued to the window's thread, where it may touch the label and show the prompt.
        connect(thread, &QThread::finished, this, [this, thread, table, ok, path] {
            // Clearing the guard lets the next export start, and deleteLater frees the finished
            // thread object.
            exportThread_ = nullptr;
            thread->deleteLater();
            const QString name = QFileInfo(path).fileName();
            if (*ok) {
                exportStatus_->setText(
                    QStringLiteral("%1 samples written to %2").arg(table->stamps.size()).arg(name));
            } else {
                exportStatus_->setText(QStringLiteral("Could not write %1").arg(name));
                ctx_.errors.ErrorLog(QStringLiteral("Trend samples not written to ") + path,
                                     QStringLiteral("File"), 0, location(QStringLiteral("exportCsv")));
                ctx_.prompter.ask(
                    {QStringLiteral("Export Failed"),
                     QStringLiteral("The trend samples could not be written to") + kLineBreak + path,
                     PromptIcon::Exclamation, PromptButtons::Ok, PromptAnswer::Ok});
            }
            // Emitted after the status text and any failure prompt.
            emit csvExported(*ok, path);
        });
        // Low priority lets the disk write yield to the interface and the sampling timer.
        thread->start(QThread::LowPriority);
        // True means the write was started, not that it succeeded; the outcome arrives through
        // csvExported.
        return true;
    } catch (...) {
        report(QStringLiteral("exportCsv"));
        return false;
    }
}

bool TrendWindow::exportPng() {
    try {
        const QString stamp = ctx_.clock.now().toString(QStringLiteral("yyyyMMdd-hhmmss"));
        const std::optional<QString> chosen =
            ctx_.prompter.saveFileName({QStringLiteral("Export Trend Picture"),
                                        configDialogFolder(ctx_),
                                        QStringLiteral("trend-") + stamp + QStringLiteral(".png"),
                                        {QStringLiteral("PNG Pictures (*.png)")}});
        if (!chosen) {
            return false;
        }
        QString path = *chosen;
        if (!path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) {
            path += QStringLiteral(".png");
        }
        // Redraws first, so the picture shows the latest samples rather than the last paced frame.
        trend1_->redrawNow();
        if (!trend1_->savePng(path)) {
            exportStatus_->setText(QStringLiteral("Could not write %1").arg(QFileInfo(path).fileName()));
            ctx_.errors.ErrorLog(QStringLiteral("Trend picture not written to ") + path,
                                 QStringLiteral("File"), 0, location(QStringLiteral("exportPng")));
            ctx_.prompter.ask(
                {QStringLiteral("Export Failed"),
                 QStringLiteral("The trend picture could not be written to") + kLineBreak + path,
                 PromptIcon::Exclamation, PromptButtons::Ok, PromptAnswer::Ok});
            return false;
        }
        exportStatus_->setText(QStringLiteral("Plot saved to %1").arg(QFileInfo(path).fileName()));
        return true;
    } catch (...) {
        report(QStringLiteral("exportPng"));
        return false;
    }
}

QString TrendWindow::exportStatus() const {
    return exportStatus_->text();
}

bool TrendWindow::Form_QueryUnload() {
    try {
        // unasked_ is set only by closeWithoutQuestion, so at program exit the window closes
        // without asking.
        if (!unasked_) {
            const PromptAnswer answer = ctx_.prompter.ask(
                {QStringLiteral(" Unsaved Data May Exist"),
                 QStringLiteral("Any information collected by this trend will be lost.") + kLineBreak +
                     QStringLiteral("Ensure any needed data has been saved before closing."),
                 PromptIcon::Exclamation, PromptButtons::OkCancel, PromptAnswer::Ok});
            if (answer != PromptAnswer::Ok) {
                // Cancel keeps the window open, and sampling goes on untouched.
                return false;
            }
        }
        // The hold, the timer and the OPC group are given back only after the close is confirmed.
        frame_.holdCommand(QStringLiteral("mnuPID"), false);
        loaded_ = false;
        tmrTrend_->stop();
        if (link_.OpcLinkActive() == QLatin1String("True")) {
            link_.opc().data(4).release();
        }
    } catch (const Failure& failure) {
        // A Failure during this cleanup is reported, yet the close still goes ahead.
        ctx_.errors.ErrHandler(failure.number, failure.description, QStringLiteral("frmTrend_QueryUnload()"));
    }
    return true;
}

void TrendWindow::closeEvent(QCloseEvent* event) {
    if (Form_QueryUnload()) {
        event->accept();
    } else {
        event->ignore();
    }
}

void TrendWindow::closeWithoutQuestion() {
    unasked_ = true;
    closeToolWindow(this);
}

TrendWindow* trendWindow(Frame& main) {
    // Searches every descendant of the MDI area and returns null when no trend window is open.
    return main.mdiArea()->findChild<TrendWindow*>(kWindowName);
}

void installTrend(Frame& main, AppContext& ctx) {
    // The command captures main and ctx by reference, so both must outlive the registered command.
    main.setCommand(QStringLiteral("mnuTrend"), [&main, &ctx] {
        try {
            // With the link down, the user is offered a connection through "mnuConnect" instead of
            // being shown a trend with nothing to sample.
            if (!main.driveLink().linkUp()) {
                offerToConnect(ctx, [&main] { main.runCommand(QStringLiteral("mnuConnect")); });
                return;
            }
            if (TrendWindow* open = trendWindow(main)) {
                raiseToolWindow(main, open);
                return;
            }
            showToolWindow(main, new TrendWindow(ctx, main));
        } catch (const Failure& failure) {
            ctx.errors.ErrHandler(failure.number, failure.description,
                                  QStringLiteral("frmMain, mnuTrend_Click"));
        }
    });
}

} // namespace velmont
