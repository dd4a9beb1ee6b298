#pragma once

#include "schematic/drawing/SchematicDrawing.h"
#include "schematic/view/SchematicModel.h"
#include "schematic/view/SchematicWindow.h"

#include <QHash>
#include <QPointer>
#include <QRectF>
#include <QVector>
#include <QWidget>
#include <functional>

class QGraphicsItem;
class QGraphicsRectItem;
class QGraphicsScene;
class QGraphicsSimpleTextItem;
class QGraphicsView;
class QPushButton;

namespace velmont {

class AppContext;
class Frame;
class TabConfigWindow;

// One of the two pages of a VQ3 drive's wiring schematic: page 1 frmSchematicVQ3 (control
// wiring) and page 2 frmSchematicVQ3_2 (power wiring), each a child window of the frame. The pages
// know each other: the hot-spot buttons act on both, the guided tour runs across both, and closing
// one closes the other. The scene is what printing draws.
class SchematicVq3Page final : public QWidget {
    Q_OBJECT
public:
    SchematicVq3Page(int page, Frame& frame, AppContext& ctx, TabConfigWindow* editor);
    ~SchematicVq3Page() override;

    int page() const { return page_; }
    void setPartner(SchematicVq3Page* partner) { partner_ = partner; }
    SchematicVq3Page* partner() const { return partner_.data(); }
    // Page 1 and page 2, whichever this is.
    SchematicVq3Page* page1();
    SchematicVq3Page* page2();

    QGraphicsScene* scene() const { return scene_; }
    QGraphicsView* view() const { return view_; }

    // The drawing's parts, for printing and tests: a hot spot of this page (none for one of the
    // other page), a symbol of this page, the pointers and highlighters by their numbers, and the
    // named parts ("sw1Sink", "sw1Source", "sinkWiring", "sourceWiring", "fbCover", "fbWires",
    // "ocMarkOC", "ocMarkTP", "voltsMark12", "voltsMark5", "lblResistor0", "lblResistor1",
    // "brakeState0" ... "brakeState3", "fbState1", "fbState2", "picDiode0" ... "picDiode3").
    QGraphicsItem* hotSpot(schematic::Vq3HotSpot spot) const;
    schematic::SymbolItem* symbol(schematic::Symbol symbol) const;
    QGraphicsItem* pointer(int index) const;
    QGraphicsRectItem* highlighter(int index) const;
    QGraphicsItem* part(const QString& name) const;
    // A configuration label ("lblDI1", "lblDI3" ... "lblDI11", "lblDO0" ... "lblDO3", "lblAI1",
    // "lblAO", "lblModel", "lblComs0", "lblComs1", "lblMotorData0" ... "lblMotorData4"): its whole
    // text (a long text is shortened on the drawing, with the whole text as tool tip).
    QString labelText(const QString& name) const;

    QPushButton* cmdHotSpots() const { return cmdHotSpots_; }
    QPushButton* cmdStartWiz() const { return cmdStartWiz_; }
    QPushButton* cmdWizDone() const { return cmdWizDone_; }
    QPushButton* cmdPage() const { return cmdPage_; } // "Page 2" on page 1, "Page 1" on page 2
    QPushButton* cmdPreview() const { return cmdPreview_; }
    bool wizardActive();
    schematic::SymbolToolbox* toolbox() const { return toolbox_.data(); }

    void hotSpotClicked(schematic::Vq3HotSpot spot);
    void symbolClicked(schematic::Symbol symbol);
    void cmdHotSpots_Click();
    void cmdStartWiz_Click();
    void cmdWizDone_Click();
    void cmdPage_Click();
    // Page 1's "Print Preview": the title block dialog for both pages.
    void cmdPreview_Click();
    // The labels and the input drawing from the configuration.
    void refreshFromDocument();
    // Shows this page's window and makes it the active one.
    void bringForward();

    // Asks the save question (once after a change, for both pages) and returns the configuration
    // to the detailed mode. `ask` false: the caller has asked already.
    void queryUnload(bool ask);
    bool unloaded() const { return unloaded_; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // A configuration text on the drawing, fitted into its place.
    struct Label {
        QGraphicsSimpleTextItem* item = nullptr;
        QRectF place;
        int lines = 1;
        QString text;
    };
    void guarded(const QString& procedure, const std::function<void()>& body);
    void buildPage1();
    void buildPage1Inputs();
    void buildPage1Outputs();
    void buildPage2();
    void buildPage2Brake();
    void buildPage2Encoder();
    void buildOverlays(const QVector<QRectF>& highlighters, const QVector<std::pair<QPointF, qreal>>& aims);
    void Form_Load();
    void showSymbol(schematic::Symbol symbol);
    void openToolbox(const QString& name, schematic::Symbol symbol, int target);
    void hidePointers();
    QGraphicsSimpleTextItem* text(const QString& text, const QFont& font, const QPointF& at,
                                  Qt::Alignment align = Qt::AlignLeft);
    void addLabel(const QString& name, const QRectF& place, int lines, const QFont& font);
    void setLabel(const QString& name, const QString& text);
    void hotArea(schematic::Vq3HotSpot spot, const QRectF& area);
    schematic::SymbolItem* clickable(schematic::Symbol symbol, const QRectF& place, const QString& name,
                                     const QString& toolTip);
    QGraphicsItem* named(QGraphicsItem* item, const QString& name);

    int page_;
    QString windowName_;
    Frame& frame_;
    AppContext& ctx_;
    QPointer<TabConfigWindow> editor_;
    QPointer<SchematicVq3Page> partner_;
    QGraphicsScene* scene_ = nullptr;
    QGraphicsView* view_ = nullptr;
    QHash<int, QGraphicsItem*> hotSpots_;
    QHash<int, schematic::SymbolItem*> symbols_;
    QVector<QGraphicsItem*> pointers_; // by number; none below the page's first
    QVector<QGraphicsRectItem*> highlighters_;
    QHash<QString, QGraphicsItem*> parts_;
    QHash<QString, Label*> labels_;
    QPushButton* cmdHotSpots_ = nullptr;
    QPushButton* cmdStartWiz_ = nullptr;
    QPushButton* cmdWizDone_ = nullptr;
    QPushButton* cmdPage_ = nullptr;
    QPushButton* cmdPreview_ = nullptr;
    QPointer<schematic::SymbolToolbox> toolbox_;
    QChar digit_;
    bool wizardActive_ = false; // kept by page 1 for both
    bool busy_ = false;
    bool unloaded_ = false;
};

// The open VQ3 pages of the frame (page 1, page 2), or none.
std::pair<SchematicVq3Page*, SchematicVq3Page*> openVq3Pages(Frame& main);
// Shows both pages of the open VQ3 configuration, created when needed, page 1 in front; returns
// page 1.
SchematicVq3Page* showVq3Pages(Frame& main, AppContext& ctx, TabConfigWindow* editor);
// Closes both pages without the save question.
void closeVq3Pages(Frame& main);

} // namespace velmont
