// The reference windows opened from the editor of the real main window on the shipped catalogue:
// the matrix of the configuration's series, one copy brought to the front again, Close, the grid's
// texts and colours, and the closed-loop drawing scaled with its window.

#include "app/AppContext.h"
#include "app/Clock.h"
#include "app/MainWindow.h"
#include "app/Pacer.h"
#include "document/Loader.h"
#include "document/TabConfigWindow.h"
#include "schematic/reference/ReferenceWindows.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFolder.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

using namespace velmont;
using namespace velmont::reference;
using velmont::test::ScriptedPrompter;
using velmont::test::TestFolder;

namespace {

const QStringList kWindows{"frmTruthTable", "frmTruthTable2", "frmClosedLoopDiagram"};

struct Fixture {
    Fixture() {
        QFile::copy(QStringLiteral(VELMONT_SHIPPED_CATALOGUE), folder.cataloguePath());
        QFile::setPermissions(folder.cataloguePath(), QFile::ReadOwner | QFile::WriteOwner);
        main = std::make_unique<MainWindow>(ctx);
        main->setEndProgram([] {});
        main->showNormal();
        main->resize(1100, 800);
    }

    // A model's configuration in the editor, as after File > New > Detailed.
    void load(const QString& series, const QString& model, const QString& rev) {
        QVERIFY(getParamData(ctx, QStringLiteral("qryTabParams"), series, model, rev));
        ctx.document.ConfigMode = QStringLiteral("1");
        main->editor().showEditor();
        prompter.clear();
    }

    // The editor's button of a group, clicked on its page.
    void click(int group) {
        main->editor().tabDetails()->setCurrentIndex(group);
        QPushButton* button = main->editor().referenceButton(group);
        QVERIFY(button != nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // The reference windows of that name that exist, in or over the frame.
    QList<QWidget*> windows(const QString& name) const { return main->findChildren<QWidget*>(name); }

    TestFolder folder;
    ScriptedPrompter prompter;
    FixedClock clock{QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))};
    Pacer pacer{0.0};
    AppContext ctx{folder.environment(), prompter, clock, pacer};
    std::unique_ptr<MainWindow> main;
};

// Share of the pixels in the rectangle that are not white.
double inkShare(const QImage& image, const QRect& area) {
    int ink = 0;
    int all = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            ++all;
            ink += qGray(image.pixel(x, y)) < 200 ? 1 : 0;
        }
    }
    return all == 0 ? 0.0 : static_cast<double>(ink) / all;
}

} // namespace

class TstReferenceWindows : public QObject {
    Q_OBJECT

private slots:
    void buttonOpensTheSeriesWindowOnce_data() {
        QTest::addColumn<QString>("series");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("rev");
        QTest::addColumn<int>("group");
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("child");
        QTest::addColumn<QString>("caption");
        QTest::newRow("VQ1 presets") << "01"
                                     << "01"
                                     << "104" << 5 << "frmTruthTable" << true
                                     << "  Multi-Speed Bit Truth Matrix";
        QTest::newRow("VQ2 digital") << "02"
                                     << "05"
                                     << "107" << 3 << "frmTruthTable" << true
                                     << "  Multi-Speed Bit Truth Matrix";
        QTest::newRow("VQ2 presets") << "02"
                                     << "05"
                                     << "107" << 5 << "frmTruthTable" << true
                                     << "  Multi-Speed Bit Truth Matrix";
        QTest::newRow("VQ3 digital") << "03"
                                     << "08"
                                     << "104" << 3 << "frmTruthTable2" << false
                                     << "  Multi-Speed Bit Truth Matrix";
        QTest::newRow("VQ3 presets") << "03"
                                     << "08"
                                     << "104" << 5 << "frmTruthTable2" << false
                                     << "  Multi-Speed Bit Truth Matrix";
        QTest::newRow("VQ3 diagram") << "03"
                                     << "08"
                                     << "104" << 10 << "frmClosedLoopDiagram" << true
                                     << "  Closed Loop Tuning Diagram";
    }

    // The button opens the window of the series; a second click brings the same window to the
    // front over another one instead of opening a copy; Close closes it and nothing is logged.
    void buttonOpensTheSeriesWindowOnce() {
        QFETCH(QString, series);
        QFETCH(QString, model);
        QFETCH(QString, rev);
        QFETCH(int, group);
        QFETCH(QString, window);
        QFETCH(bool, child);
        QFETCH(QString, caption);
        Fixture f;
        f.load(series, model, rev);
        f.click(group);
        QCOMPARE(f.windows(window).size(), 1);
        for (const QString& other : kWindows) {
            if (other != window) {
                QVERIFY2(f.windows(other).isEmpty(), qPrintable(other));
            }
        }
        QPointer<QWidget> opened = f.windows(window).first();
        QVERIFY(opened->isVisible());
        QMdiArea* area = f.main->mdiArea();
        auto* sub = qobject_cast<QMdiSubWindow*>(opened->parentWidget());
        QCOMPARE(sub != nullptr, child);
        QCOMPARE(child ? sub->windowTitle() : opened->windowTitle(), caption);
        if (child) {
            QCOMPARE(area->activeSubWindow(), sub);
        } else {
            QVERIFY(opened->isWindow());
            QCOMPARE(opened->parentWidget(), f.main.get());
        }

        // Something else comes forward; the button brings the open window back.
        area->setActiveSubWindow(f.main->editorWindow());
        f.main->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), f.main.get());
        f.click(group);
        QCOMPARE(f.windows(window), QList<QWidget*>{opened.data()});
        QVERIFY(opened->isVisible());
        if (child) {
            QCOMPARE(area->activeSubWindow(), sub);
        } else {
            QTRY_COMPARE(QApplication::activeWindow(), opened.data());
        }

        QPushButton* close = opened->findChild<QPushButton*>(QStringLiteral("cmdClose"));
        QVERIFY(close != nullptr);
        QCOMPARE(close->text(), QStringLiteral("Close"));
        QTest::mouseClick(close, Qt::LeftButton);
        QTRY_VERIFY(opened.isNull());
        QVERIFY(f.windows(window).isEmpty());
        QVERIFY(f.folder.logLines().isEmpty());
        QVERIFY(f.prompter.prompts().isEmpty());

        // Closed, the next click opens a fresh one.
        f.click(group);
        QCOMPARE(f.windows(window).size(), 1);
    }

    // The grid shows the table: "On" white bold on black, "Off" black bold on white, the speed
    // texts as they are; the Close button spans the window.
    void matrixShowsItsTable_data() {
        QTest::addColumn<int>("bits");
        QTest::newRow("three bits") << 3;
        QTest::newRow("four bits") << 4;
    }

    void matrixShowsItsTable() {
        QFETCH(int, bits);
        const MultiSpeedMatrix matrix = multiSpeedMatrix(bits);
        TruthTableWindow window(matrix);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QLabel* guide = window.findChild<QLabel*>(QStringLiteral("lblGuide"));
        QVERIFY(guide != nullptr);
        QCOMPARE(guide->text(), matrix.guide);
        QVERIFY(window.cell(matrix.rows.size(), 0) == nullptr);
        for (int row = 0; row < matrix.rows.size(); ++row) {
            for (int column = 0; column < bits; ++column) {
                QLabel* cell = window.cell(row, column);
                const bool on = matrix.rows.at(row).bits.at(column);
                QCOMPARE(cell->text(), on ? QStringLiteral("On") : QStringLiteral("Off"));
                QVERIFY(cell->font().bold());
                QCOMPARE(cell->palette().color(QPalette::WindowText),
                         on ? QColor(Qt::white) : QColor(Qt::black));
                QCOMPARE(cell->palette().color(QPalette::Window), on ? QColor(Qt::black) : QColor(Qt::white));
                // What the technician sees: an "On" cell is mostly black, an "Off" cell mostly white.
                const QImage shot = cell->grab().toImage();
                const double ink = inkShare(shot, shot.rect());
                QVERIFY2(on ? ink > 0.6 : ink < 0.4, qPrintable(QString::number(ink)));
            }
            QCOMPARE(window.cell(row, bits)->text(), matrix.rows.at(row).speed);
            QCOMPARE(window.cell(row, bits)->font().pointSize(), 12);
        }
        QVERIFY(window.cmdClose()->width() >= window.width() - 20);
        // The guide wraps inside the window instead of stretching it.
        QVERIFY(guide->height() > guide->fontMetrics().height() * 2);
        QVERIFY(window.width() < 520);
    }

    // The drawing fills its window with its proportions kept, at a small and at a large size.
    void diagramScalesWithItsWindow() {
        Fixture f;
        f.load(QStringLiteral("03"), QStringLiteral("08"), QStringLiteral("104"));
        f.click(10);
        auto* window = qobject_cast<ClosedLoopDiagramWindow*>(
            f.windows(QStringLiteral("frmClosedLoopDiagram")).value(0));
        QVERIFY(window != nullptr);
        QVERIFY(window->drawingLoaded());
        auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget());
        const double aspect = 1000.0 / 360.0;
        QList<double> scales;
        for (const QSize size : {QSize(520, 240), QSize(1000, 520)}) {
            sub->resize(size);
            QTRY_COMPARE(sub->size(), size);
            LoopPicture* picture = window->picture();
            const QRectF drawn = picture->drawingRect();
            QVERIFY(qAbs(drawn.width() / drawn.height() - aspect) < 0.01);
            // One side fills the picture, the other is centred.
            QVERIFY(qAbs(drawn.width() - picture->width()) < 1.0 ||
                    qAbs(drawn.height() - picture->height()) < 1.0);
            QVERIFY(qAbs(drawn.center().x() - picture->width() / 2.0) < 1.0);
            QVERIFY(qAbs(drawn.center().y() - picture->height() / 2.0) < 1.0);
            const QImage shot = picture->grab().toImage();
            const double ink = inkShare(shot, drawn.toRect());
            QVERIFY2(ink > 0.03 && ink < 0.6, qPrintable(QString::number(ink)));
            scales << drawn.width();
        }
        QVERIFY(scales.at(1) > scales.at(0) * 1.5);
        QVERIFY(window->cmdClose()->width() >= window->width() - 20);
        QVERIFY(f.folder.logLines().isEmpty());
    }

    // A drawing that cannot be read is logged under the window's load; the window still closes.
    void unreadableDrawingIsReported() {
        Fixture f;
        ClosedLoopDiagramWindow window(f.ctx, f.folder.path(QStringLiteral("missing.svg")));
        QVERIFY(!window.drawingLoaded());
        const QStringList log = f.folder.logLines();
        QCOMPARE(log.size(), 1);
        QVERIFY2(log.first().contains(QStringLiteral("frmClosedLoopDiagram, Form_Load")),
                 qPrintable(log.first()));
        QSignalSpy closing(&window, &ClosedLoopDiagramWindow::closeRequested);
        window.cmdClose()->click();
        QCOMPARE(closing.size(), 1);
    }
};

QTEST_MAIN(TstReferenceWindows)
#include "tst_reference_windows.moc"
