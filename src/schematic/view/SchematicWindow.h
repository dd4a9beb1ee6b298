#pragma once

#include "schematic/drawing/SchematicDrawing.h"
#include "schematic/view/SchematicModel.h"

#include <QDialog>
#include <QGraphicsObject>
#include <QHash>
#include <QPointer>
#include <QVector>
#include <QWidget>
#include <array>
#include <functional>

class QGraphicsPathItem;
class QGraphicsRectItem;
class QGraphicsScene;
class QGraphicsSimpleTextItem;
class QGraphicsTextItem;
class QGraphicsView;
class QMdiSubWindow;
class QPushButton;
class QSvgRenderer;
class QToolButton;

namespace velmont {

class AppContext;
class Frame;
class TabConfigWindow;

namespace schematic {

// A picture of our artwork on the drawing, or an empty place when it has none. A symbol the
// technician clicks shows the up-arrow and a tool tip; its click runs the handler.
class SymbolItem final : public QGraphicsObject {
    Q_OBJECT
public:
    SymbolItem(const QRectF& place, QGraphicsItem* parent = nullptr);
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    void setArt(QSvgRenderer* art);
    QSvgRenderer* art() const { return art_; }
    void setBordered(bool bordered);
    bool bordered() const { return bordered_; }
    // Drawn instead of an empty place: the lines that run through it (the supply without a
    // protection device), or a faint outline that shows where to click.
    void setThroughLines(const QVector<qreal>& ys) { throughLines_ = ys; }
    void setOutlineWhenEmpty(bool outline) { outlineWhenEmpty_ = outline; }
    void setHandler(std::function<void()> handler);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    QRectF place_;
    QSvgRenderer* art_ = nullptr;
    bool bordered_ = false;
    bool outlineWhenEmpty_ = false;
    QVector<qreal> throughLines_;
    std::function<void()> handler_;
};

// The symbol toolboxes: frmSchematicOptions (input devices), frmSchematicOptions2 (circuit
// protection) and frmSchematicOptions3 (line reactor). Each choice is a picture in a dark-red
// frame with its name as tool tip; a click gives the target symbol that code at once, and the
// toolbox stays until "Done".
class SymbolToolbox final : public QDialog {
    Q_OBJECT
public:
    SymbolToolbox(const QString& name, const QVector<SymbolChoice>& choices,
                  const std::function<QSvgRenderer*(QChar)>& art, QWidget* owner);
    QToolButton* choice(QChar code) const;
    QPushButton* cmdDone() const { return cmdDone_; }
    // The input device the toolbox works on (its tag): 1 to 6; 0 for the other toolboxes.
    int target = 0;

signals:
    void chosen(QChar code);

private:
    QHash<QChar, QToolButton*> choices_;
    QPushButton* cmdDone_ = nullptr;
};

} // namespace schematic

// frmSchematic: the wiring schematic of a VQ1 or VQ2 drive, drawn as a scene of our own items and
// artwork. Its labels follow the configuration, its symbols are the codes of ctx.schematic, its
// hot spots bring the editor's page forward, its guided tour points at them in turn. The scene is
// what printing draws.
class SchematicWindow final : public QWidget {
    Q_OBJECT
public:
    SchematicWindow(Frame& frame, AppContext& ctx, TabConfigWindow* editor);
    ~SchematicWindow() override;

    QGraphicsScene* scene() const { return scene_; }
    QGraphicsView* view() const { return view_; }

    // The drawing's parts, for printing and tests.
    QGraphicsItem* hotSpot(schematic::HotSpot spot) const;
    schematic::SymbolItem* symbol(schematic::Symbol symbol) const; // Fuse, Reactor, DI1..DI6, BrakeResistor
    schematic::SymbolItem* stopButton() const { return stopButton_; }
    QGraphicsSimpleTextItem* noneLabel() const { return noneLabel_; }
    QGraphicsRectItem* highlighter(int index) const;
    QGraphicsItem* pointer(int index) const;
    int coverCount() const { return static_cast<int>(covers_.size()); }
    QGraphicsRectItem* cover(int index) const;
    // A configuration label by its name ("lblDI1", "lblDI3" ... "lblDI6", "lblDO1", "lblDO2",
    // "lblAI", "lblAO", "lblModel", "lblComs0", "lblComs1", "lblLoad0", "lblP2_0" ... "lblP2_5",
    // "lblLoad1" ... "lblLoad6", "lblMotorData0" ... "lblMotorData4"): its item, and its whole
    // text (a long text is shortened on the drawing, with the whole text as tool tip).
    QGraphicsItem* label(const QString& name) const;
    QString labelText(const QString& name) const;

    QPushButton* cmdHotSpots() const { return cmdHotSpots_; }
    QPushButton* cmdStartWiz() const { return cmdStartWiz_; }
    QPushButton* cmdWizDone() const { return cmdWizDone_; }
    QPushButton* cmdPreview() const { return cmdPreview_; }
    bool wizardActive() const { return wizardActive_; }
    // The toolbox that is open, or none.
    schematic::SymbolToolbox* toolbox() const { return toolbox_.data(); }

    void hotSpotClicked(schematic::HotSpot spot);
    void symbolClicked(schematic::Symbol symbol);
    void cmdHotSpots_Click();
    void cmdStartWiz_Click();
    void cmdWizDone_Click();
    // All labels, the VQ1 covers and the input drawing from the configuration.
    void refreshFromDocument();

    // Asks the save question (once after a change) and returns the configuration to the detailed
    // mode; the frame's close runs it. `ask` false: the caller has asked already.
    void queryUnload(bool ask);
    // True once the window has closed (its deletion may still wait).
    bool unloaded() const { return unloaded_; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Label;
    void guarded(const QString& procedure, const std::function<void()>& body);
    void build();
    void buildDrive();
    void buildSupplyAndMotor();
    void buildInputs();
    void buildOutputs();
    void buildRightHand();
    void buildOverlays();
    void Form_Load();
    void showSymbols();
    void showSymbol(schematic::Symbol symbol);
    void openToolbox(const QString& name, const QVector<schematic::SymbolChoice>& choices, int target);
    void toggleBrakeResistor();
    void markChanged();
    QGraphicsSimpleTextItem* text(const QString& text, const QFont& font, const QPointF& at,
                                  Qt::Alignment align = Qt::AlignLeft);
    void addLabel(const QString& name, const QRectF& place, int lines, const QFont& font,
                  Qt::Alignment align = Qt::AlignLeft);
    void setLabel(const QString& name, const QString& text);
    QGraphicsRectItem* hotArea(schematic::HotSpot spot, const QRectF& area);
    TabConfigWindow* editor() const;

    Frame& frame_;
    AppContext& ctx_;
    QPointer<TabConfigWindow> editor_;
    QGraphicsScene* scene_ = nullptr;
    QGraphicsView* view_ = nullptr;
    std::array<QGraphicsRectItem*, schematic::kHotSpotCount> hotSpots_{};
    std::array<QGraphicsItem*, schematic::kHotSpotCount> pointers_{};
    std::array<QGraphicsRectItem*, schematic::kHighlighterCount> highlighters_{};
    QHash<int, schematic::SymbolItem*> symbols_;
    schematic::SymbolItem* stopButton_ = nullptr;
    QGraphicsSimpleTextItem* stopCaption_ = nullptr;
    QGraphicsItem* brakeLeads_ = nullptr;
    QGraphicsSimpleTextItem* noneLabel_ = nullptr;
    QVector<QGraphicsRectItem*> covers_;
    QHash<QString, Label*> labels_;
    QPushButton* cmdHotSpots_ = nullptr;
    QPushButton* cmdStartWiz_ = nullptr;
    QPushButton* cmdWizDone_ = nullptr;
    QPushButton* cmdPreview_ = nullptr;
    QPointer<schematic::SymbolToolbox> toolbox_;
    QChar digit_;
    bool wizardActive_ = false;
    bool busy_ = false;
    bool unloaded_ = false;
};

} // namespace velmont
