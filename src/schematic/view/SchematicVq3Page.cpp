#include "schematic/view/SchematicVq3Page.h"

#include "app/AppContext.h"
#include "app/Artwork.h"
#include "app/Failure.h"
#include "app/Frame.h"
#include "app/Pacer.h"
#include "app/Prompter.h"
#include "document/ConfigDocument.h"
#include "document/TabConfigWindow.h"
#include "reports/printing/PrintWindows.h"
#include "schematic/view/SchematicKit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsItemGroup>
#include <QGraphicsPathItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainterPath>
#include <QPushButton>
#include <QSvgRenderer>
#include <QTabWidget>
#include <QVBoxLayout>

namespace velmont {

using schematic::Symbol;
using schematic::SymbolItem;
using schematic::SymbolToolbox;
using schematic::Vq3HotSpot;
using namespace schematic::kit;

namespace {

constexpr qreal kWidth = 1060;
constexpr qreal kPage1Height = 760;
constexpr qreal kPage2Height = 540;

// Page 1: the drive's outline and the rows of its terminal blocks.
constexpr qreal kDriveLeft = 300;
constexpr qreal kDriveRight = 760;
constexpr qreal kInputRow = 236;
constexpr qreal kAnalogInRow = 600;
constexpr qreal kRowStep = 22;

// Page 2: supply and motor lines, the drive.
constexpr std::array<qreal, 3> kPowerY{200, 225, 250};
constexpr qreal kPowerLeft = 300;
constexpr qreal kPowerRight = 660;
constexpr qreal kPowerTop = 150;

qreal inRow(int i) {
    return kInputRow + kRowStep * i;
}

Symbol di(int n) {
    return static_cast<Symbol>(static_cast<int>(Symbol::DI1) + n - 1);
}

QString pageName(int page) {
    return page == 1 ? QStringLiteral("frmSchematicVQ3") : QStringLiteral("frmSchematicVQ3_2");
}

// A group of items shown and hidden together.
QGraphicsItemGroup* group(QGraphicsScene* scene, const QList<QGraphicsItem*>& items) {
    auto* g = scene->createItemGroup(items);
    g->setZValue(3);
    return g;
}

// A selector box of the encoder card: its caption and the mark that shows it chosen.
QGraphicsItem* selectorBox(QGraphicsScene* scene, const QRectF& box, const QString& caption,
                           QList<QGraphicsItem*>& all) {
    auto* frame = scene->addRect(box, QPen(Qt::black, 1.2), QBrush(Qt::white));
    auto* mark = scene->addRect(box.adjusted(3, 3, -3, -3), Qt::NoPen, QBrush(QColor(0x20, 0x40, 0x90)));
    auto* label = scene->addSimpleText(caption, drawingFont(12, true));
    label->setPos(box.right() + 4, box.center().y() - label->boundingRect().height() / 2.0);
    for (QGraphicsItem* item : std::initializer_list<QGraphicsItem*>{frame, mark, label}) {
        item->setZValue(4);
        all << item;
    }
    return mark;
}

} // namespace

struct SchematicVq3Page::Label {
    QGraphicsSimpleTextItem* item = nullptr;
    QRectF place;
    int lines = 1;
    QString text;
};

SchematicVq3Page::SchematicVq3Page(int page, Frame& frame, AppContext& ctx, TabConfigWindow* editor)
    : page_(page), windowName_(pageName(page)), frame_(frame), ctx_(ctx), editor_(editor) {
    setObjectName(windowName_);
    setWindowTitle(page == 1 ? QStringLiteral("  Schematic View VQ3 Page 1 - Control Wiring")
                             : QStringLiteral("  Schematic View VQ3 Page 2 - Power Wiring"));
    setWindowIcon(artwork::programIcon());
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    const qreal height = page == 1 ? kPage1Height : kPage2Height;
    scene_ = new QGraphicsScene(0, 0, kWidth, height, this);
    scene_->setBackgroundBrush(Qt::white);
    view_ = new QGraphicsView(scene_, this);
    view_->setObjectName(QStringLiteral("picSchematic"));
    view_->setFrameShape(QFrame::NoFrame);
    view_->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    view_->setFixedSize(static_cast<int>(kWidth) + 2, static_cast<int>(height) + 2);
    view_->setMouseTracking(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 8);
    column->addWidget(view_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cmdHotSpots_ = new QPushButton(QStringLiteral("Show HotSpots"), this);
    cmdHotSpots_->setObjectName(QStringLiteral("cmdHotSpots"));
    cmdStartWiz_ = new QPushButton(QStringLiteral("Start Wizards"), this);
    cmdStartWiz_->setObjectName(QStringLiteral("cmdStartWiz"));
    cmdWizDone_ = new QPushButton(QStringLiteral("Done With Wizards"), this);
    cmdWizDone_->setObjectName(QStringLiteral("cmdWizDone"));
    cmdWizDone_->hide();
    cmdPage_ = new QPushButton(page == 1 ? QStringLiteral("Page 2") : QStringLiteral("Page 1"), this);
    cmdPage_->setObjectName(page == 1 ? QStringLiteral("cmdPage2") : QStringLiteral("cmdPage1"));
    cmdPreview_ = new QPushButton(QStringLiteral("Print Preview"), this);
    cmdPreview_->setObjectName(QStringLiteral("cmdPreview"));
    for (QPushButton* button : {cmdHotSpots_, cmdStartWiz_, cmdWizDone_, cmdPage_, cmdPreview_}) {
        button->setMinimumWidth(140);
        buttons->addWidget(button);
    }
    // Page 2's own tour buttons and preview stay hidden: the tour starts and ends on page 1.
    if (page == 2) {
        cmdStartWiz_->hide();
        cmdPreview_->hide();
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    connect(cmdHotSpots_, &QPushButton::clicked, this, &SchematicVq3Page::cmdHotSpots_Click);
    connect(cmdStartWiz_, &QPushButton::clicked, this, &SchematicVq3Page::cmdStartWiz_Click);
    connect(cmdWizDone_, &QPushButton::clicked, this, &SchematicVq3Page::cmdWizDone_Click);
    connect(cmdPage_, &QPushButton::clicked, this, &SchematicVq3Page::cmdPage_Click);
    connect(cmdPreview_, &QPushButton::clicked, this, &SchematicVq3Page::cmdPreview_Click);

    if (page == 1) {
        buildPage1();
    } else {
        buildPage2();
    }
    Form_Load();
    connect(&ctx_.schematic, &schematic::SchematicDrawing::changed, this, [this](Symbol symbol) {
        guarded(QStringLiteral("Form_Paint"), [this, symbol] { showSymbol(symbol); });
    });
    connect(&ctx_.document, &ConfigDocument::textChanged, this,
            [this] { guarded(QStringLiteral("Form_Paint"), [this] { refreshFromDocument(); }); });
    connect(&ctx_.document, &ConfigDocument::reset, this,
            [this] { guarded(QStringLiteral("Form_Paint"), [this] { refreshFromDocument(); }); });
}

SchematicVq3Page::~SchematicVq3Page() {
    qDeleteAll(labels_);
}

SchematicVq3Page* SchematicVq3Page::page1() {
    return page_ == 1 ? this : partner();
}

SchematicVq3Page* SchematicVq3Page::page2() {
    return page_ == 2 ? this : partner();
}

void SchematicVq3Page::guarded(const QString& procedure, const std::function<void()>& body) {
    try {
        body();
    } catch (const Failure& failure) {
        ctx_.errors.ErrHandler(failure.number, failure.description,
                               windowName_ + QStringLiteral(", ") + procedure);
    }
}

// ---- Drawing helpers -------------------------------------------------------------------------

QGraphicsSimpleTextItem* SchematicVq3Page::text(const QString& text, const QFont& font, const QPointF& at,
                                                Qt::Alignment align) {
    auto* item = scene_->addSimpleText(text, font);
    item->setZValue(3);
    const QRectF box = item->boundingRect();
    qreal x = at.x();
    if (align & Qt::AlignRight) {
        x -= box.width();
    } else if (align & Qt::AlignHCenter) {
        x -= box.width() / 2.0;
    }
    item->setPos(x, at.y());
    return item;
}

void SchematicVq3Page::addLabel(const QString& name, const QRectF& place, int lines, const QFont& font) {
    auto* label = new Label;
    label->item = scene_->addSimpleText(QString(), font);
    label->item->setZValue(3);
    label->item->setBrush(QColor(0x0d, 0x2f, 0x6b));
    label->item->setData(0, name);
    label->place = place;
    label->lines = lines;
    label->item->setPos(place.topLeft());
    labels_.insert(name, label);
}

void SchematicVq3Page::setLabel(const QString& name, const QString& text) {
    Label* label = labels_.value(name, nullptr);
    if (label == nullptr || label->text == text) {
        return;
    }
    label->text = text;
    const QString fitted = fitText(text, label->item->font(), label->place.width(), label->lines);
    label->item->setText(fitted);
    label->item->setToolTip(fitted != text ? text : QString());
    const QRectF box = label->item->boundingRect();
    label->item->setPos(label->place.left(),
                        label->place.top() + (label->place.height() - box.height()) / 2.0);
}

QString SchematicVq3Page::labelText(const QString& name) const {
    const Label* found = labels_.value(name, nullptr);
    return found != nullptr ? found->text : QString();
}

void SchematicVq3Page::hotArea(Vq3HotSpot spot, const QRectF& area) {
    auto* item = new HotArea(area, [this, spot] { hotSpotClicked(spot); });
    item->setZValue(5);
    item->setToolTip(QString::fromLatin1(schematic::vq3HotSpotEntry(spot).toolTip));
    item->setCursor(Qt::UpArrowCursor);
    scene_->addItem(item);
    hotSpots_.insert(static_cast<int>(spot), item);
}

SymbolItem* SchematicVq3Page::clickable(Symbol symbol, const QRectF& place, const QString& name,
                                        const QString& toolTip) {
    auto* item = new SymbolItem(place);
    item->setHandler([this, symbol] { symbolClicked(symbol); });
    item->setToolTip(toolTip);
    item->setCursor(Qt::UpArrowCursor);
    item->setData(0, name);
    scene_->addItem(item);
    symbols_.insert(static_cast<int>(symbol), item);
    return item;
}

QGraphicsItem* SchematicVq3Page::named(QGraphicsItem* item, const QString& name) {
    item->setData(0, name);
    parts_.insert(name, item);
    return item;
}

// ---- Page 1: control wiring ------------------------------------------------------------------

void SchematicVq3Page::buildPage1() {
    auto* drive = scene_->addRect(QRectF(QPointF(kDriveLeft, 20), QPointF(kDriveRight, 750)),
                                  QPen(Qt::black, 2.5), QBrush(QColor(0xfa, 0xfa, 0xfa)));
    drive->setZValue(0);
    drive->setData(0, QStringLiteral("recMain"));
    scene_->addRect(QRectF(316, 30, 428, 30), QPen(Qt::black, 1.2), QBrush(Qt::white))->setZValue(2);
    addLabel(QStringLiteral("lblModel"), QRectF(322, 30, 416, 30), 1, drawingFont(13, true));
    labels_.value(QStringLiteral("lblModel"))->item->setBrush(Qt::black);

    // The function blocks.
    const QPen blockPen(QColor(0x40, 0x50, 0x70), 1.5);
    const QFont caption = drawingFont(13, true);
    scene_->addRect(QRectF(320, 76, 130, 82), blockPen, QBrush(QColor(0xe8, 0xf0, 0xfb)))->setZValue(1.5);
    auto* ramps = new SymbolItem(QRectF(345, 82, 80, 40));
    ramps->setArt(art(QStringLiteral("ramps")));
    scene_->addItem(ramps);
    text(QStringLiteral("Ramps"), caption, QPointF(385, 130), Qt::AlignHCenter);
    hotArea(Vq3HotSpot::Ramps, QRectF(320, 76, 130, 82));
    scene_->addRect(QRectF(465, 76, 130, 82), blockPen, QBrush(QColor(0xea, 0xf6, 0xea)))->setZValue(1.5);
    auto* shieldArt = new SymbolItem(QRectF(512, 82, 36, 40));
    shieldArt->setArt(art(QStringLiteral("protection")));
    scene_->addItem(shieldArt);
    text(QStringLiteral("Protection"), caption, QPointF(530, 130), Qt::AlignHCenter);
    hotArea(Vq3HotSpot::Protection, QRectF(465, 76, 130, 82));
    scene_->addRect(QRectF(610, 76, 130, 82), blockPen, QBrush(QColor(0xfb, 0xf0, 0xe4)))->setZValue(1.5);
    text(QStringLiteral("PID"), drawingFont(36, true), QPointF(675, 94), Qt::AlignHCenter);
    hotArea(Vq3HotSpot::Pid, QRectF(610, 76, 130, 82));

    buildPage1Inputs();
    buildPage1Outputs();

    // Communications and the motor's nameplate.
    text(QStringLiteral("Communications"), caption, QPointF(320, 690));
    addLabel(QStringLiteral("lblComs0"), QRectF(320, 708, 420, 18), 1, drawingFont(11));
    addLabel(QStringLiteral("lblComs1"), QRectF(320, 726, 420, 18), 1, drawingFont(11));
    scene_->addRect(QRectF(790, 30, 250, 150), QPen(Qt::black, 1.2), QBrush(Qt::white))->setZValue(1);
    text(QStringLiteral("Motor Nameplate Data"), caption, QPointF(915, 36), Qt::AlignHCenter);
    for (int i = 0; i < 5; ++i) {
        text(QStringLiteral("P0.0%1:").arg(i), drawingFont(12), QPointF(800, 62 + 22.0 * i));
        addLabel(QStringLiteral("lblMotorData%1").arg(i), QRectF(855, 60 + 22.0 * i, 175, 20), 1,
                 drawingFont(12, true));
    }

    buildOverlays({QRectF(316, 72, 138, 90), QRectF(306, 200, 118, 24), QRectF(626, 200, 128, 24),
                   QRectF(306, 570, 110, 24), QRectF(626, 570, 124, 24), QRectF(606, 72, 138, 90),
                   QRectF(461, 72, 138, 90), QRectF(150, 226, 88, 240), QRectF(470, 462, 140, 96)},
                  {{QPointF(0, 0), 0},
                   {QPointF(0, 0), 0},
                   {QPointF(385, 72), 90},
                   {QPointF(428, 212), 180},
                   {QPointF(758, 212), 180},
                   {QPointF(420, 582), 180},
                   {QPointF(754, 582), 180},
                   {QPointF(675, 72), 90},
                   {QPointF(530, 72), 90}});
}

void SchematicVq3Page::buildPage1Inputs() {
    const QFont name = drawingFont(12, true);
    scene_->addRect(QRectF(308, 196, 300, 360), Qt::NoPen, QBrush(kBlock))->setZValue(1);
    text(QStringLiteral("Digital Inputs"), drawingFont(13, true), QPointF(312, 204));
    hotArea(Vq3HotSpot::DigitalInputs, QRectF(308, 202, 112, 20));
    // DI1 to DI11, then DCM and 24V; the devices hang from a common bus on the left.
    QPainterPath bus;
    bus.moveTo(160, inRow(0));
    bus.lineTo(160, inRow(12));
    wire(scene_, bus);
    for (int i = 0; i < 13; ++i) {
        const QString caption = i < 11    ? QStringLiteral("DI%1:").arg(i + 1)
                                : i == 11 ? QStringLiteral("DCM")
                                          : QStringLiteral("24V (20mA)");
        terminal(scene_, QPointF(kDriveLeft, inRow(i)));
        text(caption, name, QPointF(kDriveLeft + 9, inRow(i) - 8));
        if (i >= 11) {
            continue;
        }
        QPainterPath lead;
        lead.moveTo(160, inRow(i));
        lead.lineTo(175, inRow(i));
        lead.moveTo(235, inRow(i));
        lead.lineTo(kDriveLeft - 4.5, inRow(i));
        wire(scene_, lead);
        auto* device =
            clickable(di(i + 1), QRectF(175, inRow(i) - 12, 60, 18), QStringLiteral("imgDI%1").arg(i + 1),
                      QStringLiteral("Click To Select Symbol"));
        device->setOutlineWhenEmpty(true);
        scene_->addEllipse(QRectF(157, inRow(i) - 3, 6, 6), Qt::NoPen, QBrush(kWire))->setZValue(3);
    }
    // The alternative DI wiring (P3.01 at 2): DI1 and DI2 as a three-wire start/stop pair.
    auto* start = new SymbolItem(QRectF(175, inRow(0) - 12, 60, 18));
    start->setArt(art(QStringLiteral("switch-no")));
    start->setToolTip(QStringLiteral("3-wire START (N.O.)"));
    auto* stop = new SymbolItem(QRectF(175, inRow(1) - 12, 60, 18));
    stop->setArt(art(QStringLiteral("stop-button")));
    stop->setToolTip(QStringLiteral("3-wire STOP (N.C.)"));
    auto* alt = new QGraphicsItemGroup;
    alt->addToGroup(start);
    alt->addToGroup(stop);
    alt->setHandlesChildEvents(false);
    alt->setZValue(3);
    scene_->addItem(alt);
    named(alt, QStringLiteral("imgDI12"));
    addLabel(QStringLiteral("lblDI1"), QRectF(390, inRow(0) - 9, 210, 36), 2, drawingFont(11));
    for (int n = 3; n <= 11; ++n) {
        addLabel(QStringLiteral("lblDI%1").arg(n), QRectF(390, inRow(n - 1) - 9, 210, 18), 1,
                 drawingFont(11));
    }

    // SW1: the bus goes to DCM (sink) or to 24 V (source).
    const QPointF dcm(kDriveLeft - 4.5, inRow(11));
    const QPointF v24(kDriveLeft - 4.5, inRow(12));
    QPainterPath sinkPath;
    sinkPath.moveTo(160, inRow(11));
    sinkPath.lineTo(dcm);
    auto* sinkWire = wire(scene_, sinkPath);
    auto* sinkDot = scene_->addEllipse(QRectF(156, inRow(11) - 4, 8, 8), Qt::NoPen, QBrush(kWire));
    named(group(scene_, {sinkWire, sinkDot}), QStringLiteral("sinkWiring"));
    QPainterPath sourcePath;
    sourcePath.moveTo(160, inRow(12));
    sourcePath.lineTo(v24);
    auto* sourceWire = wire(scene_, sourcePath);
    auto* sourceDot = scene_->addEllipse(QRectF(156, inRow(12) - 4, 8, 8), Qt::NoPen, QBrush(kWire));
    named(group(scene_, {sourceWire, sourceDot}), QStringLiteral("sourceWiring"));

    const QRectF sw(480, 470, 120, 80);
    scene_->addRect(sw, QPen(Qt::black, 1.2), QBrush(Qt::white))->setZValue(2);
    text(QStringLiteral("SW1"), drawingFont(13, true), QPointF(sw.center().x(), sw.top() + 4),
         Qt::AlignHCenter);
    text(QStringLiteral("Sink"), drawingFont(12, true), QPointF(sw.left() + 8, sw.bottom() - 20));
    text(QStringLiteral("Source"), drawingFont(12, true), QPointF(sw.right() - 8, sw.bottom() - 20),
         Qt::AlignRight);
    const QPointF pivot(sw.center().x(), sw.bottom() - 32);
    for (const auto& [tip, part] : {std::pair{QPointF(sw.left() + 22, sw.top() + 30), "sw1Sink"},
                                    std::pair{QPointF(sw.right() - 22, sw.top() + 30), "sw1Source"}}) {
        QPainterPath lever;
        lever.moveTo(pivot);
        lever.lineTo(tip);
        auto* leverItem = wire(scene_, lever, 4);
        auto* knob =
            scene_->addEllipse(QRectF(tip.x() - 5, tip.y() - 5, 10, 10), QPen(Qt::black), QBrush(kDarkRed));
        named(group(scene_, {leverItem, knob}), QString::fromLatin1(part));
    }
    scene_->addEllipse(QRectF(pivot.x() - 4, pivot.y() - 4, 8, 8), Qt::NoPen, QBrush(Qt::black))
        ->setZValue(4);
    clickable(Symbol::SinkSource, sw, QStringLiteral("imgSW1"),
              QStringLiteral("Click to switch between source and sink."));

    // Analog input: a potentiometer on +10V, AI1 and ACM; AI2 and AI3 free.
    scene_->addRect(QRectF(308, 566, 300, 120), Qt::NoPen, QBrush(kBlock))->setZValue(1);
    text(QStringLiteral("Analog Input"), drawingFont(13, true), QPointF(312, 574));
    hotArea(Vq3HotSpot::AnalogInput, QRectF(308, 572, 108, 20));
    const std::array<const char*, 5> analog{"+10V", "AI1", "AI2", "AI3", "ACM"};
    for (size_t i = 0; i < analog.size(); ++i) {
        const qreal y = kAnalogInRow + 8 + 16.0 * static_cast<qreal>(i);
        terminal(scene_, QPointF(kDriveLeft, y));
        text(QString::fromLatin1(analog[i]), drawingFont(11, true), QPointF(kDriveLeft + 9, y - 7));
    }
    QPainterPath pot;
    pot.moveTo(kDriveLeft - 4.5, kAnalogInRow + 8);
    pot.lineTo(220, kAnalogInRow + 8);
    pot.lineTo(220, kAnalogInRow + 14);
    pot.moveTo(220, kAnalogInRow + 66);
    pot.lineTo(220, kAnalogInRow + 72);
    pot.lineTo(kDriveLeft - 4.5, kAnalogInRow + 72);
    pot.moveTo(kDriveLeft - 4.5, kAnalogInRow + 24);
    pot.lineTo(236, kAnalogInRow + 24);
    pot.lineTo(236, kAnalogInRow + 40);
    pot.lineTo(226, kAnalogInRow + 40);
    wire(scene_, pot);
    scene_->addRect(QRectF(213, kAnalogInRow + 14, 14, 52), QPen(Qt::black, 1.5), QBrush(Qt::white))
        ->setZValue(3);
    addLabel(QStringLiteral("lblAI1"), QRectF(380, kAnalogInRow + 10, 220, 36), 2, drawingFont(11));
}

void SchematicVq3Page::buildPage1Outputs() {
    const QFont name = drawingFont(12, true);
    scene_->addRect(QRectF(620, 196, 134, 300), Qt::NoPen, QBrush(kBlock))->setZValue(1);
    text(QStringLiteral("Digital Outputs"), drawingFont(13, true), QPointF(750, 204), Qt::AlignRight);
    hotArea(Vq3HotSpot::DigitalOutputs, QRectF(630, 202, 122, 20));
    const std::array<const char*, 9> outputs{"R1", "R1C", "R1O", "DO1", "DO2", "DO3", "DOC", "FO", "DCM"};
    for (size_t i = 0; i < outputs.size(); ++i) {
        const qreal y = inRow(static_cast<int>(i) + 1);
        terminal(scene_, QPointF(kDriveRight, y));
        text(QString::fromLatin1(outputs[i]), name, QPointF(kDriveRight - 9, y - 8), Qt::AlignRight);
    }
    // The outputs' loads: a relay coil on R1, each open-collector output through a diode-clamped
    // coil to DOC.
    const std::array<int, 4> diodeRows{4, 5, 6, 8};
    for (size_t d = 0; d < diodeRows.size(); ++d) {
        const qreal y = inRow(diodeRows[d]);
        QPainterPath lead;
        lead.moveTo(kDriveRight + 4.5, y);
        lead.lineTo(800, y);
        lead.moveTo(830, y);
        lead.lineTo(870, y);
        auto* leadItem = wire(scene_, lead);
        QPainterPath diode;
        diode.moveTo(800, y - 7);
        diode.lineTo(800, y + 7);
        diode.lineTo(816, y);
        diode.closeSubpath();
        diode.moveTo(816, y - 7);
        diode.lineTo(816, y + 7);
        auto* diodeItem = scene_->addPath(diode, QPen(Qt::black, 1.4), QBrush(Qt::black));
        diodeItem->setZValue(3);
        named(group(scene_, {leadItem, diodeItem}), QStringLiteral("picDiode%1").arg(d));
    }
    QPainterPath relay;
    relay.moveTo(kDriveRight + 4.5, inRow(2));
    relay.lineTo(870, inRow(2));
    relay.moveTo(kDriveRight + 4.5, inRow(3));
    relay.lineTo(870, inRow(3));
    wire(scene_, relay);
    for (int i = 0; i < 4; ++i) {
        const int rowIndex = i == 0 ? 1 : i + 3;
        addLabel(QStringLiteral("lblDO%1").arg(i), QRectF(880, inRow(rowIndex) - 9, 175, 18), 1,
                 drawingFont(11));
    }

    // Analog output with its meter.
    scene_->addRect(QRectF(620, 566, 134, 80), Qt::NoPen, QBrush(kBlock))->setZValue(1);
    text(QStringLiteral("Analog Output"), drawingFont(13, true), QPointF(750, 574), Qt::AlignRight);
    hotArea(Vq3HotSpot::AnalogOutput, QRectF(630, 572, 122, 20));
    for (const auto& [y, label] :
         {std::pair{kAnalogInRow + 16.0, "AO"}, std::pair{kAnalogInRow + 38.0, "ACM"}}) {
        terminal(scene_, QPointF(kDriveRight, y));
        text(QString::fromLatin1(label), name, QPointF(kDriveRight - 9, y - 8), Qt::AlignRight);
    }
    QPainterPath meter;
    meter.moveTo(kDriveRight + 4.5, kAnalogInRow + 16);
    meter.lineTo(840, kAnalogInRow + 16);
    meter.moveTo(kDriveRight + 4.5, kAnalogInRow + 38);
    meter.lineTo(840, kAnalogInRow + 38);
    wire(scene_, meter);
    scene_->addEllipse(QRectF(836, kAnalogInRow + 10, 34, 34), QPen(Qt::black, 1.5), QBrush(Qt::white))
        ->setZValue(3);
    text(QStringLiteral("0 - 10 VDC @ 2mA"), drawingFont(11), QPointF(630, kAnalogInRow + 52));
    addLabel(QStringLiteral("lblAO"), QRectF(880, kAnalogInRow + 8, 175, 36), 2, drawingFont(11));
}

// ---- Page 2: power wiring --------------------------------------------------------------------

void SchematicVq3Page::buildPage2() {
    auto* drive = scene_->addRect(QRectF(QPointF(kPowerLeft, kPowerTop), QPointF(kPowerRight, 420)),
                                  QPen(Qt::black, 2.5), QBrush(QColor(0xfa, 0xfa, 0xfa)));
    drive->setZValue(0);
    drive->setData(0, QStringLiteral("recMain"));
    scene_->addRect(QRectF(320, 330, 320, 30), QPen(Qt::black, 1.2), QBrush(Qt::white))->setZValue(2);
    addLabel(QStringLiteral("lblModel"), QRectF(326, 330, 308, 30), 1, drawingFont(13, true));
    labels_.value(QStringLiteral("lblModel"))->item->setBrush(Qt::black);

    const QFont name = drawingFont(13, true);
    const std::array<const char*, 3> supply{"L1", "L2", "L3"};
    const std::array<const char*, 3> motorLines{"T1", "T2", "T3"};
    QPainterPath lines;
    text(QStringLiteral("Supply"), name, QPointF(14, 160));
    for (size_t i = 0; i < 3; ++i) {
        terminal(scene_, QPointF(kPowerLeft, kPowerY[i]));
        text(QString::fromLatin1(supply[i]), name, QPointF(kPowerLeft + 9, kPowerY[i] - 8));
        terminal(scene_, QPointF(kPowerRight, kPowerY[i]));
        text(QString::fromLatin1(motorLines[i]), name, QPointF(kPowerRight - 9, kPowerY[i] - 8),
             Qt::AlignRight);
        text(QString::fromLatin1(supply[i]), drawingFont(12), QPointF(14, kPowerY[i] - 8));
        lines.moveTo(36, kPowerY[i]);
        lines.lineTo(60, kPowerY[i]);
        lines.moveTo(140, kPowerY[i]);
        lines.lineTo(170, kPowerY[i]);
        lines.moveTo(250, kPowerY[i]);
        lines.lineTo(kPowerLeft - 4.5, kPowerY[i]);
        lines.moveTo(kPowerRight + 4.5, kPowerY[i]);
        lines.lineTo(700, kPowerY[i]);
        lines.lineTo(712, 213 + 12.0 * static_cast<qreal>(i));
        lines.lineTo(728, 213 + 12.0 * static_cast<qreal>(i));
    }
    wire(scene_, lines);
    ground(scene_, QPointF(48, 262));

    auto* fuse = clickable(Symbol::Fuse, QRectF(60, 185, 80, 80), QStringLiteral("imgFuse"),
                           QStringLiteral("Click To Select Symbol"));
    fuse->setThroughLines({kPowerY[0], kPowerY[1], kPowerY[2]});
    clickable(Symbol::Reactor, QRectF(170, 185, 80, 80), QStringLiteral("imgReactor"),
              QStringLiteral("Click To Select Symbol"));

    auto* motor = new SymbolItem(QRectF(720, 185, 80, 80));
    motor->setArt(art(QStringLiteral("motor")));
    motor->setData(0, QStringLiteral("imgMotor"));
    scene_->addItem(motor);
    text(QStringLiteral("Motor"), drawingFont(14, true), QPointF(760, 160), Qt::AlignHCenter);
    hotArea(Vq3HotSpot::Motor, QRectF(726, 158, 68, 22));
    QPainterPath shaft;
    shaft.moveTo(798, 225);
    shaft.lineTo(850, 225);
    wire(scene_, shaft, 5);
    auto* load = new SymbolItem(QRectF(845, 185, 80, 80));
    load->setArt(art(QStringLiteral("load")));
    load->setData(0, QStringLiteral("imgLoad"));
    scene_->addItem(load);
    text(QStringLiteral("Load"), drawingFont(12), QPointF(885, 268), Qt::AlignHCenter);
    hotArea(Vq3HotSpot::Load, QRectF(845, 185, 80, 80));

    buildPage2Brake();
    buildPage2Encoder();

    buildOverlays({QRectF(722, 154, 76, 30), QRectF(841, 181, 88, 88), QRectF(744, 474, 210, 56),
                   QRectF(330, 8, 320, 136), QRectF(54, 179, 202, 92), QRectF(700, 296, 290, 170)},
                  {{QPointF(760, 154), 90}, {QPointF(885, 181), 90}, {QPointF(744, 502), 0}});
}

void SchematicVq3Page::buildPage2Brake() {
    const QFont name = drawingFont(13, true);
    // The terminals on the drive's top edge: "+", "+2" and "-" (line 0), or "+", "B1" and "B2"
    // (line 1).
    const std::array<qreal, 3> xs{380, 480, 580};
    for (const auto& [line, captions] : {std::pair{0, std::array<const char*, 3>{"+", "+2", "-"}},
                                         std::pair{1, std::array<const char*, 3>{"+", "B1", "B2"}}}) {
        QList<QGraphicsItem*> items;
        for (size_t i = 0; i < 3; ++i) {
            auto* circle = scene_->addEllipse(QRectF(xs[i] - 4.5, kPowerTop - 4.5, 9, 9),
                                              QPen(Qt::black, 1.5), QBrush(Qt::white));
            auto* caption = scene_->addSimpleText(QString::fromLatin1(captions[i]), name);
            caption->setPos(xs[i] - caption->boundingRect().width() / 2.0, kPowerTop + 6);
            items << circle << caption;
        }
        named(group(scene_, items), QStringLiteral("lblResistor%1").arg(line));
    }
    text(QStringLiteral("Brake Resistor"), drawingFont(12, true), QPointF(480, kPowerTop + 26),
         Qt::AlignHCenter);

    // Four drawings: 1 the resistor on +2 and -, 2 a braking unit on + and - with the resistor on
    // the unit, 3 the resistor on B1 and B2, 0 none.
    auto leads = [this](std::initializer_list<std::pair<qreal, qreal>> runs) {
        QPainterPath path;
        for (const auto& [x, top] : runs) {
            path.moveTo(x, kPowerTop - 4.5);
            path.lineTo(x, top);
        }
        return wire(scene_, path);
    };
    auto resistor = [this](const QRectF& place) {
        auto* item = new SymbolItem(place);
        item->setArt(art(QStringLiteral("brake-resistor")));
        scene_->addItem(item);
        return item;
    };
    {
        auto* l = leads({{480, 60}, {580, 60}});
        QPainterPath top;
        top.moveTo(480, 60);
        top.lineTo(490, 60);
        top.moveTo(570, 60);
        top.lineTo(580, 60);
        named(group(scene_, {l, wire(scene_, top), resistor(QRectF(480, 45, 100, 30))}),
              QStringLiteral("brakeState1"));
    }
    {
        auto* l = leads({{380, 100}, {580, 100}});
        auto* unit =
            scene_->addRect(QRectF(360, 74, 240, 26), QPen(Qt::black, 1.4), QBrush(QColor(0xee, 0xee, 0xf6)));
        auto* caption = scene_->addSimpleText(QStringLiteral("Braking Unit"), drawingFont(11, true));
        caption->setPos(480 - caption->boundingRect().width() / 2.0, 80);
        QPainterPath up;
        up.moveTo(430, 74);
        up.lineTo(430, 30);
        up.moveTo(530, 74);
        up.lineTo(530, 30);
        named(group(scene_, {l, unit, caption, wire(scene_, up), resistor(QRectF(430, 15, 100, 30))}),
              QStringLiteral("brakeState2"));
    }
    {
        auto* l = leads({{480, 60}, {580, 60}});
        named(group(scene_, {l, resistor(QRectF(480, 45, 100, 30))}), QStringLiteral("brakeState3"));
    }
    {
        auto* none = scene_->addSimpleText(QStringLiteral("None"), drawingFont(13, true));
        none->setPos(480 - none->boundingRect().width() / 2.0, 70);
        named(group(scene_, {none}), QStringLiteral("brakeState0"));
    }
    clickable(Symbol::BrakeResistor, QRectF(340, 10, 300, 124), QStringLiteral("imgBrakeResistor"),
              QStringLiteral("Click To Toggle Brake Resistor Symbol"));
}

void SchematicVq3Page::buildPage2Encoder() {
    const QRectF card(710, 300, 270, 160);
    scene_->addRect(card, QPen(Qt::black, 1.8), QBrush(QColor(0xf4, 0xf8, 0xf0)))->setZValue(1);
    text(QStringLiteral("Encoder Feedback Card"), drawingFont(13, true),
         QPointF(card.center().x(), card.top() + 6), Qt::AlignHCenter);
    // The two drawings of the card's wiring from the motor's encoder: single-ended A and B
    // (code 1) or differential A, /A, B, /B (code 2).
    for (const auto& [code, captions] : {std::pair{1, QStringList{"A", "B", "COM"}},
                                         std::pair{2, QStringList{"A", "/A", "B", "/B", "COM"}}}) {
        QList<QGraphicsItem*> items;
        for (int i = 0; i < captions.size(); ++i) {
            const qreal x = card.left() + 24 + 36.0 * i;
            auto* caption = scene_->addSimpleText(captions[i], drawingFont(11, true));
            caption->setPos(x - caption->boundingRect().width() / 2.0, card.top() + 28);
            items << caption;
        }
        named(group(scene_, items), QStringLiteral("fbState%1").arg(code));
    }
    // The two wires from the motor's encoder to the card.
    QPainterPath encoderWires;
    encoderWires.moveTo(750, 265);
    encoderWires.lineTo(750, card.top());
    encoderWires.moveTo(770, 265);
    encoderWires.lineTo(770, card.top());
    auto* wires = wire(scene_, encoderWires);
    wires->setPen(QPen(kWire, 1.6, Qt::DashLine));
    named(wires, QStringLiteral("fbWires"));

    QList<QGraphicsItem*> selector;
    text(QStringLiteral("Output"), drawingFont(12, true), QPointF(card.left() + 16, card.top() + 62));
    named(selectorBox(scene_, QRectF(card.left() + 20, card.top() + 84, 18, 18), QStringLiteral("OC"),
                      selector),
          QStringLiteral("ocMarkOC"));
    named(selectorBox(scene_, QRectF(card.left() + 20, card.top() + 112, 18, 18), QStringLiteral("TP"),
                      selector),
          QStringLiteral("ocMarkTP"));
    clickable(Symbol::OpenCollector, QRectF(card.left() + 12, card.top() + 58, 90, 78),
              QStringLiteral("imgOC"), QStringLiteral("Click To Select Symbol"));
    text(QStringLiteral("Supply"), drawingFont(12, true), QPointF(card.left() + 126, card.top() + 62));
    named(selectorBox(scene_, QRectF(card.left() + 130, card.top() + 84, 18, 18), QStringLiteral("12 V"),
                      selector),
          QStringLiteral("voltsMark12"));
    named(selectorBox(scene_, QRectF(card.left() + 130, card.top() + 112, 18, 18), QStringLiteral("5 V"),
                      selector),
          QStringLiteral("voltsMark5"));
    clickable(Symbol::EncoderVolts, QRectF(card.left() + 122, card.top() + 58, 100, 78),
              QStringLiteral("imgVolts"), QStringLiteral("Click To Select Symbol"));

    // The card's own symbol: a click changes its drawing; with code 0 a cover hides the card.
    auto* fb = clickable(Symbol::Feedback, QRectF(card.left() + 4, card.top() + 4, card.width() - 8, 42),
                         QStringLiteral("imgFB"), QStringLiteral("Click To Select Symbol"));
    fb->setZValue(6);
    auto* cover =
        scene_->addRect(card.adjusted(-2, -2, 2, 2), QPen(QColor(0x90, 0x90, 0x90), 1, Qt::DashLine),
                        QBrush(QColor(0xee, 0xee, 0xee)));
    auto* coverCaption = scene_->addSimpleText(QStringLiteral("No Encoder Card"), drawingFont(13, true));
    coverCaption->setBrush(QColor(0x70, 0x70, 0x70));
    coverCaption->setPos(card.center().x() - coverCaption->boundingRect().width() / 2.0,
                         card.center().y() - 8);
    auto* coverGroup = group(scene_, {cover, coverCaption});
    coverGroup->setZValue(5);
    named(coverGroup, QStringLiteral("fbCover"));

    // "Set P 10.xx" / "Parameters": the hot spot of the encoder settings.
    const QRectF box(750, 478, 200, 48);
    scene_->addRect(box, QPen(Qt::black, 1.2), QBrush(Qt::white))->setZValue(2);
    text(QStringLiteral("Set P 10.xx"), drawingFont(13, true), QPointF(box.center().x(), box.top() + 5),
         Qt::AlignHCenter);
    text(QStringLiteral("Parameters"), drawingFont(13, true), QPointF(box.center().x(), box.top() + 25),
         Qt::AlignHCenter);
    hotArea(Vq3HotSpot::EncoderParameters, box);
}

void SchematicVq3Page::buildOverlays(const QVector<QRectF>& highlighters,
                                     const QVector<std::pair<QPointF, qreal>>& aims) {
    for (int i = 0; i < highlighters.size(); ++i) {
        auto* mark = scene_->addRect(highlighters[i], QPen(Qt::red, 2), QBrush(QColor(0xff, 0xff, 0xc0)));
        mark->setZValue(0.5);
        mark->setData(0, QStringLiteral("ovlHighlighter%1").arg(i));
        mark->hide();
        highlighters_ << mark;
    }
    for (int i = 0; i < aims.size(); ++i) {
        if (i < schematic::kVq3FirstPointer[page_]) {
            pointers_ << nullptr;
            continue;
        }
        auto* arrow = new SymbolItem(QRectF(-48, -14, 48, 28));
        arrow->setArt(art(QStringLiteral("pointer")));
        arrow->setPos(aims[i].first);
        arrow->setRotation(aims[i].second);
        arrow->setZValue(8);
        arrow->setData(0, QStringLiteral("imgPointer%1").arg(i));
        arrow->hide();
        scene_->addItem(arrow);
        pointers_ << arrow;
    }
}

// ---- Codes and configuration -----------------------------------------------------------------

void SchematicVq3Page::Form_Load() {
    guarded(QStringLiteral("Form_Load"), [this] {
        hidePointers();
        wizardActive_ = false;
        ctx_.document.ConfigMode = QStringLiteral("3");
        for (const int key : symbols_.keys()) {
            showSymbol(static_cast<Symbol>(key));
        }
        refreshFromDocument();
    });
}

void SchematicVq3Page::showSymbol(Symbol symbol) {
    SymbolItem* item = symbols_.value(static_cast<int>(symbol), nullptr);
    if (item == nullptr) {
        return;
    }
    const QChar code = ctx_.schematic.code(symbol);
    const auto show = [this](const QString& name, bool visible) {
        if (QGraphicsItem* found = parts_.value(name, nullptr)) {
            found->setVisible(visible);
        }
    };
    switch (symbol) {
    case Symbol::Fuse:
        item->setArt(protectionArt(code));
        break;
    case Symbol::Reactor:
        item->setArt(reactorArt(code));
        break;
    case Symbol::SinkSource: {
        const bool sink = code == QLatin1Char('1');
        show(QStringLiteral("sw1Sink"), sink);
        show(QStringLiteral("sinkWiring"), sink);
        show(QStringLiteral("sw1Source"), !sink);
        show(QStringLiteral("sourceWiring"), !sink);
        break;
    }
    case Symbol::BrakeResistor:
        for (int state = 0; state < 4; ++state) {
            show(QStringLiteral("brakeState%1").arg(state), code == QChar(u'0' + state));
        }
        show(QStringLiteral("lblResistor0"), code == QLatin1Char('1') || code == QLatin1Char('2'));
        show(QStringLiteral("lblResistor1"), code == QLatin1Char('3'));
        break;
    case Symbol::Feedback:
        show(QStringLiteral("fbState1"), code == QLatin1Char('1'));
        show(QStringLiteral("fbState2"), code == QLatin1Char('2'));
        show(QStringLiteral("fbCover"), code == QLatin1Char('0'));
        show(QStringLiteral("fbWires"), code != QLatin1Char('0'));
        break;
    case Symbol::OpenCollector:
        show(QStringLiteral("ocMarkOC"), code == QLatin1Char('0'));
        show(QStringLiteral("ocMarkTP"), code == QLatin1Char('1'));
        break;
    case Symbol::EncoderVolts:
        show(QStringLiteral("voltsMark12"), code == QLatin1Char('1'));
        show(QStringLiteral("voltsMark5"), code == QLatin1Char('0'));
        break;
    default:
        item->setArt(deviceArt(code));
        break;
    }
}

void SchematicVq3Page::refreshFromDocument() {
    const ConfigDocument& doc = ctx_.document;
    digit_ = schematic::seriesDigit(doc);
    const schematic::Vq3Labels labels = schematic::vq3Labels(doc);
    setLabel(QStringLiteral("lblModel"), labels.model);
    if (page_ != 1) {
        return;
    }
    setLabel(QStringLiteral("lblDI1"), labels.di12);
    for (int n = 3; n <= 11; ++n) {
        setLabel(QStringLiteral("lblDI%1").arg(n), labels.di[static_cast<size_t>(n - 3)]);
    }
    for (int i = 0; i < 4; ++i) {
        setLabel(QStringLiteral("lblDO%1").arg(i), labels.outputs[static_cast<size_t>(i)]);
    }
    setLabel(QStringLiteral("lblAI1"), labels.ai);
    setLabel(QStringLiteral("lblAO"), labels.ao);
    setLabel(QStringLiteral("lblComs0"), labels.coms[0]);
    setLabel(QStringLiteral("lblComs1"), labels.coms[1]);
    for (int i = 0; i < 5; ++i) {
        setLabel(QStringLiteral("lblMotorData%1").arg(i), labels.motor[static_cast<size_t>(i)]);
    }
    // The alternative DI drawing replaces DI1 and DI2's devices when P3.01 asks for it.
    const bool alternative = schematic::threeWireInputs(doc);
    parts_.value(QStringLiteral("imgDI12"))->setVisible(alternative);
    symbols_.value(static_cast<int>(Symbol::DI1))->setVisible(!alternative);
    symbols_.value(static_cast<int>(Symbol::DI2))->setVisible(!alternative);
    for (const Vq3HotSpot spot : {Vq3HotSpot::AnalogOutput, Vq3HotSpot::Pid}) {
        QGraphicsItem* area = hotSpots_.value(static_cast<int>(spot));
        const bool inert = schematic::vq3HotSpotInert(spot, digit_);
        area->setToolTip(inert ? QString() : QString::fromLatin1(schematic::vq3HotSpotEntry(spot).toolTip));
        if (inert) {
            area->unsetCursor();
        } else {
            area->setCursor(Qt::UpArrowCursor);
        }
    }
}

// ---- Hot spots, the tour and the buttons -----------------------------------------------------

bool SchematicVq3Page::wizardActive() {
    SchematicVq3Page* first = page1();
    return first != nullptr && first->wizardActive_;
}

void SchematicVq3Page::hidePointers() {
    for (QGraphicsItem* arrow : pointers_) {
        if (arrow != nullptr) {
            arrow->hide();
        }
    }
}

void SchematicVq3Page::bringForward() {
    auto* child = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (child == nullptr) {
        show();
        return;
    }
    child->show();
    child->raise();
    if (QMdiArea* area = child->mdiArea()) {
        area->setActiveSubWindow(child);
    }
}

void SchematicVq3Page::hotSpotClicked(Vq3HotSpot spot) {
    const schematic::Vq3HotSpotEntry& entry = schematic::vq3HotSpotEntry(spot);
    const QString handler =
        spot == Vq3HotSpot::Load ? QStringLiteral("imgLoad_Click") : QStringLiteral("lblSchematic_Click");
    guarded(handler, [this, spot, &entry] {
        if (busy_ || schematic::vq3HotSpotInert(spot, digit_)) {
            return;
        }
        TabConfigWindow* editorWindow = editor_.data();
        if (editorWindow == nullptr) {
            throw Failure(err::ObjectNotSet,
                          QStringLiteral("Object variable or With block variable not set"));
        }
        busy_ = true;
        editorWindow->showEditor();
        ctx_.pacer.pause(0.125);
        busy_ = false;
        if (editor_.isNull()) {
            return;
        }
        QTabWidget* tabs = editorWindow->tabDetails();
        tabs->setTabVisible(entry.group, true);
        tabs->setCurrentIndex(entry.group);
        if (entry.subTab >= 0) {
            if (QTabWidget* inner = editorWindow->ssTab(entry.group)) {
                inner->setCurrentIndex(entry.subTab);
            }
        }
        if (entry.marksChanged) {
            ctx_.document.ConfigChanged = true;
        }
        if (!wizardActive()) {
            return;
        }
        hidePointers();
        const std::optional<Vq3HotSpot> next = schematic::vq3NextHotSpot(spot, digit_);
        SchematicVq3Page* first = page1();
        if (!next) {
            first->wizardActive_ = false;
            first->cmdWizDone_->hide();
            return;
        }
        const schematic::Vq3HotSpotEntry& step = schematic::vq3HotSpotEntry(*next);
        SchematicVq3Page* target = step.page == 1 ? first : page2();
        if (target == nullptr) {
            return;
        }
        target->pointers_.at(step.pointer)->show();
        if (target != this) {
            // The tour moves to the other page: that page shows, this one hides.
            target->bringForward();
            if (auto* child = qobject_cast<QMdiSubWindow*>(parentWidget())) {
                child->hide();
            }
        }
    });
}

void SchematicVq3Page::cmdHotSpots_Click() {
    guarded(QStringLiteral("cmdHotSpots_Click()"), [this] {
        SchematicVq3Page* first = page1();
        SchematicVq3Page* second = page2();
        const bool hide = first != nullptr && first->highlighters_.at(1)->isVisible();
        for (SchematicVq3Page* p : {first, second}) {
            if (p == nullptr) {
                continue;
            }
            for (QGraphicsRectItem* mark : p->highlighters_) {
                mark->setVisible(!hide);
            }
            p->cmdHotSpots_->setText(hide ? QStringLiteral("Show HotSpots")
                                          : QStringLiteral("Hide HotSpots"));
        }
    });
}

void SchematicVq3Page::cmdStartWiz_Click() {
    guarded(QStringLiteral("cmdStartWiz_Click"), [this] {
        SchematicVq3Page* second = page2();
        if (page_ != 1 || second == nullptr) {
            return;
        }
        second->hidePointers();
        ctx_.pacer.pause(0.5);
        hidePointers();
        second->pointers_.at(0)->show();
        ctx_.pacer.pause(0.5);
        wizardActive_ = true;
        cmdWizDone_->show();
        second->bringForward();
    });
}

void SchematicVq3Page::cmdWizDone_Click() {
    guarded(QStringLiteral("cmdWizDone_Click"), [this] {
        for (SchematicVq3Page* p : {page1(), page2()}) {
            if (p != nullptr) {
                p->hidePointers();
            }
        }
        if (SchematicVq3Page* first = page1()) {
            first->wizardActive_ = false;
            first->cmdWizDone_->hide();
        }
    });
}

void SchematicVq3Page::cmdPage_Click() {
    guarded(page_ == 1 ? QStringLiteral("cmdPage2_Click") : QStringLiteral("cmdPage1_Click"), [this] {
        SchematicVq3Page* other = partner();
        if (other == nullptr) {
            return;
        }
        other->bringForward();
        if (auto* child = qobject_cast<QMdiSubWindow*>(parentWidget())) {
            child->hide();
        }
    });
}

void SchematicVq3Page::cmdPreview_Click() {
    guarded(QStringLiteral("cmdPreview_Click"), [this] {
        SchematicVq3Page* second = page2();
        if (page_ != 1 || second == nullptr) {
            return;
        }
        // Both pages as they are now, page 2 first.
        printing::showTitleBlockInput(
            frame_, ctx_,
            {{QStringLiteral("frmPrintPrevVQ3_2"), QStringLiteral("  Print Preview Page 2"), second->scene(),
              second->labelText(QStringLiteral("lblModel"))},
             {QStringLiteral("frmPrintPrevVQ3"), QStringLiteral("  Print Preview Page 1"), scene_,
              labelText(QStringLiteral("lblModel"))}});
    });
}

// ---- Symbols ---------------------------------------------------------------------------------

void SchematicVq3Page::symbolClicked(Symbol symbol) {
    const auto advance = [this](Symbol s, QChar next) {
        if (ctx_.schematic.setCode(s, next)) {
            ctx_.document.ConfigChanged = true;
        }
    };
    const auto flip = [](QChar code) {
        return code == QLatin1Char('1') ? QLatin1Char('0') : QLatin1Char('1');
    };
    const QChar code = ctx_.schematic.code(symbol);
    switch (symbol) {
    case Symbol::Fuse:
        guarded(QStringLiteral("imgFuse_Click"),
                [this] { openToolbox(QStringLiteral("frmSchematicOptions2"), Symbol::Fuse, 0); });
        break;
    case Symbol::Reactor:
        guarded(QStringLiteral("imgReactor_Click"),
                [this] { openToolbox(QStringLiteral("frmSchematicOptions3"), Symbol::Reactor, 0); });
        break;
    case Symbol::BrakeResistor:
        guarded(QStringLiteral("imgBrakeResistor_Click"),
                [&] { advance(symbol, schematic::nextBrakeResistorCode(code)); });
        break;
    case Symbol::Feedback:
        guarded(QStringLiteral("imgFB_Click"), [&] { advance(symbol, schematic::nextFeedbackCode(code)); });
        break;
    case Symbol::OpenCollector:
        guarded(QStringLiteral("imgOC_Click"), [&] { advance(symbol, flip(code)); });
        break;
    case Symbol::EncoderVolts:
        guarded(QStringLiteral("imgVolts_Click"), [&] { advance(symbol, flip(code)); });
        break;
    case Symbol::SinkSource:
        guarded(QStringLiteral("imgSW1_Click"), [&] { advance(symbol, flip(code)); });
        break;
    default: {
        const int n = static_cast<int>(symbol) - static_cast<int>(Symbol::DI1) + 1;
        guarded(QStringLiteral("imgDI_Click"),
                [this, symbol, n] { openToolbox(QStringLiteral("frmSchematicOptions"), symbol, n); });
        break;
    }
    }
}

void SchematicVq3Page::openToolbox(const QString& name, Symbol symbol, int target) {
    if (toolbox_ != nullptr) {
        return;
    }
    const bool protection = symbol == Symbol::Fuse;
    const bool reactor = symbol == Symbol::Reactor;
    const QVector<schematic::SymbolChoice> choices = protection ? schematic::protectionChoices()
                                                     : reactor  ? schematic::reactorChoices()
                                                                : schematic::inputDeviceChoices();
    const std::function<QSvgRenderer*(QChar)> artOf = protection ? protectionArt
                                                      : reactor  ? reactorArt
                                                                 : deviceArt;
    auto* box = new SymbolToolbox(name, choices, artOf, this);
    box->setAttribute(Qt::WA_DeleteOnClose, true);
    box->target = target;
    connect(box, &SymbolToolbox::chosen, this, [this, name, symbol](QChar code) {
        try {
            if (ctx_.schematic.setCode(symbol, code)) {
                ctx_.document.ConfigChanged = true;
            }
        } catch (const Failure& failure) {
            ctx_.errors.ErrHandler(failure.number, failure.description,
                                   name + QStringLiteral(", cmdChoice_Click"));
        }
    });
    toolbox_ = box;
    const QPoint centre = mapToGlobal(rect().center());
    box->move(centre - QPoint(box->width() / 2, box->height() / 2));
    box->open();
}

// ---- Accessors -------------------------------------------------------------------------------

QGraphicsItem* SchematicVq3Page::hotSpot(Vq3HotSpot spot) const {
    return hotSpots_.value(static_cast<int>(spot), nullptr);
}

SymbolItem* SchematicVq3Page::symbol(Symbol symbol) const {
    return symbols_.value(static_cast<int>(symbol), nullptr);
}

QGraphicsItem* SchematicVq3Page::pointer(int index) const {
    return index >= 0 && index < pointers_.size() ? pointers_.at(index) : nullptr;
}

QGraphicsRectItem* SchematicVq3Page::highlighter(int index) const {
    return index >= 0 && index < highlighters_.size() ? highlighters_.at(index) : nullptr;
}

QGraphicsItem* SchematicVq3Page::part(const QString& name) const {
    return parts_.value(name, nullptr);
}

// ---- Showing and closing ---------------------------------------------------------------------

void SchematicVq3Page::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    guarded(QStringLiteral("Form_Paint"), [this] { refreshFromDocument(); });
}

bool SchematicVq3Page::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        guarded(QStringLiteral("Form_Paint"), [this] { refreshFromDocument(); });
    }
    return QWidget::event(event);
}

void SchematicVq3Page::queryUnload(bool ask) {
    if (unloaded_) {
        return;
    }
    unloaded_ = true;
    guarded(QStringLiteral("Form_QueryUnload"), [this, ask] {
        if (ask && ctx_.document.ConfigChanged) {
            const PromptAnswer answer = ctx_.prompter.ask(
                {QStringLiteral("Settings Have Changed"),
                 QStringLiteral(
                     "Settings may have changed. Would you like to save before closing the schematic?"),
                 PromptIcon::Question, PromptButtons::YesNo, PromptAnswer::Yes});
            if (answer == PromptAnswer::Yes) {
                frame_.runCommand(QStringLiteral("mnuSave"));
            }
        }
    });
    if (toolbox_ != nullptr) {
        toolbox_->close();
    }
    ctx_.document.ConfigMode = QStringLiteral("1");
    // The other page goes with this one, without asking again.
    if (SchematicVq3Page* other = partner(); other != nullptr && !other->unloaded_) {
        other->queryUnload(false);
        if (auto* child = qobject_cast<QMdiSubWindow*>(other->parentWidget())) {
            child->close();
        }
    }
}

namespace {

// Asks the page's save question when its frame closes, unless told not to.
class PageCloseWatcher final : public QObject {
public:
    PageCloseWatcher(SchematicVq3Page* page, QObject* parent) : QObject(parent), page_(page) {}

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Close && !QCoreApplication::closingDown() && page_ != nullptr) {
            page_->queryUnload(true);
        }
        return false;
    }

private:
    QPointer<SchematicVq3Page> page_;
};

QMdiSubWindow* addPage(QMdiArea* area, SchematicVq3Page* page, const QPoint& at) {
    QMdiSubWindow* child =
        area->addSubWindow(page, Qt::SubWindow | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                                     Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    child->setAttribute(Qt::WA_DeleteOnClose, true);
    child->setWindowIcon(artwork::programIcon());
    child->setObjectName(page->objectName() + QStringLiteral("Frame"));
    child->installEventFilter(new PageCloseWatcher(page, child));
    child->adjustSize();
    child->setFixedSize(child->size());
    child->move(at);
    return child;
}

} // namespace

SchematicVq3Page* showVq3Pages(Frame& main, AppContext& ctx, TabConfigWindow* editor) {
    QMdiArea* area = main.mdiArea();
    if (area == nullptr) {
        return nullptr;
    }
    auto [first, second] = openVq3Pages(main);
    if (first == nullptr || second == nullptr) {
        // A page left alone is closed with the other; both start anew.
        closeVq3Pages(main);
        first = new SchematicVq3Page(1, main, ctx, editor);
        second = new SchematicVq3Page(2, main, ctx, editor);
        first->setPartner(second);
        second->setPartner(first);
        addPage(area, second, QPoint(20, 20))->hide();
        addPage(area, first, QPoint(20, 20));
    }
    first->refreshFromDocument();
    second->refreshFromDocument();
    // Page 1 in front; page 2 comes up through "Page 2" or the tour.
    if (auto* child = qobject_cast<QMdiSubWindow*>(second->parentWidget())) {
        child->hide();
    }
    first->bringForward();
    return first;
}

void closeVq3Pages(Frame& main) {
    const auto [first, second] = openVq3Pages(main);
    for (SchematicVq3Page* page : {first, second}) {
        if (page == nullptr || page->unloaded()) {
            continue;
        }
        page->queryUnload(false);
        if (auto* child = qobject_cast<QMdiSubWindow*>(page->parentWidget())) {
            child->close();
        }
    }
}

std::pair<SchematicVq3Page*, SchematicVq3Page*> openVq3Pages(Frame& main) {
    QMdiArea* area = main.mdiArea();
    std::pair<SchematicVq3Page*, SchematicVq3Page*> pages{nullptr, nullptr};
    if (area == nullptr) {
        return pages;
    }
    for (SchematicVq3Page* page : area->findChildren<SchematicVq3Page*>()) {
        if (page->unloaded()) {
            continue;
        }
        (page->page() == 1 ? pages.first : pages.second) = page;
    }
    return pages;
}

} // namespace velmont
