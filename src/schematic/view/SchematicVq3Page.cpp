/*
 * Builds one of two linked windows of a VQ3 wiring schematic on a QGraphicsScene: page 1 holds
 * control wiring and page 2 holds power wiring. Each page keeps maps of labels, clickable symbols,
 * hot areas and named parts. showSymbol and refreshFromDocument update these from the shared
 * schematic codes and the config document, and signals from both objects run those updates again.
 * Clicking a symbol cycles its code or picks one from a toolbox; clicking a hot spot opens the tab
 * editor at a group and, during the tour, shows the pointer for the next spot, crossing pages
 * through partner(). Closing either page runs queryUnload, which asks about saving once, resets
 * ConfigMode and closes the partner; the free functions at the end find, create and close the pair
 * in the MDI area.
 */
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

// Scene size in scene units; both pages share the width, and the height depends on the page.
constexpr qreal kWidth = 1060;
constexpr qreal kPage1Height = 760;
constexpr qreal kPage2Height = 540;

// This name is also the window name that guarded() puts in front of every error report, for
// example "frmSchematicVQ3_2, Form_Load".
QString pageName(int page) {
    return page == 1 ? QStringLiteral("frmSchematicVQ3") : QStringLiteral("frmSchematicVQ3_2");
}

} // namespace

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

    // The view is fixed to the scene's size plus two pixels, so the whole sheet shows at once.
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
    // Stays hidden until cmdStartWiz_Click starts a tour on page 1.
    cmdWizDone_->hide();
    // The page button always names the other page, and its object name follows that page number.
    cmdPage_ = new QPushButton(page == 1 ? QStringLiteral("Page 2") : QStringLiteral("Page 1"), this);
    cmdPage_->setObjectName(page == 1 ? QStringLiteral("cmdPage2") : QStringLiteral("cmdPage1"));
    cmdPreview_ = new QPushButton(QStringLiteral("Print Preview"), this);
    cmdPreview_->setObjectName(QStringLiteral("cmdPreview"));
    // Buttons share one minimum width and are laid out in this order between two stretches, so the
    // row stays centred.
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

    // The scene must be built before Form_Load, because Form_Load walks symbols_ and
    // refreshFromDocument looks up parts, symbols and hot spots that the build step registers.
    if (page == 1) {
        buildPage1();
    } else {
        buildPage2();
    }
    Form_Load();
    // Both pages receive every change; showSymbol ignores symbols a page does not own, so only the
    // page that draws the symbol repaints it.
    connect(&ctx_.schematic, &schematic::SchematicDrawing::changed, this, [this](Symbol symbol) {
        guarded(QStringLiteral("Form_Paint"), [this, symbol] { showSymbol(symbol); });
    });
    // Document text edits and resets both refresh the labels; errors are reported under Form_Paint
    // like the other repaint paths.
    connect(&ctx_.document, &ConfigDocument::textChanged, this,
            [this] { guarded(QStringLiteral("Form_Paint"), [this] { refreshFromDocument(); }); });
    connect(&ctx_.document, &ConfigDocument::reset, this,
            [this] { guarded(QStringLiteral("Form_Paint"), [this] { refreshFromDocument(); }); });
}

// Only the Label records are deleted here; their text items were added to scene_, which is a child
// of this page.
SchematicVq3Page::~SchematicVq3Page() {
    qDeleteAll(labels_);
}

// Returns this page or its partner, so the result can be null when no partner is set; callers
// check for that.
SchematicVq3Page* SchematicVq3Page::page1() {
    return page_ == 1 ? this : partner();
}

SchematicVq3Page* SchematicVq3Page::page2() {
    return page_ == 2 ? this : partner();
}

// Catches only Failure and reports its number and description with "windowName, procedure". Any
// other exception passes through unchanged.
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
    return schematic::kit::text(scene_, text, font, at, align);
}

// Creates the label empty at z 3, below the hot areas at z 5, so a hot area laid over a label
// still takes the click. Its text stays empty until setLabel fills it.
void SchematicVq3Page::addLabel(const QString& name, const QRectF& place, int lines, const QFont& font) {
    auto* label = new Label;
    label->item = scene_->addSimpleText(QString(), font);
    label->item->setZValue(3);
    label->item->setBrush(QColor(0x0d, 0x2f, 0x6b));
    // Data slot 0 holds the name, the same key that clickable() and named() set on their items.
    label->item->setData(0, name);
    label->place = place;
    label->lines = lines;
    label->item->setPos(place.topLeft());
    labels_.insert(name, label);
}

// Unknown names are ignored, and unchanged text returns early so fitting and placing are not
// repeated.
void SchematicVq3Page::setLabel(const QString& name, const QString& text) {
    Label* label = labels_.value(name, nullptr);
    if (label == nullptr || label->text == text) {
        return;
    }
    label->text = text;
    // The text is shortened to fit the box width in at most `lines` lines; when it was cut, the
    // full text becomes the tooltip.
    const QString fitted = fitText(text, label->item->font(), label->place.width(), label->lines);
    label->item->setText(fitted);
    label->item->setToolTip(fitted != text ? text : QString());
    const QRectF box = label->item->boundingRect();
    // Centres vertically in the box: a place 30 high holding text 14 high puts the item 8 below
    // the box top.
    label->item->setPos(label->place.left(),
                        label->place.top() + (label->place.height() - box.height()) / 2.0);
}

// Returns the full stored text rather than the fitted one, or an empty string for an unknown name.
QString SchematicVq3Page::labelText(const QString& name) const {
    const Label* found = labels_.value(name, nullptr);
    return found != nullptr ? found->text : QString();
}

void SchematicVq3Page::hotArea(Vq3HotSpot spot, const QRectF& area) {
    // A click calls hotSpotClicked with the captured spot; z 5 keeps the area above labels.
    auto* item = new HotArea(area, [this, spot] { hotSpotClicked(spot); });
    item->setZValue(5);
    // The starting tooltip comes from the hot spot table; refreshFromDocument may later clear it
    // for inert spots.
    item->setToolTip(QString::fromLatin1(schematic::vq3HotSpotEntry(spot).toolTip));
    item->setCursor(Qt::UpArrowCursor);
    scene_->addItem(item);
    // Keyed by the spot's integer value; refreshFromDocument and hotSpot() read the map with the
    // same key.
    hotSpots_.insert(static_cast<int>(spot), item);
}

SymbolItem* SchematicVq3Page::clickable(Symbol symbol, const QRectF& place, const QString& name,
                                        const QString& toolTip) {
    auto* item = new SymbolItem(place);
    // The handler routes clicks to symbolClicked, which picks the action from the symbol's kind.
    item->setHandler([this, symbol] { symbolClicked(symbol); });
    item->setToolTip(toolTip);
    item->setCursor(Qt::UpArrowCursor);
    item->setData(0, name);
    scene_->addItem(item);
    symbols_.insert(static_cast<int>(symbol), item);
    return item;
}

// Registers an item under a name, so showSymbol and refreshFromDocument can switch it on or off
// and part() can find it.
QGraphicsItem* SchematicVq3Page::named(QGraphicsItem* item, const QString& name) {
    item->setData(0, name);
    parts_.insert(name, item);
    return item;
}

// ---- Codes and configuration -----------------------------------------------------------------

void SchematicVq3Page::Form_Load() {
    guarded(QStringLiteral("Form_Load"), [this] {
        // Opening clears any tour pointers and tour state on this page, and marks the document as
        // being in mode "3"; queryUnload sets the mode back to "1".
        hidePointers();
        wizardActive_ = false;
        ctx_.document.ConfigMode = QStringLiteral("3");
        // Draws each symbol this page registered with its current code, then fills the labels.
        for (const int key : symbols_.keys()) {
            showSymbol(static_cast<Symbol>(key));
        }
        refreshFromDocument();
    });
}

void SchematicVq3Page::showSymbol(Symbol symbol) {
    // Symbols drawn on the other page are not in symbols_, so they return here.
    SymbolItem* item = symbols_.value(static_cast<int>(symbol), nullptr);
    if (item == nullptr) {
        return;
    }
    const QChar code = ctx_.schematic.code(symbol);
    // Missing part names are skipped, so a state whose parts are absent on this page changes
    // nothing.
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
        // Code '1' shows the sink switch and wiring; any other code shows the source versions.
        const bool sink = code == QLatin1Char('1');
        show(QStringLiteral("sw1Sink"), sink);
        show(QStringLiteral("sinkWiring"), sink);
        show(QStringLiteral("sw1Source"), !sink);
        show(QStringLiteral("sourceWiring"), !sink);
        break;
    }
    case Symbol::BrakeResistor:
        // Exactly one of brakeState0 to brakeState3 is shown. Code '2' shows brakeState2 and
        // lblResistor0, while code '0' hides both resistor labels.
        for (int state = 0; state < 4; ++state) {
            show(QStringLiteral("brakeState%1").arg(state), code == QChar(u'0' + state));
        }
        show(QStringLiteral("lblResistor0"), code == QLatin1Char('1') || code == QLatin1Char('2'));
        show(QStringLiteral("lblResistor1"), code == QLatin1Char('3'));
        break;
    case Symbol::Feedback:
        // Code '0' covers the feedback area and hides the wires; '1' or '2' shows that state with
        // the wires.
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
    // Every other symbol is an input device whose picture is swapped for the code's art.
    default:
        item->setArt(deviceArt(code));
        break;
    }
}

void SchematicVq3Page::refreshFromDocument() {
    const ConfigDocument& doc = ctx_.document;
    // digit_ is updated first, because the inert checks below and the tour order in hotSpotClicked
    // both read it.
    digit_ = schematic::seriesDigit(doc);
    const schematic::Vq3Labels labels = schematic::vq3Labels(doc);
    setLabel(QStringLiteral("lblModel"), labels.model);
    // Page 2 has only the model label, so it stops here.
    if (page_ != 1) {
        return;
    }
    // lblDI1 carries the combined DI1/DI2 text. The array then maps lblDI3 to lblDI11 onto di[0]
    // to di[8]; for example, n = 5 reads di[2].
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
    // These lookups expect buildPage1 to have registered imgDI12, both DI symbols and both hot
    // spots below.
    parts_.value(QStringLiteral("imgDI12"))->setVisible(alternative);
    symbols_.value(static_cast<int>(Symbol::DI1))->setVisible(!alternative);
    symbols_.value(static_cast<int>(Symbol::DI2))->setVisible(!alternative);
    // For these two spots, an inert one loses its tooltip and pointer cursor, matching
    // hotSpotClicked, which ignores clicks on inert spots.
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
    // Tour state is kept only on page 1; page 2 reads it through its partner, and the answer is
    // false when there is no page 1.
    SchematicVq3Page* first = page1();
    return first != nullptr && first->wizardActive_;
}

// Null entries in pointers_ are skipped.
void SchematicVq3Page::hidePointers() {
    for (QGraphicsItem* arrow : pointers_) {
        if (arrow != nullptr) {
            arrow->hide();
        }
    }
}

void SchematicVq3Page::bringForward() {
    // Outside an MDI sub-window the page is only shown; inside one, the frame is shown, raised and
    // made the active sub-window.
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
    // The procedure name used in error reports depends on the spot.
    const QString handler =
        spot == Vq3HotSpot::Load ? QStringLiteral("imgLoad_Click") : QStringLiteral("lblSchematic_Click");
    guarded(handler, [this, spot, &entry] {
        // busy_ is set across showEditor and the pause, so a click handled before it clears
        // returns here.
        if (busy_ || schematic::vq3HotSpotInert(spot, digit_)) {
            return;
        }
        TabConfigWindow* editorWindow = editor_.data();
        if (editorWindow == nullptr) {
            // Thrown inside guarded(), so it is reported under the handler name rather than
            // leaving this method.
            throw Failure(err::ObjectNotSet,
                          QStringLiteral("Object variable or With block variable not set"));
        }
        busy_ = true;
        editorWindow->showEditor();
        ctx_.pacer.pause(0.125);
        busy_ = false;
        // The editor is checked again because it may have been destroyed while showing and
        // pausing; editorWindow would then no longer be usable.
        if (editor_.isNull()) {
            return;
        }
        QTabWidget* tabs = editorWindow->tabDetails();
        // The group's tab is made visible before it is selected; a negative subTab leaves the
        // inner tab as it is.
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
        // The remaining steps run only during a tour: clear this page's pointers and point at the
        // next spot.
        if (!wizardActive()) {
            return;
        }
        hidePointers();
        const std::optional<Vq3HotSpot> next = schematic::vq3NextHotSpot(spot, digit_);
        SchematicVq3Page* first = page1();
        // With no next spot for this digit, the tour ends on page 1 and its Done button hides.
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
        // The entry says which page holds the next spot and which pointer to show there.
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
        // The state is read from page 1's highlighter 1, and both pages are then set to the
        // opposite. If it is visible, every mark on both pages hides and both buttons read "Show
        // HotSpots".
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
        // Only page 1 starts the tour, and only when page 2 exists, because the first pointer is
        // on page 2.
        if (page_ != 1 || second == nullptr) {
            return;
        }
        // Pointers on both pages are cleared with pauses in between, then page 2's pointer 0 is
        // shown before the tour flag is set and page 2 is brought forward.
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
        // Pointers are cleared on both pages, but the tour flag and the Done button live only on
        // page 1.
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
        // Swaps pages by showing the partner and hiding this frame. Hiding does not send a Close
        // event, so this page is not unloaded and keeps its state.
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
        // Preview is offered only on page 1, and only when page 2 exists, since it prints both
        // scenes with their model labels.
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
    // The document is marked changed only when setCode reports that the code really changed.
    const auto advance = [this](Symbol s, QChar next) {
        if (ctx_.schematic.setCode(s, next)) {
            ctx_.document.ConfigChanged = true;
        }
    };
    // Maps '1' to '0' and any other code to '1'; for example, an open-collector code '0' becomes
    // '1'.
    const auto flip = [](QChar code) {
        return code == QLatin1Char('1') ? QLatin1Char('0') : QLatin1Char('1');
    };
    // The current code is read outside guarded, and each branch below reports errors under its own
    // procedure name.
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
        // The input number counts from DI1, so DI3 gives 3, as long as the DI enumerators follow
        // DI1 in order.
        const int n = static_cast<int>(symbol) - static_cast<int>(Symbol::DI1) + 1;
        guarded(QStringLiteral("imgDI_Click"),
                [this, symbol, n] { openToolbox(QStringLiteral("frmSchematicOptions"), symbol, n); });
        break;
    }
    }
}

void SchematicVq3Page::openToolbox(const QString& name, Symbol symbol, int target) {
    // Only one toolbox is open at a time; further clicks are ignored while toolbox_ is set.
    if (toolbox_ != nullptr) {
        return;
    }
    const bool protection = symbol == Symbol::Fuse;
    const bool reactor = symbol == Symbol::Reactor;
    // Fuse and reactor each have their own choices and art; every other symbol uses the input
    // device set.
    const QVector<schematic::SymbolChoice> choices = protection ? schematic::protectionChoices()
                                                     : reactor  ? schematic::reactorChoices()
                                                                : schematic::inputDeviceChoices();
    const std::function<QSvgRenderer*(QChar)> artOf = protection ? protectionArt
                                                      : reactor  ? reactorArt
                                                                 : deviceArt;
    auto* box = new SymbolToolbox(name, choices, artOf, this);
    // The box deletes itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose, true);
    box->target = target;
    // chosen arrives outside guarded(), so Failures are caught here and reported under the toolbox
    // name.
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
    // Centres the box on this page: a page centre of (600, 400) and a 200 by 100 box place its
    // corner at (500, 350).
    const QPoint centre = mapToGlobal(rect().center());
    box->move(centre - QPoint(box->width() / 2, box->height() / 2));
    box->open();
}

// ---- Accessors -------------------------------------------------------------------------------

QGraphicsItem* SchematicVq3Page::hotSpot(Vq3HotSpot spot) const {
    // Each accessor returns null for an absent key. The index accessors also return null out of
    // range, so -1 gives null.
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
    // Labels are refreshed whenever the page shows or its window is activated, so edits made
    // elsewhere appear on return.
    guarded(QStringLiteral("Form_Paint"), [this] { refreshFromDocument(); });
}

bool SchematicVq3Page::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        guarded(QStringLiteral("Form_Paint"), [this] { refreshFromDocument(); });
    }
    return QWidget::event(event);
}

void SchematicVq3Page::queryUnload(bool ask) {
    // unloaded_ is set before anything else. The partner's call back into this page, and the Close
    // event its frame closing can raise, then return at once.
    if (unloaded_) {
        return;
    }
    unloaded_ = true;
    guarded(QStringLiteral("Form_QueryUnload"), [this, ask] {
        // The save question is asked only when asking is allowed and the document is flagged as
        // changed; Yes runs the frame's save command.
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
    // An open toolbox is closed, and the mode goes back to "1" whether or not the save question
    // ran.
    if (toolbox_ != nullptr) {
        toolbox_->close();
    }
    ctx_.document.ConfigMode = QStringLiteral("1");
    // The other page goes with this one, without asking again.
    if (SchematicVq3Page* other = partner(); other != nullptr && !other->unloaded_) {
        // The partner is unloaded without a question and its frame is closed, so one answer covers
        // both pages.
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
        // A frame's Close event runs queryUnload with the save question, except while the
        // application itself is shutting down or after the page is gone.
        if (event->type() == QEvent::Close && !QCoreApplication::closingDown() && page_ != nullptr) {
            page_->queryUnload(true);
        }
        // Returning false lets the close go ahead after the question.
        return false;
    }

private:
    QPointer<SchematicVq3Page> page_;
};

QMdiSubWindow* addPage(QMdiArea* area, SchematicVq3Page* page, const QPoint& at) {
    // A fixed-size sub-window with a title bar and a close button.
    QMdiSubWindow* child =
        area->addSubWindow(page, Qt::SubWindow | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                                     Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Closing the frame deletes it along with the page; the watcher is parented to the frame and
    // goes with it.
    child->setAttribute(Qt::WA_DeleteOnClose, true);
    child->setWindowIcon(artwork::programIcon());
    child->setObjectName(page->objectName() + QStringLiteral("Frame"));
    child->installEventFilter(new PageCloseWatcher(page, child));
    // The frame is sized to the page once and then locked at that size.
    child->adjustSize();
    child->setFixedSize(child->size());
    child->move(at);
    return child;
}

} // namespace

SchematicVq3Page* showVq3Pages(Frame& main, AppContext& ctx, TabConfigWindow* editor) {
    QMdiArea* area = main.mdiArea();
    // Without an MDI area, no pages are made and null is returned.
    if (area == nullptr) {
        return nullptr;
    }
    auto [first, second] = openVq3Pages(main);
    // A missing page means both are recreated: any survivor is closed, then new pages are linked
    // as partners. Page 2 is added hidden before page 1.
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
    // Both pages are refreshed even when reused, so they match the current document.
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
    // Already unloaded pages are skipped. When the pages are partners, unloading the first also
    // unloads the second, so the loop skips it.
    const auto [first, second] = openVq3Pages(main);
    for (SchematicVq3Page* page : {first, second}) {
        if (page == nullptr || page->unloaded()) {
            continue;
        }
        // Closes without the save question.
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
    // Unloaded pages are left out; if two live pages share a page number, the last one found is
    // returned.
    for (SchematicVq3Page* page : area->findChildren<SchematicVq3Page*>()) {
        if (page->unloaded()) {
            continue;
        }
        (page->page() == 1 ? pages.first : pages.second) = page;
    }
    return pages;
}

} // namespace velmont
