/*
 * Builds the scenes of the two VQ3 pages. buildPage1 lays out the control wiring and calls
 * buildPage1Inputs and buildPage1Outputs; buildPage2 lays out the power wiring and calls
 * buildPage2Brake and buildPage2Encoder. Everything is drawn through scene_ and the page's
 * helpers: addLabel makes labels, clickable and hotArea make click targets, and named registers
 * alternative drawings under part names. Each page ends with buildOverlays, which appends the
 * hidden highlighters and pointers in the index order the hot-spot tables use. Coordinates are
 * fixed scene pixels, with the terminals on the drive outline's left and right edges.
 */
#include "schematic/view/SchematicKit.h"
#include "schematic/view/SchematicVq3Page.h"

#include <QGraphicsItemGroup>
#include <QGraphicsPathItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QPainterPath>
#include <QSvgRenderer>

// The artwork of the two VQ3 pages: where each block, terminal, symbol, hot spot, highlighter and
// pointer sits, and the named parts that the symbols' codes show and hide.

namespace velmont {

using schematic::Symbol;
using schematic::SymbolItem;
using schematic::Vq3HotSpot;
using namespace schematic::kit;

namespace {

// Page 1: the drive's outline and the rows of its terminal blocks.
constexpr qreal kDriveLeft = 300;
constexpr qreal kDriveRight = 760;
// Row 0 of the input and output terminals. Each further row is kRowStep lower, so inRow(12), the
// 24V terminal, lies at 236 + 12 × 22 = 500.
constexpr qreal kInputRow = 236;
// Top of the analog blocks; the analog input terminals start 8 below it at 608, 16 apart.
constexpr qreal kAnalogInRow = 600;
constexpr qreal kRowStep = 22;

// Page 2: supply and motor lines, the drive.
constexpr std::array<qreal, 3> kPowerY{200, 225, 250};
// Page 2's drive spans x 300 to 660 from y 150. L1 to L3 enter on its left and T1 to T3 leave on
// its right at the kPowerY heights, and the brake terminals sit on its top edge.
constexpr qreal kPowerLeft = 300;
constexpr qreal kPowerRight = 660;
constexpr qreal kPowerTop = 150;

qreal inRow(int i) {
    return kInputRow + kRowStep * i;
}

// Relies on Symbol::DI1 to DI11 being consecutive in the enum; di(3) is DI1 + 2.
Symbol di(int n) {
    return static_cast<Symbol>(static_cast<int>(Symbol::DI1) + n - 1);
}

// A group of items shown and hidden together.
QGraphicsItemGroup* group(QGraphicsScene* scene, const QList<QGraphicsItem*>& items) {
    // createItemGroup moves the items into one group. z 3 lifts the whole group over the blocks at
    // z 1 and 1.5, whatever the items' own z.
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
    // The caption starts 4 pixels right of the box and is centred vertically on it, using its own
    // height.
    label->setPos(box.right() + 4, box.center().y() - label->boundingRect().height() / 2.0);
    for (QGraphicsItem* item : std::initializer_list<QGraphicsItem*>{frame, mark, label}) {
        item->setZValue(4);
        all << item;
    }
    // Only the inner mark is returned for the caller to name, while frame, mark and caption all go
    // into the caller's list at z 4.
    return mark;
}

} // namespace

// ---- Page 1: control wiring ------------------------------------------------------------------

void SchematicVq3Page::buildPage1() {
    // The outline runs from (300,20) to (760,750) at z 0, beneath every block. It carries
    // "recMain" under data key 0, the same key the highlighters and pointers carry their names
    // under.
    auto* drive = scene_->addRect(QRectF(QPointF(kDriveLeft, 20), QPointF(kDriveRight, 750)),
                                  QPen(Qt::black, 2.5), QBrush(QColor(0xfa, 0xfa, 0xfa)));
    drive->setZValue(0);
    drive->setData(0, QStringLiteral("recMain"));
    scene_->addRect(QRectF(316, 30, 428, 30), QPen(Qt::black, 1.2), QBrush(Qt::white))->setZValue(2);
    // lblModel sits inside the white box just drawn, inset 6 pixels on each side.
    addLabel(QStringLiteral("lblModel"), QRectF(322, 30, 416, 30), 1, drawingFont(13, true));
    // This looks up the label addLabel has just created, so it must come after that call; it sets
    // the label's text to black.
    labels_.value(QStringLiteral("lblModel"))->item->setBrush(Qt::black);

    // The function blocks.
    const QPen blockPen(QColor(0x40, 0x50, 0x70), 1.5);
    const QFont caption = drawingFont(13, true);
    // Block backgrounds use z 1.5, above the grey terminal areas at z 1. The Ramps, Protection and
    // PID hot areas cover the whole block, not only its caption.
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
    // PID has no artwork; a 36-pixel caption fills the block instead.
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
    // The five nameplate rows are 22 pixels apart: row i shows "P0.0i:" at y 62 + 22i with
    // lblMotorData i beside it, so row 4 sits at y 150.
    for (int i = 0; i < 5; ++i) {
        text(QStringLiteral("P0.0%1:").arg(i), drawingFont(12), QPointF(800, 62 + 22.0 * i));
        addLabel(QStringLiteral("lblMotorData%1").arg(i), QRectF(855, 60 + 22.0 * i, 175, 20), 1,
                 drawingFont(12, true));
    }

    // Nine highlighters, 0 to 8, each a few pixels larger than what it frames: 0 Ramps block, 1
    // and 2 the digital input and output captions, 3 and 4 the analog captions, 5 PID, 6
    // Protection, 7 the input devices' column, 8 SW1. The aims are indexed by pointer number.
    // Entries 0 and 1 fall below kVq3FirstPointer[1] = 2, so buildOverlays stores null for them
    // and never reads their positions. Pointer 2 at (385,72), turned 90°, sits on the Ramps
    // block's top edge.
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
    // Grey terminal area at z 1 beneath the labels; the hot area is only the caption's 112 × 20
    // strip.
    scene_->addRect(QRectF(308, 196, 300, 360), Qt::NoPen, QBrush(kBlock))->setZValue(1);
    text(QStringLiteral("Digital Inputs"), drawingFont(13, true), QPointF(312, 204));
    hotArea(Vq3HotSpot::DigitalInputs, QRectF(308, 202, 112, 20));
    // DI1 to DI11, then DCM and 24V; the devices hang from a common bus on the left.
    QPainterPath bus;
    // The shared bus at x 160 runs from DI1's row down to the 24V row, where the source wiring
    // meets it.
    bus.moveTo(160, inRow(0));
    bus.lineTo(160, inRow(12));
    wire(scene_, bus);
    for (int i = 0; i < 13; ++i) {
        // Rows 0 to 10 are DI1 to DI11, row 11 is DCM and row 12 is 24V. The last two get a
        // terminal and caption but no device lead, because SW1's wiring joins them instead.
        const QString caption = i < 11    ? QStringLiteral("DI%1:").arg(i + 1)
                                : i == 11 ? QStringLiteral("DCM")
                                          : QStringLiteral("24V (20mA)");
        terminal(scene_, QPointF(kDriveLeft, inRow(i)));
        text(caption, name, QPointF(kDriveLeft + 9, inRow(i) - 8));
        if (i >= 11) {
            continue;
        }
        // Each lead leaves a 60-pixel gap from x 175 to 235 for the device symbol. It ends 4.5
        // pixels short of the drive's edge, at the terminal.
        QPainterPath lead;
        lead.moveTo(160, inRow(i));
        lead.lineTo(175, inRow(i));
        lead.moveTo(235, inRow(i));
        lead.lineTo(kDriveLeft - 4.5, inRow(i));
        wire(scene_, lead);
        // di(i + 1) maps row i to its symbol; row 0 is DI1, named imgDI1.
        auto* device =
            clickable(di(i + 1), QRectF(175, inRow(i) - 12, 60, 18), QStringLiteral("imgDI%1").arg(i + 1),
                      QStringLiteral("Click To Select Symbol"));
        device->setOutlineWhenEmpty(true);
        // A 6-pixel dot centred on the bus at x 160 marks where this row's lead joins it.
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
    // Lets hover and tool-tip events reach start and stop, instead of the group taking them.
    alt->setHandlesChildEvents(false);
    alt->setZValue(3);
    scene_->addItem(alt);
    named(alt, QStringLiteral("imgDI12"));
    // lblDI1 spans two rows (36 pixels high) because P3.01's text covers DI1 and DI2 together.
    // lblDI3 to lblDI11 then sit on row n - 1, so lblDI3 is on row 2.
    addLabel(QStringLiteral("lblDI1"), QRectF(390, inRow(0) - 9, 210, 36), 2, drawingFont(11));
    for (int n = 3; n <= 11; ++n) {
        addLabel(QStringLiteral("lblDI%1").arg(n), QRectF(390, inRow(n - 1) - 9, 210, 18), 1,
                 drawingFont(11));
    }

    // SW1: the bus goes to DCM (sink) or to 24 V (source).
    const QPointF dcm(kDriveLeft - 4.5, inRow(11));
    const QPointF v24(kDriveLeft - 4.5, inRow(12));
    // Both connections are drawn: bus to DCM on row 11 as sinkWiring, and bus to 24V on row 12 as
    // sourceWiring. Each is a separately named group.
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
    // Both levers start at the pivot (540,518) and end at (502,500) for sink or (578,500) for
    // source; each lever with its knob is one named group.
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
    // At z 4 the pivot dot stays above both lever groups at z 3.
    scene_->addEllipse(QRectF(pivot.x() - 4, pivot.y() - 4, 8, 8), Qt::NoPen, QBrush(Qt::black))
        ->setZValue(4);
    // The click target is the whole SW1 box, levers included.
    clickable(Symbol::SinkSource, sw, QStringLiteral("imgSW1"),
              QStringLiteral("Click to switch between source and sink."));

    // Analog input: a potentiometer on +10V, AI1 and ACM; AI2 and AI3 free.
    scene_->addRect(QRectF(308, 566, 300, 120), Qt::NoPen, QBrush(kBlock))->setZValue(1);
    text(QStringLiteral("Analog Input"), drawingFont(13, true), QPointF(312, 574));
    hotArea(Vq3HotSpot::AnalogInput, QRectF(308, 572, 108, 20));
    const std::array<const char*, 5> analog{"+10V", "AI1", "AI2", "AI3", "ACM"};
    for (size_t i = 0; i < analog.size(); ++i) {
        // The terminals are 16 apart starting at 608: +10V at 608, AI1 624, AI2 640, AI3 656, ACM
        // 672.
        const qreal y = kAnalogInRow + 8 + 16.0 * static_cast<qreal>(i);
        terminal(scene_, QPointF(kDriveLeft, y));
        text(QString::fromLatin1(analog[i]), drawingFont(11, true), QPointF(kDriveLeft + 9, y - 7));
    }
    // +10V runs left to x 220 and down into the pot body's top at 614; the body's bottom at 666
    // runs on to ACM at 672. The wiper leaves AI1 at 624, turns down at x 236 to 640 and ends at
    // 226, just inside the body, which spans x 213 to 227 and is drawn over it at z 3.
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
    // lblAI1 is 36 pixels high, spanning the rows beside AI1 and AI2.
    addLabel(QStringLiteral("lblAI1"), QRectF(380, kAnalogInRow + 10, 220, 36), 2, drawingFont(11));
}

void SchematicVq3Page::buildPage1Outputs() {
    const QFont name = drawingFont(12, true);
    scene_->addRect(QRectF(620, 196, 134, 300), Qt::NoPen, QBrush(kBlock))->setZValue(1);
    text(QStringLiteral("Digital Outputs"), drawingFont(13, true), QPointF(750, 204), Qt::AlignRight);
    hotArea(Vq3HotSpot::DigitalOutputs, QRectF(630, 202, 122, 20));
    // Nine terminals on the right edge starting at row 1: R1 at 258, R1C 280, R1O 302, then DO1 to
    // DO3 on rows 4 to 6, DOC on 7, FO on 8 and DCM on 9.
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
        // A filled triangle from x 800 to 816 with a bar at 816; the lead resumes at 830.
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
    // R1C and R1O on rows 2 and 3 run straight out to x 870 with no diode.
    QPainterPath relay;
    relay.moveTo(kDriveRight + 4.5, inRow(2));
    relay.lineTo(870, inRow(2));
    relay.moveTo(kDriveRight + 4.5, inRow(3));
    relay.lineTo(870, inRow(3));
    wire(scene_, relay);
    for (int i = 0; i < 4; ++i) {
        // Label 0 sits on R1 (row 1) and label i on row i + 3, so DO1 to DO3 land on rows 4 to 6.
        // This matches Vq3Labels::outputs: R1, DO1, DO2, DO3.
        const int rowIndex = i == 0 ? 1 : i + 3;
        addLabel(QStringLiteral("lblDO%1").arg(i), QRectF(880, inRow(rowIndex) - 9, 175, 18), 1,
                 drawingFont(11));
    }

    // Analog output with its meter.
    scene_->addRect(QRectF(620, 566, 134, 80), Qt::NoPen, QBrush(kBlock))->setZValue(1);
    text(QStringLiteral("Analog Output"), drawingFont(13, true), QPointF(750, 574), Qt::AlignRight);
    hotArea(Vq3HotSpot::AnalogOutput, QRectF(630, 572, 122, 20));
    // AO is at 616 and ACM at 638. The meter circle, centred at y 627, lies between their two
    // leads and spans x 836 to 870.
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
    // Page 2's outline runs from (300,150) to (660,420) and carries "recMain" under data key 0,
    // like page 1's.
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
        // For line i at kPowerY[i], the segments run 36–60 into the fuse, 140–170 between fuse and
        // reactor, 250 to the drive's L terminal, and from the T terminal out to 700. From there
        // the lines fan to y 213, 225 and 237 and enter the motor at x 728.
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
    // The ground mark hangs at x 48, below the supply lines.
    ground(scene_, QPointF(48, 262));

    // The fuse (x 60 to 140) and the reactor (x 170 to 250) fill the gaps the supply segments
    // leave; setThroughLines receives the three line heights.
    auto* fuse = clickable(Symbol::Fuse, QRectF(60, 185, 80, 80), QStringLiteral("imgFuse"),
                           QStringLiteral("Click To Select Symbol"));
    fuse->setThroughLines({kPowerY[0], kPowerY[1], kPowerY[2]});
    clickable(Symbol::Reactor, QRectF(170, 185, 80, 80), QStringLiteral("imgReactor"),
              QStringLiteral("Click To Select Symbol"));

    // Motor and load are plain pictures named through data key 0. Their hot spots are separate
    // areas: the motor's covers only its caption, the load's covers its picture.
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

    // Six highlighters: 0 Motor caption, 1 Load, 2 the Set P 10.xx box, 3 the brake resistor area,
    // 4 fuse and reactor, 5 the encoder card. kVq3FirstPointer[2] is 0, so all three aims become
    // pointers. Pointers 0 and 1 sit above the motor caption and the load, and pointer 2 sits at
    // the left edge of the P 10.xx box at rotation 0.
    buildOverlays({QRectF(722, 154, 76, 30), QRectF(841, 181, 88, 88), QRectF(744, 474, 210, 56),
                   QRectF(330, 8, 320, 136), QRectF(54, 179, 202, 92), QRectF(700, 296, 290, 170)},
                  {{QPointF(760, 154), 90}, {QPointF(885, 181), 90}, {QPointF(744, 502), 0}});
}

void SchematicVq3Page::buildPage2Brake() {
    const QFont name = drawingFont(13, true);
    // The terminals on the drive's top edge: "+", "+2" and "-" (line 0), or "+", "B1" and "B2"
    // (line 1).
    const std::array<qreal, 3> xs{380, 480, 580};
    // Both caption sets go on identical circles at x 380, 480 and 580, grouped as lblResistor0 and
    // lblResistor1, one per terminal layout.
    for (const auto& [line, captions] : {std::pair{0, std::array<const char*, 3>{"+", "+2", "-"}},
                                         std::pair{1, std::array<const char*, 3>{"+", "B1", "B2"}}}) {
        QList<QGraphicsItem*> items;
        for (size_t i = 0; i < 3; ++i) {
            auto* circle = scene_->addEllipse(QRectF(xs[i] - 4.5, kPowerTop - 4.5, 9, 9),
                                              QPen(Qt::black, 1.5), QBrush(Qt::white));
            auto* caption = scene_->addSimpleText(QString::fromLatin1(captions[i]), name);
            // Each caption is centred under its circle using its own width, 6 pixels below the
            // drive's top edge.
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
        // Code 1: leads from +2 (480) and - (580) rise to y 60, the resistor's centre line. The
        // stubs reach 10 pixels into the resistor, which spans x 480 to 580, from each end.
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
        // Code 2: + (380) and - (580) rise to the braking unit's bottom at 100. Two wires at x 430
        // and 530 climb from its top at 74 to y 30, the centre of the resistor at 15 to 45.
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
        // Code 3: the same leads as code 1, read as B1 and B2 under lblResistor1's captions,
        // without the stubs.
        auto* l = leads({{480, 60}, {580, 60}});
        named(group(scene_, {l, resistor(QRectF(480, 45, 100, 30))}), QStringLiteral("brakeState3"));
    }
    {
        // Code 0: only the word None, centred on x 480.
        auto* none = scene_->addSimpleText(QStringLiteral("None"), drawingFont(13, true));
        none->setPos(480 - none->boundingRect().width() / 2.0, 70);
        named(group(scene_, {none}), QStringLiteral("brakeState0"));
    }
    // One click target, (340,10) to (640,134), covers all four drawings. The brakeState names end
    // in the codes that nextBrakeResistorCode steps through.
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
    // Dashed wires run from the motor's bottom at 265 down to the card's top at 300.
    encoderWires.moveTo(750, 265);
    encoderWires.lineTo(750, card.top());
    encoderWires.moveTo(770, 265);
    encoderWires.lineTo(770, card.top());
    auto* wires = wire(scene_, encoderWires);
    wires->setPen(QPen(kWire, 1.6, Qt::DashLine));
    named(wires, QStringLiteral("fbWires"));

    QList<QGraphicsItem*> selector;
    text(QStringLiteral("Output"), drawingFont(12, true), QPointF(card.left() + 16, card.top() + 62));
    // Each selectorBox returns its inner mark, named ocMarkOC, ocMarkTP, voltsMark12 or
    // voltsMark5; the boxes sit 28 pixels apart at y 384 and 412.
    named(selectorBox(scene_, QRectF(card.left() + 20, card.top() + 84, 18, 18), QStringLiteral("OC"),
                      selector),
          QStringLiteral("ocMarkOC"));
    named(selectorBox(scene_, QRectF(card.left() + 20, card.top() + 112, 18, 18), QStringLiteral("TP"),
                      selector),
          QStringLiteral("ocMarkTP"));
    // The target (722,358,90,78) covers the Output caption and both OC/TP boxes; the Supply target
    // at x 832 does the same for 12 V and 5 V.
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
    // z 6 keeps the card's click strip above the cover at z 5, so the card stays clickable while
    // the cover hides it.
    fb->setZValue(6);
    // The cover extends 2 pixels past the card on every side, and its caption is centred on the
    // card.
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
    // The whole box is the hot area; page 2's pointer 2 aims at its left edge.
    hotArea(Vq3HotSpot::EncoderParameters, box);
}

void SchematicVq3Page::buildOverlays(const QVector<QRectF>& highlighters,
                                     const QVector<std::pair<QPointF, qreal>>& aims) {
    for (int i = 0; i < highlighters.size(); ++i) {
        // At z 0.5 a highlighter sits above the drive outline (z 0) and below every item at z 1 or
        // more. Around a block only its margin shows: the Ramps highlighter (316,72,138,90)
        // appears as a 4-pixel rim around the block (320,76,130,82) at z 1.5.
        auto* mark = scene_->addRect(highlighters[i], QPen(Qt::red, 2), QBrush(QColor(0xff, 0xff, 0xc0)));
        mark->setZValue(0.5);
        // Highlighter i is named ovlHighlighter i and appended, so its index in highlighters_
        // equals its list index. All start hidden.
        mark->setData(0, QStringLiteral("ovlHighlighter%1").arg(i));
        mark->hide();
        highlighters_ << mark;
    }
    for (int i = 0; i < aims.size(); ++i) {
        // Below the page's first pointer a null is stored, which keeps pointers_ indexed by
        // pointer number; on page 1, pointers_[2] is the Ramps arrow.
        if (i < schematic::kVq3FirstPointer[page_]) {
            pointers_ << nullptr;
            continue;
        }
        // The item's rectangle ends at its local origin, so setPos puts its right-middle point on
        // the aim and setRotation turns it about that point. Rotation 90 puts the body above the
        // aim, 180 to its right, and 0 to its left.
        auto* arrow = new SymbolItem(QRectF(-48, -14, 48, 28));
        arrow->setArt(art(QStringLiteral("pointer")));
        arrow->setPos(aims[i].first);
        arrow->setRotation(aims[i].second);
        // z 8 keeps pointers above every other item, including the encoder card's click strip at z
        // 6.
        arrow->setZValue(8);
        arrow->setData(0, QStringLiteral("imgPointer%1").arg(i));
        arrow->hide();
        scene_->addItem(arrow);
        pointers_ << arrow;
    }
}

} // namespace velmont
