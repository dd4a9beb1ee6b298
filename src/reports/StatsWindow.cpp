/*
 * Shows the configuration in memory beside the connected drive in a fixed-size MDI child window.
 * The window has twenty labels: fixed captions 0 to 7 and value labels 8 to 19. Each refresh
 * copies every label's text into a ConfigInfo, lets refreshConfigInfo overwrite what it can, and
 * writes back labels 8 to 19 only. showStatsWindow reuses a window found by the object name
 * "frmStats" or builds one. A new window must get Form_Load, which starts the one-time second look
 * and the first refresh.
 */
#include "reports/StatsWindow.h"

#include "app/AppContext.h"
#include "app/Artwork.h"
#include "app/ErrorReporter.h"
#include "app/Failure.h"
#include "app/Frame.h"
#include "link/DriveLink.h"
#include "reports/Compare.h"
#include "reports/ConfigInfo.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace velmont {

namespace {

// The fixed captions; the value labels (8 to 19) are filled at run time.
constexpr std::pair<int, const char*> kCaptions[] = {
    {0, "Current Configuration In Velmont Memory"},
    {1, "Current Drive Series:"},
    {2, "Current Drive Model:"},
    {3, "Current Drive Rev:"},
    {4, "Current Drive Series:"},
    {5, "Current Drive Model:"},
    {6, "Current Drive Rev:"},
    {7, "Connected Drive"},
};

// One row of either half: caption, value and right-hand label (-1: none).
struct Row {
    // Each field is an index into lblStats.
    int caption;
    int value;
    int right;
};
// The memory rows put the list lines of P9.41 and P9.42 (labels 15 and 16) on the right; the
// revision row has none.
constexpr Row kMemoryRows[] = {{1, 8, 15}, {2, 9, 16}, {3, 10, -1}};
// The drive rows carry the catalogue verdict, labels 17 to 19, on the right.
constexpr Row kDriveRows[] = {{4, 11, 17}, {5, 12, 18}, {6, 13, 19}};

// Wide enough for a model's full name in label 16 and most configuration paths in label 14.
constexpr int kContentWidth = 520;

} // namespace

StatsWindow::StatsWindow(AppContext& ctx, const DriveLink& link, QWidget* parent)
    : QWidget(parent), ctx_(ctx), link_(link) {
    setObjectName(QStringLiteral("frmStats"));
    setWindowTitle(QStringLiteral("  Current Configuration Information"));
    for (int i = 0; i < kLabelCount; ++i) {
        // Each label is a child of the window, so Qt deletes it with the window.
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("lblStats_%1").arg(i));
        lblStats_.at(static_cast<size_t>(i)) = label;
    }
    // Captions are set once here; refresh never writes labels below 8.
    for (const auto& [index, caption] : kCaptions) {
        lblStats(index)->setText(QString::fromLatin1(caption));
    }
    for (int heading : {0, 7}) {
        QLabel* label = lblStats(heading);
        label->setAlignment(Qt::AlignCenter);
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Qt::blue);
        label->setPalette(palette);
    }
    // The path wraps and can be selected, so the user can copy it.
    lblStats(14)->setWordWrap(true);
    lblStats(14)->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblStats(16)->setWordWrap(true);

    auto* content = new QFrame(this);
    content->setObjectName(QStringLiteral("fraStats"));
    content->setFrameStyle(QFrame::Box | QFrame::Sunken);
    content->setMinimumWidth(kContentWidth);
    auto* grid = new QGridLayout(content);
    grid->setHorizontalSpacing(14);
    grid->setColumnStretch(2, 1);
    int line = 0;
    // line is captured by reference, so each call places its rows below whatever was placed
    // before.
    const auto addRows = [this, grid, &line](const auto& rows) {
        for (const Row& row : rows) {
            grid->addWidget(lblStats(row.caption), line, 0);
            grid->addWidget(lblStats(row.value), line, 1);
            if (row.right >= 0) {
                grid->addWidget(lblStats(row.right), line, 2);
            }
            ++line;
        }
    };
    // Grid rows are: 0 heading, 1 path, 2 to 4 memory, 5 divider, 6 drive heading, 7 to 9 drive
    // rows.
    grid->addWidget(lblStats(0), line++, 0, 1, 3);
    grid->addWidget(lblStats(14), line++, 0, 1, 3);
    addRows(kMemoryRows);
    auto* divider = new QFrame(content);
    divider->setObjectName(QStringLiteral("linStats"));
    divider->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    grid->addWidget(divider, line++, 0, 1, 3);
    grid->addWidget(lblStats(7), line++, 0, 1, 3);
    addRows(kDriveRows);

    cmdUpdate_ = new QPushButton(QStringLiteral("Update"), this);
    cmdUpdate_->setObjectName(QStringLiteral("cmdUpdate"));
    cmdClose_ = new QPushButton(QStringLiteral("Close"), this);
    cmdClose_->setObjectName(QStringLiteral("cmdClose"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdUpdate_);
    buttons->addWidget(cmdClose_);

    auto* layout = new QVBoxLayout(this);
    // Fixes the window at its layout's size hint, which matches the frame's fixed-size hint.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(content);
    layout->addLayout(buttons);

    tmrStats_ = new QTimer(this);
    tmrStats_->setObjectName(QStringLiteral("tmrStats"));
    // The timer is periodic; tmrStats_Timer stops it after the first timeout, which gives a single
    // look 3000 ms after load.
    tmrStats_->setInterval(kSecondLookMs);
    connect(tmrStats_, &QTimer::timeout, this, &StatsWindow::tmrStats_Timer);
    connect(cmdUpdate_, &QPushButton::clicked, this, &StatsWindow::cmdUpdate_Click);
    connect(cmdClose_, &QPushButton::clicked, this, &StatsWindow::cmdClose_Click);
}

// The constructor does not call this; showStatsWindow calls it once for each new window.
void StatsWindow::Form_Load() {
    try {
        setWindowIcon(artwork::programIcon());
        tmrStats_->start();
        refresh();
    } catch (const Failure& failure) {
        ctx_.errors.ErrHandler(failure.number, failure.description, QStringLiteral("frmStats, Form_Load"));
    }
}

// No handler here, because refresh reports its own Failures.
void StatsWindow::cmdUpdate_Click() {
    refresh();
}

void StatsWindow::tmrStats_Timer() {
    try {
        refresh();
        // refresh catches Failures itself, so the stop is reached even when the look fails.
        tmrStats_->stop();
    } catch (const Failure& failure) {
        ctx_.errors.ErrHandler(failure.number, failure.description,
                               QStringLiteral("frmStats, tmrStats_Timer"));
    }
}

void StatsWindow::cmdClose_Click() {
    try {
        // Stopping the timer first keeps a pending second look from firing while the frame closes.
        tmrStats_->stop();
        emit closeRequested();
    } catch (const Failure& failure) {
        ctx_.errors.ErrHandler(failure.number, failure.description,
                               QStringLiteral("frmStats, cmdClose_Click"));
    }
}

// What the refresh filled before a failure stays on show; the failure ends it.
void StatsWindow::refresh() {
    // Seeding info with the shown texts means labels that a failing refreshConfigInfo never
    // reached keep their previous values; for example, a catalogue failure leaves 17 to 19
    // unchanged.
    ConfigInfo info;
    for (int i = 0; i < kLabelCount; ++i) {
        info.labels.at(static_cast<size_t>(i)) = lblStats(i)->text();
    }
    try {
        // The link state is read again on every refresh.
        refreshConfigInfo(ctx_, link_.linkUp(), info);
    } catch (const Failure& failure) {
        // This location is reported for every refresh, including those from Form_Load and the
        // timer.
        ctx_.errors.ErrHandler(failure.number, failure.description,
                               QStringLiteral("frmStats, cmdUpdate_Click"));
    }
    for (int i = 8; i < kLabelCount; ++i) {
        lblStats(i)->setText(info.labels.at(static_cast<size_t>(i)));
    }
}

StatsWindow& showStatsWindow(Frame& main, AppContext& ctx) {
    QMdiArea* area = main.mdiArea();
    auto* window = area->findChild<StatsWindow*>(QStringLiteral("frmStats"));
    // A reused window is not refreshed; its labels keep the texts of its last refresh.
    if (window != nullptr) {
        // addSubWindow made the QMdiSubWindow the window's parent widget.
        auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget());
        frame->hide();
        frame->show();
        frame->raise();
        area->setActiveSubWindow(frame);
        return *window;
    }
    window = new StatsWindow(ctx, main.driveLink());
    QMdiSubWindow* frame =
        area->addSubWindow(window, Qt::SubWindow | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                                       Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Closing deletes the frame and the window, so the next command finds none and builds a fresh
    // one.
    frame->setAttribute(Qt::WA_DeleteOnClose, true);
    frame->setWindowIcon(artwork::programIcon());
    QObject::connect(window, &StatsWindow::closeRequested, frame, &QMdiSubWindow::close);
    // The first refresh and the timer start run before the frame is shown.
    window->Form_Load();
    frame->move(20, 20);
    frame->show();
    frame->raise();
    area->setActiveSubWindow(frame);
    return *window;
}

void installConfigInfo(Frame& main, AppContext& ctx) {
    main.setCommand(QStringLiteral("mnuStats"), [&main, &ctx] {
        try {
            showStatsWindow(main, ctx);
        } catch (const Failure& failure) {
            ctx.errors.ErrHandler(failure.number, failure.description,
                                  QStringLiteral("frmMain, mnuStats_Click"));
        }
    });
    // Failures from mnuCompare_Click are not caught here.
    main.setCommand(QStringLiteral("mnuCompare"), [&ctx] { mnuCompare_Click(ctx); });
}

} // namespace velmont
