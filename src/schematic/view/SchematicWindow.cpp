/*
 * Draws a drive configuration's schematic as a Qt graphics scene inside an MDI child window, and
 * sends clicks on it to the configuration editor or to symbol toolboxes. The constructor builds
 * every scene item once: the drive outline, supply and motor, inputs, outputs, right-hand data and
 * then the overlays. After that, refreshFromDocument only rewrites label texts and switches
 * visibility, tool tips and cursors by the document and the series digit. Symbol art follows
 * ctx.schematic: its changed signal repaints one symbol, while toolbox choices and the brake
 * toggle write codes back and set ConfigChanged. The free functions at the end find, open and
 * close the single view, and hand series 3 and above to the VQ3 pages.
 */
#include "schematic/view/SchematicWindow.h"

#include "app/AppContext.h"
#include "app/Artwork.h"
#include "app/Failure.h"
#include "app/Frame.h"
#include "app/MainWindow.h"
#include "app/Pacer.h"
#include "app/Prompter.h"
#include "document/ConfigDocument.h"
#include "document/TabConfigWindow.h"
#include "reports/printing/PrintWindows.h"
#include "schematic/view/SchematicKit.h"
#include "schematic/view/SchematicView.h"
#include "schematic/view/SchematicVq3Page.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QFontMetricsF>
#include <QFrame>
#include <QGraphicsPathItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>
#include <QSvgRenderer>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmont {

using schematic::HotSpot;
using schematic::Symbol;
using schematic::SymbolItem;
using schematic::SymbolToolbox;
using namespace schematic::kit;

namespace {

// Object name of the view widget; openView finds the open view by it, and guarded puts it in front
// of every reported procedure.
const QString kWindowName = QStringLiteral("frmSchematic");

// The drawing's size in scene units (one unit is one pixel at the window's scale).
constexpr qreal kSceneWidth = 1090;
// The view is fixed at these sizes plus 2, so the whole drawing shows at scale 1 without
// scrolling.
constexpr qreal kSceneHeight = 680;

// The drive's outline and its edges, where the terminals sit.
constexpr qreal kDriveLeft = 280;
constexpr qreal kDriveTop = 90;
constexpr qreal kDriveRight = 820;
// The analog input block's ground mark sits on this bottom edge.
constexpr qreal kDriveBottom = 650;

// Supply lines L1 to L3, and the motor lines T1 to T3 at the same heights.
constexpr std::array<qreal, 3> kPowerY{150, 170, 190};
// Rows of the terminal blocks.
constexpr qreal kFirstRow = 342;
// Both digital terminal blocks use this pitch: row(0) is 342, row(2) is 390 and row(6) is 486.
constexpr qreal kRowStep = 24;
// The analog rows start here and step by kRowStep too: 557, 581 and 605.
constexpr qreal kAnalogRow = 557;

// Centre height of terminal row i; i runs 0 to 6 on the inputs and 0 to 5 on the relays.
qreal row(int i) {
    return kFirstRow + kRowStep * i;
}

} // namespace

// ---- Symbols and toolboxes -------------------------------------------------------------------

namespace schematic {

// Symbols draw at z 3, above the blocks and highlighters but under the hot areas (5), the VQ1
// covers (6) and the tour pointers (8). A symbol takes no clicks until setHandler gives it one.
SymbolItem::SymbolItem(const QRectF& place, QGraphicsItem* parent) : QGraphicsObject(parent), place_(place) {
    setZValue(3);
    setAcceptedMouseButtons(Qt::NoButton);
}

QRectF SymbolItem::boundingRect() const {
    // The 2-unit margin takes in the border that paint draws one unit outside place_ with a 1-unit
    // pen.
    return place_.adjusted(-2, -2, 2, 2);
}

// Draws one filling, in order of priority: the SVG art if set, else the through lines, else a
// dotted outline when asked for. The border, when set, comes on top of whichever filling was
// drawn.
void SymbolItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* /*option*/, QWidget* /*widget*/) {
    painter->setRenderHint(QPainter::Antialiasing);
    if (art_ != nullptr) {
        art_->render(painter, place_);
    } else if (!throughLines_.isEmpty()) {
        painter->setPen(QPen(kWire, 1.6));
        for (const qreal y : throughLines_) {
            painter->drawLine(QPointF(place_.left(), y), QPointF(place_.right(), y));
        }
    } else if (outlineWhenEmpty_) {
        painter->setPen(QPen(QColor(0xb0, 0xb0, 0xb0), 1, Qt::DotLine));
        painter->drawRect(place_);
    }
    if (bordered_) {
        painter->setPen(QPen(Qt::black, 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(place_.adjusted(-1, -1, 1, 1));
    }
}

// The renderer is only referenced here; nullptr falls back to the other fillings.
void SymbolItem::setArt(QSvgRenderer* art) {
    art_ = art;
    update();
}

void SymbolItem::setBordered(bool bordered) {
    bordered_ = bordered;
    update();
}

// An empty handler turns clicks off again, so presses fall through to the items beneath.
void SymbolItem::setHandler(std::function<void()> handler) {
    handler_ = std::move(handler);
    setAcceptedMouseButtons(handler_ ? Qt::LeftButton : Qt::NoButton);
}

// Accepting the press is what makes the scene deliver the matching release to this item.
void SymbolItem::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    event->accept();
}

void SymbolItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    // The handler runs only if the release is still inside the item, so dragging off the symbol
    // cancels the click.
    if (event->button() == Qt::LeftButton && boundingRect().contains(event->pos()) && handler_) {
        handler_();
    }
}

// A modal tool dialog with one framed picture button per choice and a Done button. Clicking a
// picture emits chosen with its code and leaves the dialog open; Done accepts it.
SymbolToolbox::SymbolToolbox(const QString& name, const QVector<SymbolChoice>& choices,
                             const std::function<QSvgRenderer*(QChar)>& artOf, QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(name);
    setWindowTitle(QStringLiteral(" Toolbox"));
    setModal(true);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    auto* pictures = new QHBoxLayout;
    pictures->setSpacing(10);
    for (const SymbolChoice& choice : choices) {
        auto* frame = new QFrame(this);
        // Object names carry the choice code, as frame_<code> and choice_<code>. The style sheet
        // selects its own frame by that name, so the border does not spread to the button inside.
        frame->setObjectName(QStringLiteral("frame_%1").arg(choice.code));
        frame->setStyleSheet(QStringLiteral("QFrame#%1 { border: 2px solid #8b0000; background: white; }")
                                 .arg(frame->objectName()));
        auto* inFrame = new QVBoxLayout(frame);
        inFrame->setContentsMargins(3, 3, 3, 3);
        auto* button = new QToolButton(frame);
        button->setObjectName(QStringLiteral("choice_%1").arg(choice.code));
        button->setToolTip(choice.name);
        button->setAutoRaise(true);
        const QSize pictureSize(96, 72);
        // The pixmap is drawn at twice the icon size, 192 by 144, and then marked with a device
        // pixel ratio of 2. It therefore lays out at 96 by 72 but stays sharp on high-density
        // screens.
        QPixmap picture(pictureSize * 2);
        picture.fill(Qt::white);
        // A code without art leaves a blank white picture.
        if (QSvgRenderer* renderer = artOf(choice.code)) {
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::Antialiasing);
            // Fits the art's view box into 90% of the pixmap, keeping its aspect, and centres it.
            // For example, a 100 by 50 view box becomes 172.8 by 86.4, placed at 9.6, 28.8.
            const QSizeF fitted =
                renderer->viewBoxF().size().scaled(QSizeF(picture.size()) * 0.9, Qt::KeepAspectRatio);
            renderer->render(&painter, QRectF(QPointF((picture.width() - fitted.width()) / 2.0,
                                                      (picture.height() - fitted.height()) / 2.0),
                                              fitted));
        }
        picture.setDevicePixelRatio(2.0);
        button->setIcon(QIcon(picture));
        button->setIconSize(pictureSize);
        const QChar code = choice.code;
        connect(button, &QToolButton::clicked, this, [this, code] { emit chosen(code); });
        inFrame->addWidget(button);
        pictures->addWidget(frame);
        // Keyed by code: a repeated code replaces the earlier button in the lookup, though both
        // buttons stay on show.
        choices_.insert(code, button);
    }
    column->addLayout(pictures);
    cmdDone_ = new QPushButton(QStringLiteral("Done"), this);
    cmdDone_->setObjectName(QStringLiteral("cmdDone"));
    cmdDone_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(cmdDone_, &QPushButton::clicked, this, &QDialog::accept);
    column->addWidget(cmdDone_);
    // The size is frozen at the layout's hint, so the toolbox cannot be resized.
    setFixedSize(sizeHint());
}

QToolButton* SymbolToolbox::choice(QChar code) const {
    // Null for a code that was not among the choices.
    return choices_.value(code, nullptr);
}

} // namespace schematic

// ---- The window ------------------------------------------------------------------------------

struct SchematicWindow::Label {
    // The text item, the rectangle its text is fitted and aligned in, the number of lines it may
    // wrap to, and the whole unshortened text last set.
    QGraphicsSimpleTextItem* item = nullptr;
    QRectF place;
    int lines = 1;
    Qt::Alignment align = Qt::AlignLeft;
    QString text;
};

// Builds the whole scene and runs Form_Load before connecting to the drawing and the document, so
// every handler finds its items already in place.
SchematicWindow::SchematicWindow(Frame& frame, AppContext& ctx, TabConfigWindow* editor)
    : frame_(frame), ctx_(ctx), editor_(editor) {
    setObjectName(kWindowName);
    setWindowTitle(QStringLiteral("  Schematic View"));
    setWindowIcon(artwork::programIcon());
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    // Scene coordinates start at 0,0, matching the layout constants above.
    scene_ = new QGraphicsScene(0, 0, kSceneWidth, kSceneHeight, this);
    scene_->setBackgroundBrush(Qt::white);
    view_ = new QGraphicsView(scene_, this);
    view_->setObjectName(QStringLiteral("picSchematic"));
    view_->setFrameShape(QFrame::NoFrame);
    view_->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                          QPainter::SmoothPixmapTransform);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view_->setFixedSize(static_cast<int>(kSceneWidth) + 2, static_cast<int>(kSceneHeight) + 2);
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
    cmdPreview_ = new QPushButton(QStringLiteral("Print Preview"), this);
    cmdPreview_->setObjectName(QStringLiteral("cmdPreview"));
    for (QPushButton* button : {cmdHotSpots_, cmdStartWiz_, cmdWizDone_, cmdPreview_}) {
        button->setMinimumWidth(140);
    }
    // "Done With Wizards" takes the place of "Start Wizards" while the tour runs.
    auto* tourPlace = new QWidget(this);
    auto* tour = new QStackedLayout(tourPlace);
    // StackAll lays both buttons out in the same place; which one shows is decided by hide, show
    // and raise in Form_Load and the tour handlers.
    tour->setStackingMode(QStackedLayout::StackAll);
    tour->addWidget(cmdStartWiz_);
    tour->addWidget(cmdWizDone_);
    buttons->addWidget(cmdHotSpots_);
    buttons->addSpacing(12);
    buttons->addWidget(tourPlace);
    buttons->addSpacing(12);
    buttons->addWidget(cmdPreview_);
    buttons->addStretch(1);
    column->addLayout(buttons);
    connect(cmdHotSpots_, &QPushButton::clicked, this, &SchematicWindow::cmdHotSpots_Click);
    connect(cmdStartWiz_, &QPushButton::clicked, this, &SchematicWindow::cmdStartWiz_Click);
    connect(cmdWizDone_, &QPushButton::clicked, this, &SchematicWindow::cmdWizDone_Click);
    // Print preview hands the scene itself to the title block dialog, together with the whole text
    // of the model label.
    connect(cmdPreview_, &QPushButton::clicked, this, [this] {
        guarded(QStringLiteral("cmdPreview_Click"), [this] {
            printing::showTitleBlockInput(
                frame_, ctx_,
                {{QStringLiteral("frmPrintPreview"), QStringLiteral("  Print Preview"), scene_,
                  labelText(QStringLiteral("lblModel"))}});
        });
    });

    build();
    Form_Load();
    // A change to one symbol's code repaints only that symbol; document edits and resets relabel
    // the whole drawing.
    connect(&ctx_.schematic, &schematic::SchematicDrawing::changed, this, [this](Symbol symbol) {
        guarded(QStringLiteral("Form_Paint"), [this, symbol] { showSymbol(symbol); });
    });
    connect(&ctx_.document, &ConfigDocument::textChanged, this,
            [this] { guarded(QStringLiteral("Form_Paint"), [this] { refreshFromDocument(); }); });
    connect(&ctx_.document, &ConfigDocument::reset, this,
            [this] { guarded(QStringLiteral("Form_Paint"), [this] { refreshFromDocument(); }); });
}

SchematicWindow::~SchematicWindow() {
    // Label structs are owned through the hash, while their text items belong to the scene.
    qDeleteAll(labels_);
}

// Only Failure is caught, and it is reported at a place such as "frmSchematic, Form_Load". Any
// other exception passes on to the caller.
void SchematicWindow::guarded(const QString& procedure, const std::function<void()>& body) {
    try {
        body();
    } catch (const Failure& failure) {
        ctx_.errors.ErrHandler(failure.number, failure.description,
                               kWindowName + QStringLiteral(", ") + procedure);
    }
}

QGraphicsSimpleTextItem* SchematicWindow::text(const QString& text, const QFont& font, const QPointF& at,
                                               Qt::Alignment align) {
    return schematic::kit::text(scene_, text, font, at, align);
}

void SchematicWindow::addLabel(const QString& name, const QRectF& place, int lines, const QFont& font,
                               Qt::Alignment align) {
    // New labels start empty and unplaced; setLabel gives them text and position. Data role 0
    // carries the name, as it does for other parts.
    auto* label = new Label;
    label->item = scene_->addSimpleText(QString(), font);
    label->item->setZValue(3);
    // Configuration texts are dark blue, except the model, which buildDrive turns black.
    label->item->setBrush(QColor(0x0d, 0x2f, 0x6b));
    label->item->setData(0, name);
    label->place = place;
    label->lines = lines;
    label->align = align;
    labels_.insert(name, label);
}

void SchematicWindow::setLabel(const QString& name, const QString& text) {
    Label* label = labels_.value(name, nullptr);
    // An unknown name or an unchanged text does nothing, so repeated refreshes cost no relayout. A
    // new label's stored text is empty, so setting an empty text leaves it as it is.
    if (label == nullptr || label->text == text) {
        return;
    }
    label->text = text;
    // fitText shortens the text to the place's width and line count; the tool tip carries the
    // whole text only when it was shortened.
    const QString fitted = fitText(text, label->item->font(), label->place.width(), label->lines);
    label->item->setText(fitted);
    label->item->setToolTip(fitted != text ? text : QString());
    const QRectF box = label->item->boundingRect();
    qreal x = label->place.left();
    // For example, lblModel's place starts at 300 and is 304 wide, so a 200-wide text centred
    // there starts at 300 + (304 - 200) / 2 = 352. Right alignment puts the text's right edge on
    // the place's right edge.
    if (label->align & Qt::AlignHCenter) {
        x += (label->place.width() - box.width()) / 2.0;
    } else if (label->align & Qt::AlignRight) {
        x = label->place.right() - box.width();
    }
    // Centres the text vertically: a 16-high text in a 42-high place with top 333 lands at 333 +
    // 13 = 346.
    label->item->setPos(x, label->place.top() + (label->place.height() - box.height()) / 2.0);
}

QGraphicsRectItem* SchematicWindow::hotArea(HotSpot spot, const QRectF& area) {
    // Hot areas sit at z 5, above symbols and labels, so a click on a block reaches hotSpotClicked
    // rather than the art under it.
    auto* item = new HotArea(area, [this, spot] { hotSpotClicked(spot); });
    item->setZValue(5);
    scene_->addItem(item);
    // Stored by the spot's enum value; a second call for the same spot replaces the stored item.
    hotSpots_[static_cast<size_t>(spot)] = item;
    return item;
}

// buildOverlays must come last, and refreshFromDocument later relies on the labels, symbols, stop
// button, None text and brake leads created by the earlier steps.
void SchematicWindow::build() {
    buildDrive();
    buildSupplyAndMotor();
    buildInputs();
    buildOutputs();
    buildRightHand();
    buildOverlays();
}

void SchematicWindow::buildDrive() {
    // The drive outline at z 0 is the bottom of the drawing. Blocks at 1 and 1.5, highlighters at
    // 1.8, the model box at 2, and texts and symbols at 3 stack above it.
    auto* drive = scene_->addRect(QRectF(QPointF(kDriveLeft, kDriveTop), QPointF(kDriveRight, kDriveBottom)),
                                  QPen(Qt::black, 2.5), QBrush(QColor(0xfa, 0xfa, 0xfa)));
    drive->setZValue(0);
    drive->setData(0, QStringLiteral("recMain"));

    // The model, bordered and centred.
    auto* modelBox = scene_->addRect(QRectF(296, 100, 312, 30), QPen(Qt::black, 1.2), QBrush(Qt::white));
    // The model box is 4 units wider on each side than its label's place, so fitted text never
    // touches the border.
    modelBox->setZValue(2);
    addLabel(QStringLiteral("lblModel"), QRectF(300, 100, 304, 30), 1, drawingFont(13, true),
             Qt::AlignHCenter);
    labels_.value(QStringLiteral("lblModel"))->item->setBrush(Qt::black);

    const QFont name = drawingFont(13, true);
    const QFont caption = drawingFont(13, true);
    // Power terminals.
    const std::array<const char*, 3> supply{"L1", "L2", "L3"};
    const std::array<const char*, 3> motor{"T1", "T2", "T3"};
    // Supply terminals on the left edge and motor terminals on the right share the heights in
    // kPowerY, so L1 lines up with T1, L2 with T2 and L3 with T3.
    for (size_t i = 0; i < 3; ++i) {
        terminal(scene_, QPointF(kDriveLeft, kPowerY[i]));
        text(QString::fromLatin1(supply[i]), name, QPointF(kDriveLeft + 9, kPowerY[i] - 8));
        terminal(scene_, QPointF(kDriveRight, kPowerY[i]));
        text(QString::fromLatin1(motor[i]), name, QPointF(kDriveRight - 9, kPowerY[i] - 8), Qt::AlignRight);
    }

    // The function blocks: Ramps, Protection, PID.
    const QPen blockPen(QColor(0x40, 0x50, 0x70), 1.5);
    scene_->addRect(QRectF(330, 212, 130, 82), blockPen, QBrush(QColor(0xe8, 0xf0, 0xfb)))->setZValue(1.5);
    auto* ramps = new SymbolItem(QRectF(355, 220, 80, 40));
    ramps->setArt(art(QStringLiteral("ramps")));
    scene_->addItem(ramps);
    text(QStringLiteral("Ramps"), caption, QPointF(395, 268), Qt::AlignHCenter);
    // The hot area covers the same rectangle as the block, so a click anywhere on the block
    // counts.
    hotArea(HotSpot::Ramps, QRectF(330, 212, 130, 82));

    scene_->addRect(QRectF(480, 212, 140, 82), blockPen, QBrush(QColor(0xea, 0xf6, 0xea)))->setZValue(1.5);
    auto* shieldArt = new SymbolItem(QRectF(532, 219, 36, 40));
    shieldArt->setArt(art(QStringLiteral("protection")));
    scene_->addItem(shieldArt);
    text(QStringLiteral("Protection"), caption, QPointF(550, 268), Qt::AlignHCenter);
    hotArea(HotSpot::Protection, QRectF(480, 212, 140, 82));

    scene_->addRect(QRectF(640, 212, 140, 82), blockPen, QBrush(QColor(0xfb, 0xf0, 0xe4)))->setZValue(1.5);
    text(QStringLiteral("PID"), drawingFont(36, true), QPointF(710, 230), Qt::AlignHCenter);
    hotArea(HotSpot::Pid, QRectF(640, 212, 140, 82));

    // The brake resistor terminals on the top edge.
    scene_->addRect(QRectF(622, 92, 136, 42), Qt::NoPen, QBrush(kBlock))->setZValue(1);
    // B1 and B2 sit at x 650 and 730 on the top edge; the leads and resistor symbol in
    // buildSupplyAndMotor use the same x values.
    for (const auto& [x, label] : {std::pair{650.0, "B1"}, std::pair{730.0, "B2"}}) {
        terminal(scene_, QPointF(x, kDriveTop));
        text(QString::fromLatin1(label), name, QPointF(x, kDriveTop + 3), Qt::AlignHCenter);
    }
    text(QStringLiteral("Brake Resistor"), drawingFont(12, true), QPointF(690, kDriveTop + 20),
         Qt::AlignHCenter);
}

void SchematicWindow::buildSupplyAndMotor() {
    const QFont name = drawingFont(13, true);
    const QFont small = drawingFont(12);
    text(QStringLiteral("Supply"), drawingFont(13, true), QPointF(14, 110));
    const std::array<const char*, 3> supply{"L1", "L2", "L3"};
    QPainterPath lines;
    // Each supply line is drawn in three pieces, leaving gaps from 60 to 130 and from 160 to 230
    // for the fuse and reactor symbols.
    for (size_t i = 0; i < 3; ++i) {
        text(QString::fromLatin1(supply[i]), small, QPointF(14, kPowerY[i] - 8));
        lines.moveTo(36, kPowerY[i]);
        lines.lineTo(60, kPowerY[i]);
        lines.moveTo(130, kPowerY[i]);
        lines.lineTo(160, kPowerY[i]);
        lines.moveTo(230, kPowerY[i]);
        // Wires stop 4.5 units short of a terminal's centre, here and at every other terminal.
        lines.lineTo(kDriveLeft - 4.5, kPowerY[i]);
    }
    wire(scene_, lines);
    ground(scene_, QPointF(48, 204));
    text(QStringLiteral("PE"), small, QPointF(58, 204));

    auto* fuse = new SymbolItem(QRectF(60, 135, 70, 70));
    // With no fuse art, the three supply lines are drawn straight across the fuse's place.
    fuse->setThroughLines({kPowerY[0], kPowerY[1], kPowerY[2]});
    fuse->setToolTip(QStringLiteral("Click To Select Symbol"));
    fuse->setCursor(Qt::UpArrowCursor);
    fuse->setHandler([this] { symbolClicked(Symbol::Fuse); });
    scene_->addItem(fuse);
    // showSymbol and refreshFromDocument look symbols up by the Symbol value cast to int.
    symbols_.insert(static_cast<int>(Symbol::Fuse), fuse);

    // The reactor has no through lines and no outline, so with no art its place stays blank.
    auto* reactor = new SymbolItem(QRectF(160, 135, 70, 70));
    reactor->setToolTip(QStringLiteral("Click To Select Symbol"));
    reactor->setCursor(Qt::UpArrowCursor);
    reactor->setHandler([this] { symbolClicked(Symbol::Reactor); });
    scene_->addItem(reactor);
    symbols_.insert(static_cast<int>(Symbol::Reactor), reactor);

    // Motor lines: out of T1 to T3, gathered into the motor's box.
    const QPointF centre(905, 158);
    QPainterPath motorLines;
    for (size_t i = 0; i < 3; ++i) {
        const qreal y = 146 + 12.0 * static_cast<qreal>(i);
        const qreal dy = y - centre.y();
        // Each line ends on a circle of radius 32 around 905,158. For y 146, dy is -12 and x is
        // 905 - sqrt(1024 - 144), about 875.3; for y 158, x is 873.
        const qreal x = centre.x() - std::sqrt(32.0 * 32.0 - dy * dy);
        motorLines.moveTo(kDriveRight + 4.5, kPowerY[i]);
        motorLines.lineTo(838, kPowerY[i]);
        motorLines.lineTo(850, y);
        motorLines.lineTo(x, y);
    }
    wire(scene_, motorLines);
    auto* motor = new SymbolItem(QRectF(865, 120, 80, 80));
    motor->setArt(art(QStringLiteral("motor")));
    motor->setData(0, QStringLiteral("imgMotor"));
    scene_->addItem(motor);
    text(QStringLiteral("Motor"), drawingFont(14, true), QPointF(905, 98), Qt::AlignHCenter);
    // The motor's hot spot is only the caption strip above the picture, not the picture itself.
    QGraphicsRectItem* motorSpot = hotArea(HotSpot::Motor, QRectF(872, 96, 66, 20));
    motorSpot->setData(0, QStringLiteral("lblSchematic35"));
    ground(scene_, QPointF(945, 196));

    QPainterPath shaft;
    shaft.moveTo(937, centre.y());
    shaft.lineTo(985, centre.y());
    wire(scene_, shaft, 5);
    auto* load = new SymbolItem(QRectF(980, 118, 80, 80));
    load->setArt(art(QStringLiteral("load")));
    load->setData(0, QStringLiteral("imgLoad"));
    scene_->addItem(load);
    hotArea(HotSpot::Load, QRectF(980, 118, 80, 80));
    text(QStringLiteral("Load"), drawingFont(12), QPointF(1020, 200), Qt::AlignHCenter);

    // The brake resistor over B1 and B2: its leads and symbol, or "None" in its place.
    QPainterPath leads;
    leads.moveTo(650, kDriveTop - 4.5);
    leads.lineTo(650, 45);
    leads.moveTo(730, kDriveTop - 4.5);
    leads.lineTo(730, 45);
    // Keeps the leads' item so showSymbol can hide the leads together with the symbol when no
    // resistor is fitted.
    brakeLeads_ = wire(scene_, leads);
    // The resistor has no art until showSymbol sets it; its place, x 650 to 730, spans exactly
    // between the two leads.
    auto* brake = new SymbolItem(QRectF(650, 30, 80, 30));
    brake->setHandler([this] { symbolClicked(Symbol::BrakeResistor); });
    brake->setData(0, QStringLiteral("imgBrakeResistor"));
    scene_->addItem(brake);
    symbols_.insert(static_cast<int>(Symbol::BrakeResistor), brake);
    // "None" stands in the resistor's place and calls the same handler, so either state can be
    // clicked.
    auto* none = new ClickText(QStringLiteral("None"), [this] { symbolClicked(Symbol::BrakeResistor); });
    none->setFont(drawingFont(13, true));
    // Centred on x 690, midway between B1 and B2, using the text's own width.
    none->setPos(690 - none->boundingRect().width() / 2.0, 36);
    none->setZValue(3);
    scene_->addItem(none);
    noneLabel_ = none;
}

void SchematicWindow::buildInputs() {
    const QFont name = drawingFont(13, true);
    const QFont labelFont = drawingFont(11);
    // Digital inputs: DI1 to DI6 and CM on the left edge, each device wired from the common bus.
    scene_->addRect(QRectF(290, 308, 255, 200), Qt::NoPen, QBrush(kBlock))->setZValue(1);
    text(QStringLiteral("Digital Inputs"), drawingFont(13, true), QPointF(298, 312));
    hotArea(HotSpot::DigitalInputs, QRectF(294, 310, 110, 20));
    // Six inputs and the common. CM (index 6) only ends the bus and gets no device.
    const std::array<const char*, 7> names{"DI1:", "DI2:", "DI3:", "DI4:", "DI5:", "DI6:", "CM"};
    QPainterPath bus;
    // The common bus runs down x 170 from row 0 to row 6 (342 to 486), then across to the CM
    // terminal.
    bus.moveTo(170, row(0));
    bus.lineTo(170, row(6));
    bus.lineTo(kDriveLeft - 4.5, row(6));
    for (int i = 0; i < 7; ++i) {
        terminal(scene_, QPointF(kDriveLeft, row(i)));
        text(QString::fromLatin1(names[static_cast<size_t>(i)]), name, QPointF(kDriveLeft + 10, row(i) - 8));
        if (i == 6) {
            continue;
        }
        QPainterPath lead;
        lead.moveTo(170, row(i));
        lead.lineTo(195, row(i));
        lead.moveTo(255, row(i));
        lead.lineTo(kDriveLeft - 4.5, row(i));
        wire(scene_, lead);
        // The device fills the gap left between the two lead pieces, from x 195 to 255, and runs
        // from 14 above the row to 6 below it.
        auto* device = new SymbolItem(QRectF(195, row(i) - 14, 60, 20));
        // An empty device shows a dotted box, so there is still something to click.
        device->setOutlineWhenEmpty(true);
        device->setCursor(Qt::UpArrowCursor);
        // DI1 to DI6 are taken as consecutive enum values from DI1; symbolClicked and
        // refreshFromDocument count from DI1 the same way.
        const Symbol symbol = static_cast<Symbol>(static_cast<int>(Symbol::DI1) + i);
        device->setHandler([this, symbol] { symbolClicked(symbol); });
        device->setData(0, QStringLiteral("imgDI%1").arg(i + 1));
        scene_->addItem(device);
        symbols_.insert(static_cast<int>(symbol), device);
        // Junction dot where each device lead leaves the bus.
        auto* dot = scene_->addEllipse(QRectF(167, row(i) - 3, 6, 6), Qt::NoPen, QBrush(kWire));
        dot->setZValue(3);
    }
    wire(scene_, bus);
    shield(scene_, QRectF(260, 326, 14, 172));

    // The three-wire stop button in DI3's place, with its own lead.
    stopButton_ = new SymbolItem(QRectF(195, row(2) - 14, 60, 20));
    stopButton_->setArt(art(QStringLiteral("stop-button")));
    stopButton_->setData(0, QStringLiteral("imgDI11"));
    stopButton_->setToolTip(QStringLiteral("3-wire STOP (N.C.)"));
    scene_->addItem(stopButton_);
    stopCaption_ =
        text(QStringLiteral("STOP"), drawingFont(10, true), QPointF(225, row(2) + 6), Qt::AlignHCenter);

    // One two-line label spans DI1 and DI2 (rows 0 and 1) and is filled from texts.di12. DI3 to
    // DI6 each get a one-line label in their own row, so no lblDI2 exists.
    addLabel(QStringLiteral("lblDI1"), QRectF(330, row(0) - 9, 210, 42), 2, labelFont);
    for (int i = 3; i <= 6; ++i) {
        addLabel(QStringLiteral("lblDI%1").arg(i), QRectF(330, row(i - 1) - 9, 210, 18), 1, labelFont);
    }

    // Analog input: +10V, AI, ACM with the speed potentiometer outside, in a shielded cable.
    scene_->addRect(QRectF(290, 523, 255, 115), Qt::NoPen, QBrush(kBlock))->setZValue(1);
    text(QStringLiteral("Analog Input"), drawingFont(13, true), QPointF(298, 527));
    hotArea(HotSpot::AnalogInput, QRectF(294, 525, 104, 20));
    const std::array<const char*, 3> analog{"+10V", "AI", "ACM"};
    for (int i = 0; i < 3; ++i) {
        const qreal y = kAnalogRow + kRowStep * i;
        terminal(scene_, QPointF(kDriveLeft, y));
        text(QString::fromLatin1(analog[static_cast<size_t>(i)]), name, QPointF(kDriveLeft + 10, y - 8));
    }
    // +10V and ACM feed the two ends of the resistor body at x 204 to 216. AI runs on the middle
    // row to the wiper arrow, from x 222 to 216.
    QPainterPath pot;
    pot.moveTo(kDriveLeft - 4.5, kAnalogRow);
    pot.lineTo(210, kAnalogRow);
    pot.lineTo(210, kAnalogRow + 6);
    pot.moveTo(210, kAnalogRow + 42);
    pot.lineTo(210, kAnalogRow + 48);
    pot.lineTo(kDriveLeft - 4.5, kAnalogRow + 48);
    pot.moveTo(kDriveLeft - 4.5, kAnalogRow + 24);
    pot.lineTo(222, kAnalogRow + 24);
    wire(scene_, pot);
    auto* body = scene_->addRect(QRectF(204, kAnalogRow + 6, 12, 36), QPen(kWire, 1.6), QBrush(Qt::white));
    body->setZValue(2);
    QPainterPath wiper;
    wiper.moveTo(222, kAnalogRow + 24);
    wiper.lineTo(216, kAnalogRow + 24);
    wiper.moveTo(221, kAnalogRow + 20);
    wiper.lineTo(216, kAnalogRow + 24);
    wiper.lineTo(221, kAnalogRow + 28);
    wire(scene_, wiper);
    text(QStringLiteral("Speed pot"), drawingFont(11), QPointF(196, kAnalogRow + 56), Qt::AlignHCenter);
    shield(scene_, QRectF(254, kAnalogRow - 10, 14, 68));
    addLabel(QStringLiteral("lblAI"), QRectF(350, kAnalogRow + 6, 190, 40), 2, labelFont);

    ground(scene_, QPointF(kDriveLeft + 40, kDriveBottom));
}

void SchematicWindow::buildOutputs() {
    const QFont name = drawingFont(13, true);
    const QFont labelFont = drawingFont(11);
    // Relay outputs R1 and R2 on the right edge.
    scene_->addRect(QRectF(555, 308, 255, 200), Qt::NoPen, QBrush(kBlock))->setZValue(1);
    text(QStringLiteral("Digital Outputs"), drawingFont(13, true), QPointF(563, 312));
    hotArea(HotSpot::DigitalOutputs, QRectF(559, 310, 124, 20));
    // Three terminals per relay; each relay's two-line label starts at its first row, row 0 or row
    // 3.
    const std::array<const char*, 6> relays{"R1", "R1C", "R1O", "R2", "R2C", "R2O"};
    for (int i = 0; i < 6; ++i) {
        terminal(scene_, QPointF(kDriveRight, row(i)));
        text(QString::fromLatin1(relays[static_cast<size_t>(i)]), name, QPointF(kDriveRight - 10, row(i) - 8),
             Qt::AlignRight);
    }
    addLabel(QStringLiteral("lblDO1"), QRectF(563, row(0) - 6, 200, 42), 2, labelFont);
    addLabel(QStringLiteral("lblDO2"), QRectF(563, row(3) - 6, 200, 42), 2, labelFont);

    // Analog output: ACO and ACM.
    scene_->addRect(QRectF(555, 523, 255, 115), Qt::NoPen, QBrush(kBlock))->setZValue(1);
    text(QStringLiteral("Analog Output"), drawingFont(13, true), QPointF(563, 527));
    hotArea(HotSpot::AnalogOutput, QRectF(559, 525, 114, 20));
    const std::array<const char*, 2> analog{"ACO", "ACM"};
    for (int i = 0; i < 2; ++i) {
        const qreal y = kAnalogRow + kRowStep * i;
        terminal(scene_, QPointF(kDriveRight, y));
        text(QString::fromLatin1(analog[static_cast<size_t>(i)]), name, QPointF(kDriveRight - 10, y - 8),
             Qt::AlignRight);
    }
    addLabel(QStringLiteral("lblAO"), QRectF(563, kAnalogRow + 26, 190, 40), 2, labelFont);
}

void SchematicWindow::buildRightHand() {
    const QFont labelFont = drawingFont(11);
    const QFont caption = drawingFont(12, true);
    // The volts/hertz pattern under the load, and the custom curve's points while it is in use.
    addLabel(QStringLiteral("lblLoad0"), QRectF(840, 220, 245, 36), 2, labelFont);
    for (int i = 0; i < 6; ++i) {
        const qreal y = 262 + 19.0 * i;
        addLabel(QStringLiteral("lblP2_%1").arg(i), QRectF(850, y, 60, 18), 1, labelFont);
        addLabel(QStringLiteral("lblLoad%1").arg(i + 1), QRectF(912, y, 170, 18), 1, labelFont);
    }

    // Motor nameplate data.
    auto* plate =
        scene_->addRect(QRectF(840, 384, 245, 140), QPen(Qt::black, 1.5), QBrush(QColor(0xf7, 0xf7, 0xf2)));
    plate->setZValue(1);
    text(QStringLiteral("Motor Nameplate Data"), caption, QPointF(962, 390), Qt::AlignHCenter);
    const std::array<const char*, 5> captions{"Volts:", "Amps:", "Hertz:", "Base RPM:", "Max RPM:"};
    // Five rows from y 414 in steps of 21; captions are right-aligned against x 940 and values
    // start at 948.
    for (int i = 0; i < 5; ++i) {
        const qreal y = 414 + 21.0 * i;
        text(QString::fromLatin1(captions[static_cast<size_t>(i)]), drawingFont(12), QPointF(940, y),
             Qt::AlignRight);
        addLabel(QStringLiteral("lblMotorData%1").arg(i), QRectF(948, y, 130, 16), 1, drawingFont(12, true));
    }

    // The serial link.
    QPainterPath link;
    // The link runs from the drive's right edge at y 624 to x 885, then up to the bottom of the
    // comms picture (556 + 50 = 606).
    link.moveTo(kDriveRight, 624);
    link.lineTo(885, 624);
    link.lineTo(885, 606);
    wire(scene_, link);
    auto* port =
        scene_->addRect(QRectF(kDriveRight - 8, 617, 8, 14), QPen(Qt::black, 1.2), QBrush(Qt::white));
    port->setZValue(3);
    text(QStringLiteral("RS-485"), drawingFont(12, true), QPointF(kDriveRight - 12, 616), Qt::AlignRight);
    auto* coms = new SymbolItem(QRectF(850, 556, 70, 50));
    coms->setArt(art(QStringLiteral("comms")));
    coms->setData(0, QStringLiteral("imgComs"));
    scene_->addItem(coms);
    addLabel(QStringLiteral("lblComs0"), QRectF(928, 558, 158, 18), 1, labelFont);
    addLabel(QStringLiteral("lblComs1"), QRectF(928, 578, 158, 18), 1, labelFont);
}

// Highlighters are hidden until cmdHotSpots_Click shows the ones the series allows. Each is a few
// units larger than the hot area it marks.
void SchematicWindow::buildOverlays() {
    // Highlighters under the drawing's texts, over its blocks.
    const std::array<QRectF, schematic::kHighlighterCount> areas{{
        QRectF(868, 93, 74, 26),   // 0 motor
        QRectF(976, 114, 88, 88),  // 1 load
        QRectF(326, 208, 138, 90), // 2 ramps
        QRectF(292, 309, 114, 23), // 3 digital inputs
        QRectF(557, 524, 118, 23), // 4 analog output
        QRectF(636, 208, 148, 90), // 5 PID
        QRectF(557, 309, 128, 23), // 6 digital outputs
        QRectF(292, 524, 108, 23), // 7 analog input
        QRectF(640, 24, 100, 42),  // 8 brake resistor
        QRectF(476, 208, 148, 90), // 9 protection
        QRectF(54, 129, 182, 82),  // 10 circuit protection and line reactor
        QRectF(189, 322, 72, 150), // 11 input devices
    }};
    for (size_t i = 0; i < areas.size(); ++i) {
        auto* mark = scene_->addRect(areas[i], QPen(Qt::red, 2), QBrush(QColor(0xff, 0xff, 0xc0)));
        mark->setZValue(1.8);
        mark->setData(0, QStringLiteral("ovlHighlighter%1").arg(i));
        mark->hide();
        // Stored by the numbers in the comments above; highlighter() and highlightersShown use the
        // same numbers.
        highlighters_[i] = mark;
    }

    // The tour's pointers: each at its hot spot, pointing down from above or left from beside.
    struct Aim {
        QPointF tip;
        qreal angle; // 90 points down, 180 points left
    };
    const std::array<Aim, schematic::kHotSpotCount> aims{{
        {QPointF(905, 92), 90},   // motor
        {QPointF(1020, 114), 90}, // load
        {QPointF(395, 208), 90},  // ramps
        {QPointF(408, 320), 180}, // digital inputs
        {QPointF(687, 320), 180}, // digital outputs
        {QPointF(402, 535), 180}, // analog input
        {QPointF(677, 535), 180}, // analog output
        {QPointF(710, 208), 90},  // PID
        {QPointF(550, 208), 90},  // protection
    }};
    // Pointers are stored in the order of aims; nextPointer's results and the tour's starting
    // pointer 0 index this same order.
    for (size_t i = 0; i < aims.size(); ++i) {
        // The item's origin is the middle of its rectangle's right edge, so setPos puts that point
        // on the tip. The rotation then swings the body around it: 90 puts the body above the tip,
        // 180 puts it to the right.
        auto* arrow = new SymbolItem(QRectF(-48, -14, 48, 28));
        arrow->setArt(art(QStringLiteral("pointer")));
        arrow->setPos(aims[i].tip);
        arrow->setRotation(aims[i].angle);
        arrow->setZValue(8);
        arrow->setData(0, QStringLiteral("imgPointer%1").arg(i));
        arrow->hide();
        scene_->addItem(arrow);
        pointers_[i] = arrow;
    }

    // What a VQ1 drive lacks: the analog output and the PID block.
    for (const QRectF& area :
         {QRectF(553, 521, 260, 121), QRectF(812, 545, 16, 48), QRectF(636, 208, 148, 90)}) {
        auto* cover = scene_->addRect(area, Qt::NoPen, QBrush(QColor(0xf2, 0xf2, 0xf2)));
        cover->setZValue(6);
        // Named from the count so far: recCoverVQ10, recCoverVQ11 and recCoverVQ12.
        cover->setData(0, QStringLiteral("recCoverVQ1%1").arg(covers_.size()));
        cover->hide();
        covers_ << cover;
    }
}

// Puts the view in its resting state: art from the drawing, no tour pointer, no Done button, and
// labels from the document. It then sets ConfigMode to "3", which queryUnload sets back to "1".
void SchematicWindow::Form_Load() {
    guarded(QStringLiteral("Form_Load"), [this] {
        showSymbols();
        for (QGraphicsItem* arrow : pointers_) {
            arrow->hide();
        }
        wizardActive_ = false;
        cmdWizDone_->hide();
        refreshFromDocument();
        ctx_.document.ConfigMode = QStringLiteral("3");
    });
}

// The nine symbols whose art depends on a code; the other pictures keep the art set at build time.
void SchematicWindow::showSymbols() {
    for (const Symbol symbol : {Symbol::Fuse, Symbol::Reactor, Symbol::DI1, Symbol::DI2, Symbol::DI3,
                                Symbol::DI4, Symbol::DI5, Symbol::DI6, Symbol::BrakeResistor}) {
        showSymbol(symbol);
    }
}

void SchematicWindow::showSymbol(Symbol symbol) {
    // Symbols that are not in symbols_ are ignored, including any changed signal for them.
    SymbolItem* item = symbols_.value(static_cast<int>(symbol), nullptr);
    if (item == nullptr) {
        return;
    }
    const QChar code = ctx_.schematic.code(symbol);
    switch (symbol) {
    case Symbol::Fuse:
        item->setArt(protectionArt(code));
        break;
    case Symbol::Reactor:
        item->setArt(reactorArt(code));
        break;
    case Symbol::BrakeResistor: {
        // Only code '1' counts as a fitted resistor. Any other code shows None instead of the
        // symbol, hides the leads and drops the border.
        const bool present = code == QLatin1Char('1');
        item->setArt(present ? art(QStringLiteral("brake-resistor")) : nullptr);
        item->setBordered(present);
        brakeLeads_->setVisible(present);
        noneLabel_->setVisible(!present);
        break;
    }
    default:
        // All six input devices take their art from deviceArt by code.
        item->setArt(deviceArt(code));
        break;
    }
}

void SchematicWindow::refreshFromDocument() {
    const ConfigDocument& doc = ctx_.document;
    // All texts come from schematicLabels in one pass; setLabel skips any that have not changed.
    const schematic::SchematicLabels texts = schematic::schematicLabels(doc);
    setLabel(QStringLiteral("lblDI1"), texts.di12);
    for (int i = 0; i < 4; ++i) {
        setLabel(QStringLiteral("lblDI%1").arg(i + 3), texts.di[static_cast<size_t>(i)]);
    }
    setLabel(QStringLiteral("lblDO1"), texts.do1);
    setLabel(QStringLiteral("lblDO2"), texts.do2);
    setLabel(QStringLiteral("lblAI"), texts.ai);
    setLabel(QStringLiteral("lblAO"), texts.ao);
    setLabel(QStringLiteral("lblModel"), texts.model);
    setLabel(QStringLiteral("lblComs0"), texts.coms[0]);
    setLabel(QStringLiteral("lblComs1"), texts.coms[1]);
    setLabel(QStringLiteral("lblLoad0"), texts.load);
    // An empty caption list clears and hides all twelve curve labels. Otherwise six captions and
    // six values are read, one per row.
    const bool curve = !texts.curveCaptions.isEmpty();
    for (int i = 0; i < 6; ++i) {
        setLabel(QStringLiteral("lblP2_%1").arg(i), curve ? texts.curveCaptions.at(i) : QString());
        setLabel(QStringLiteral("lblLoad%1").arg(i + 1), curve ? texts.curveValues.at(i) : QString());
        labels_.value(QStringLiteral("lblP2_%1").arg(i))->item->setVisible(curve);
        labels_.value(QStringLiteral("lblLoad%1").arg(i + 1))->item->setVisible(curve);
    }
    for (int i = 0; i < 5; ++i) {
        setLabel(QStringLiteral("lblMotorData%1").arg(i), texts.motor[static_cast<size_t>(i)]);
    }

    // The series: VQ1 covers, inert hot spots and a fixed brake resistor.
    digit_ = schematic::seriesDigit(doc);
    const bool vq1 = schematic::isVq1(digit_);
    for (QGraphicsRectItem* cover : covers_) {
        cover->setVisible(vq1);
    }
    for (int i = 0; i < schematic::kHotSpotCount; ++i) {
        const auto spot = static_cast<HotSpot>(i);
        QGraphicsRectItem* area = hotSpots_[static_cast<size_t>(i)];
        // Inert spots lose their tool tip and cursor here; hotSpotClicked also ignores clicks on
        // them.
        if (schematic::hotSpotInert(spot, digit_)) {
            area->setToolTip(QString());
            area->unsetCursor();
        } else {
            area->setToolTip(QString::fromLatin1(schematic::hotSpotEntry(spot).toolTip));
            area->setCursor(Qt::UpArrowCursor);
        }
    }
    SymbolItem* brake = symbols_.value(static_cast<int>(Symbol::BrakeResistor));
    // On VQ1 the brake symbol and the None text lose their tool tip and cursor, and
    // toggleBrakeResistor refuses to change the code.
    brake->setToolTip(vq1 ? QString() : QStringLiteral("Click To Toggle Brake Resistor Symbol"));
    if (vq1) {
        brake->unsetCursor();
        noneLabel_->unsetCursor();
    } else {
        brake->setCursor(Qt::UpArrowCursor);
        noneLabel_->setCursor(Qt::UpArrowCursor);
    }
    for (int n = 1; n <= 6; ++n) {
        SymbolItem* device = symbols_.value(static_cast<int>(Symbol::DI1) + n - 1);
        // On VQ1, DI5 and DI6 lose their tool tip; DI1 to DI4 keep it on every series.
        device->setToolTip(n >= 5 && vq1 ? QString() : QStringLiteral("Click To Select Symbol"));
    }

    // DI1 to DI3 as a three-wire circuit when P3.01 asks for it.
    const bool threeWire = schematic::threeWireInputs(doc);
    symbols_.value(static_cast<int>(Symbol::DI3))->setVisible(!threeWire);
    stopButton_->setVisible(threeWire);
    stopCaption_->setVisible(threeWire);
}

// ---- Hot spots and the tour ------------------------------------------------------------------

TabConfigWindow* SchematicWindow::editor() const {
    // editor_ tracks deletion (hotSpotClicked checks isNull), so this yields null once the editor
    // window is gone.
    return editor_.data();
}

void SchematicWindow::hotSpotClicked(HotSpot spot) {
    const schematic::HotSpotEntry& entry = schematic::hotSpotEntry(spot);
    // A failure is reported under the hot spot's own handler name from its table entry.
    guarded(QString::fromLatin1(entry.handler), [this, spot, &entry] {
        if (busy_ || schematic::hotSpotInert(spot, digit_)) {
            return;
        }
        TabConfigWindow* editorWindow = editor();
        if (editorWindow == nullptr) {
            // With no editor window, this Failure is reported through guarded and nothing else
            // happens.
            throw Failure(err::ObjectNotSet,
                          QStringLiteral("Object variable or With block variable not set"));
        }
        // The pause serves events: a second click meanwhile must not start another.
        busy_ = true;
        editorWindow->showEditor();
        ctx_.pacer.pause(0.125);
        busy_ = false;
        // The editor may have been deleted while the pause served events; if so, the rest is
        // skipped, with busy_ already cleared.
        if (editor_.isNull()) {
            return;
        }
        QTabWidget* tabs = editorWindow->tabDetails();
        // The group's tab is made visible before it is selected, in case it was hidden.
        tabs->setTabVisible(entry.group, true);
        tabs->setCurrentIndex(entry.group);
        // A negative subTab means the group has no inner tab to select.
        if (entry.subTab >= 0) {
            if (QTabWidget* inner = editorWindow->ssTab(entry.group)) {
                inner->setCurrentIndex(entry.subTab);
            }
        }
        // During the tour, each click moves the pointer on. All pointers hide, then nextPointer
        // picks the next one for this spot and series; a negative result ends the tour and hides
        // Done.
        if (wizardActive_) {
            for (QGraphicsItem* arrow : pointers_) {
                arrow->hide();
            }
            const int next = schematic::nextPointer(spot, digit_);
            if (next < 0) {
                wizardActive_ = false;
                cmdWizDone_->hide();
            } else {
                pointers_[static_cast<size_t>(next)]->show();
            }
        }
    });
}

void SchematicWindow::cmdHotSpots_Click() {
    guarded(QStringLiteral("cmdHotSpots_Click()"), [this] {
        // Highlighter 0's visibility stands for the state of the whole set. Hiding clears every
        // highlighter; showing turns on only those that highlightersShown returns for the series.
        if (highlighters_[0]->isVisible()) {
            for (QGraphicsRectItem* mark : highlighters_) {
                mark->hide();
            }
            cmdHotSpots_->setText(QStringLiteral("Show HotSpots"));
            return;
        }
        cmdHotSpots_->setText(QStringLiteral("Hide HotSpots"));
        for (const int i : schematic::highlightersShown(digit_)) {
            highlighters_[static_cast<size_t>(i)]->show();
        }
    });
}

void SchematicWindow::cmdStartWiz_Click() {
    guarded(QStringLiteral("cmdStartWiz_Click"), [this] {
        for (QGraphicsItem* arrow : pointers_) {
            arrow->hide();
        }
        // The tour always starts at pointer 0. Raising cmdWizDone_ puts it over Start Wizards in
        // their shared place.
        pointers_[0]->show();
        wizardActive_ = true;
        cmdWizDone_->show();
        cmdWizDone_->raise();
    });
}

void SchematicWindow::cmdWizDone_Click() {
    guarded(QStringLiteral("cmdWizDone_Click"), [this] {
        for (QGraphicsItem* arrow : pointers_) {
            arrow->hide();
        }
        wizardActive_ = false;
        cmdWizDone_->hide();
    });
}

// ---- Symbols ---------------------------------------------------------------------------------

void SchematicWindow::symbolClicked(Symbol symbol) {
    if (symbol == Symbol::Fuse) {
        guarded(QStringLiteral("imgFuse_Click"), [this] {
            openToolbox(QStringLiteral("frmSchematicOptions2"), schematic::protectionChoices(), 0);
        });
    } else if (symbol == Symbol::Reactor) {
        guarded(QStringLiteral("imgReactor_Click"), [this] {
            openToolbox(QStringLiteral("frmSchematicOptions3"), schematic::reactorChoices(), 0);
        });
    } else if (symbol == Symbol::BrakeResistor) {
        guarded(QStringLiteral("imgBrakeResistor_Click"), [this] { toggleBrakeResistor(); });
    } else {
        // The input device's number: DI1 gives 1 and DI6 gives 6. Any other symbol falls outside 1
        // to 6 and is ignored.
        const int n = static_cast<int>(symbol) - static_cast<int>(Symbol::DI1) + 1;
        if (n >= 1 && n <= 6) {
            guarded(QStringLiteral("imgDI_Click"), [this, n] {
                openToolbox(QStringLiteral("frmSchematicOptions"), schematic::inputDeviceChoices(), n);
            });
        }
    }
}

void SchematicWindow::openToolbox(const QString& name, const QVector<schematic::SymbolChoice>& choices,
                                  int target) {
    // Only one toolbox at a time: toolbox_ goes null when the dialog is deleted on close, and that
    // lets the next one open.
    if (toolbox_ != nullptr) {
        return;
    }
    // The toolbox name selects both the art and the symbol a choice writes to; any name other than
    // the two options forms means the input device given by target.
    const std::function<QSvgRenderer*(QChar)> artOf =
        name == QLatin1String("frmSchematicOptions2")   ? protectionArt
        : name == QLatin1String("frmSchematicOptions3") ? reactorArt
                                                        : deviceArt;
    auto* box = new SymbolToolbox(name, choices, artOf, this);
    box->setAttribute(Qt::WA_DeleteOnClose, true);
    box->target = target;
    const Symbol symbol = name == QLatin1String("frmSchematicOptions2") ? Symbol::Fuse
                          : name == QLatin1String("frmSchematicOptions3")
                              ? Symbol::Reactor
                              : static_cast<Symbol>(static_cast<int>(Symbol::DI1) + target - 1);
    // chosen fires on every picture click, so several choices may be written before Done. Only a
    // setCode that reports a change sets ConfigChanged. This runs outside guarded, so failures are
    // reported here under the toolbox's name.
    connect(box, &SymbolToolbox::chosen, this, [this, name, symbol](QChar code) {
        try {
            if (ctx_.schematic.setCode(symbol, code)) {
                markChanged();
            }
        } catch (const Failure& failure) {
            ctx_.errors.ErrHandler(failure.number, failure.description,
                                   name + QStringLiteral(", cmdChoice_Click"));
        }
    });
    toolbox_ = box;
    // Centred on this window.
    const QPoint centre = mapToGlobal(rect().center());
    // For example, a 400 by 160 toolbox over a window centre at 700,400 on screen moves to
    // 500,320.
    box->move(centre - QPoint(box->width() / 2, box->height() / 2));
    // open() shows the dialog window-modal and returns at once; the chosen handler does the work.
    box->open();
}

// Flips '1' to '0' and any other code to '1'; on VQ1 the code stays as it is.
void SchematicWindow::toggleBrakeResistor() {
    if (schematic::isVq1(digit_)) {
        return;
    }
    const bool present = ctx_.schematic.code(Symbol::BrakeResistor) == QLatin1Char('1');
    if (ctx_.schematic.setCode(Symbol::BrakeResistor, present ? QLatin1Char('0') : QLatin1Char('1'))) {
        markChanged();
    }
}

void SchematicWindow::markChanged() {
    ctx_.document.ConfigChanged = true;
}

// ---- Accessors -------------------------------------------------------------------------------

QGraphicsItem* SchematicWindow::hotSpot(HotSpot spot) const {
    // Not range-checked, unlike the accessors below; spot must be a valid hot spot.
    return hotSpots_[static_cast<size_t>(spot)];
}

SymbolItem* SchematicWindow::symbol(Symbol symbol) const {
    return symbols_.value(static_cast<int>(symbol), nullptr);
}

QGraphicsRectItem* SchematicWindow::highlighter(int index) const {
    // Out-of-range indexes give null, as they do for pointer and cover.
    return index >= 0 && index < schematic::kHighlighterCount ? highlighters_[static_cast<size_t>(index)]
                                                              : nullptr;
}

QGraphicsItem* SchematicWindow::pointer(int index) const {
    return index >= 0 && index < schematic::kHotSpotCount ? pointers_[static_cast<size_t>(index)] : nullptr;
}

QGraphicsRectItem* SchematicWindow::cover(int index) const {
    return index >= 0 && index < covers_.size() ? covers_.at(index) : nullptr;
}

QGraphicsItem* SchematicWindow::label(const QString& name) const {
    const Label* found = labels_.value(name, nullptr);
    return found != nullptr ? found->item : nullptr;
}

// Returns the whole text, not the shortened one on the drawing; an unknown name gives an empty
// string.
QString SchematicWindow::labelText(const QString& name) const {
    const Label* found = labels_.value(name, nullptr);
    return found != nullptr ? found->text : QString();
}

// ---- Showing and closing ---------------------------------------------------------------------

void SchematicWindow::showEvent(QShowEvent* event) {
    // Refreshing on show, and on each activation below, picks up edits made in the editor while
    // the view was behind it.
    QWidget::showEvent(event);
    guarded(QStringLiteral("Form_Paint"), [this] { refreshFromDocument(); });
}

bool SchematicWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        guarded(QStringLiteral("Form_Paint"), [this] { refreshFromDocument(); });
    }
    return QWidget::event(event);
}

// Runs once per window; later calls, such as the close event after closeSchematicView, return at
// once.
void SchematicWindow::queryUnload(bool ask) {
    if (unloaded_) {
        return;
    }
    guarded(QStringLiteral("Form_QueryUnload"), [this, ask] {
        // Asks only when ask is true and the configuration has changed. Yes runs the frame's save
        // command; No closes without saving.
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
    // Set after guarded returns, so the window counts as unloaded even if the question or the save
    // failed.
    unloaded_ = true;
    // An open toolbox is closed together with the view.
    if (toolbox_ != nullptr) {
        toolbox_->close();
    }
    ctx_.document.ConfigMode = QStringLiteral("1");
}

// ---- The seam --------------------------------------------------------------------------------

namespace {

// Closes the frame of the view: the close event asks the save question unless told not to.
class CloseWatcher final : public QObject {
public:
    // Holds the view through a QPointer, so a deleted view is never called.
    CloseWatcher(SchematicWindow* window, QObject* parent) : QObject(parent), window_(window) {}
    bool ask = true;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        // Ignored while the application itself is shutting down, and once the view is gone.
        if (event->type() == QEvent::Close && !QCoreApplication::closingDown() && window_ != nullptr) {
            window_->queryUnload(ask);
        }
        // Returning false lets the close go ahead; the filter never stops it.
        return false;
    }

private:
    QPointer<SchematicWindow> window_;
};

// Returns the first child with the view's name that has not yet unloaded; null for a null area or
// when no such child exists.
SchematicWindow* openView(QMdiArea* area) {
    if (area == nullptr) {
        return nullptr;
    }
    // A window that has closed waits for its deletion; it is not the open view.
    for (SchematicWindow* window : area->findChildren<SchematicWindow*>(kWindowName)) {
        if (!window->unloaded()) {
            return window;
        }
    }
    return nullptr;
}

TabConfigWindow* findEditor(Frame& main) {
    // The main window owns the editor; any other frame's MDI area is searched for one, which may
    // give null.
    if (auto* shell = dynamic_cast<MainWindow*>(&main)) {
        return &shell->editor();
    }
    return main.mdiArea()->findChild<TabConfigWindow*>();
}

} // namespace

SchematicWindow* showSchematicView(Frame& main, AppContext& ctx) {
    QMdiArea* area = main.mdiArea();
    // An open view is shown, raised, activated and refreshed rather than a second one created.
    if (SchematicWindow* open = openView(area)) {
        auto* child = qobject_cast<QMdiSubWindow*>(open->parentWidget());
        child->show();
        child->raise();
        area->setActiveSubWindow(child);
        open->refreshFromDocument();
        return open;
    }
    // Series 3 and above use the two VQ3 pages, and then no SchematicWindow is returned. A series
    // text that is not a number reads as 0 and gets the ordinary view.
    if (ctx.document.CurrentSeries.trimmed().toInt() >= 3) {
        showVq3Pages(main, ctx, findEditor(main));
        return nullptr;
    }
    auto* window = new SchematicWindow(main, ctx, findEditor(main));
    QMdiSubWindow* child =
        area->addSubWindow(window, Qt::SubWindow | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                                       Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // The child deletes itself, and the view with it, once it has closed.
    child->setAttribute(Qt::WA_DeleteOnClose, true);
    child->setWindowIcon(artwork::programIcon());
    child->setObjectName(QStringLiteral("frmSchematicFrame"));
    // The watcher is parented to the child and dies with it. Its ask stays true, so closing the
    // child by hand asks the save question.
    auto* watcher = new CloseWatcher(window, child);
    child->installEventFilter(watcher);
    // The child is sized to its contents once, frozen at that size and placed at the area's
    // top-left corner.
    child->adjustSize();
    child->setFixedSize(child->size());
    child->move(0, 0);
    child->show();
    area->setActiveSubWindow(child);
    return window;
}

void closeSchematicView(Frame& main) {
    // Closes both kinds of view. queryUnload(false) runs first, so the close event's own call
    // returns without asking.
    closeVq3Pages(main);
    SchematicWindow* open = openView(main.mdiArea());
    if (open == nullptr) {
        return;
    }
    open->queryUnload(false);
    if (auto* child = qobject_cast<QMdiSubWindow*>(open->parentWidget())) {
        child->close();
    }
}

} // namespace velmont
