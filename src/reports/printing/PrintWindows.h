#pragma once

#include "reports/printing/PrintLayout.h"

#include <QByteArray>
#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGraphicsScene;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPainter;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStatusBar;
class QSvgRenderer;

namespace velmont {

class AppContext;
class Frame;

namespace printing {

// A drawing to preview: the window that shows it, its caption, and the scene it copies.
struct PreviewSource {
    QString windowName; // "frmPrintPreview", "frmPrintPrevVQ3", "frmPrintPrevVQ3_2"
    QString caption;    // "  Print Preview", "  Print Preview Page 1", "  Print Preview Page 2"
    QGraphicsScene* scene = nullptr;
    QString modelCaption; // the model caption shown in the schematic view
};

// The entry of the printer list that prints into a PDF file, present on every computer.
inline const QString kPdfPrinter = QStringLiteral("Print to PDF file");

// The system's printer settings: the programs looked for, in order, and how one is started. Tests
// replace the two functions.
struct PrinterSettingsLauncher {
    std::function<QString(const QString& program)> findExecutable;
    std::function<bool(const QString& program, const QStringList& arguments)> startDetached;
};
PrinterSettingsLauncher& printerSettingsLauncher();
// Opens the system's printer settings, or tells the user that none is installed. `location` is
// the caller's error location.
void openPrintersFolder(AppContext& ctx);
// The installed printers, by name; tests may replace the list.
std::function<QStringList()>& installedPrinters();

class PrintPreviewWindow;

// A page on the screen: the preview's canvas drawn to fit its place.
class PreviewCanvas final : public QWidget {
public:
    PreviewCanvas(const PrintPreviewWindow& page, const QSizeF& size, QWidget* parent);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const PrintPreviewWindow& page_;
    QSizeF size_;
};

// frmPrintSetup, "  Print Setup": printer, method, page counts, margins and units of one preview's
// print; prints it page by page.
class PrintSetupDialog final : public QDialog {
    Q_OBJECT
public:
    PrintSetupDialog(AppContext& ctx, PrintPreviewWindow& preview, QWidget* parent);

    void Form_Load();
    void cmdPrint_Click();
    void cmdCancel_Click();
    void cmdExit_Click();
    void cmdProperties_Click();

    QComboBox* cmbChoose() const { return cmbChoose_; }
    QPushButton* cmdProperties() const { return cmdProperties_; }
    QRadioButton* optOriginal() const { return optMethod_[0]; }
    QRadioButton* optZoom() const { return optMethod_[1]; }
    QRadioButton* optPages() const { return optMethod_[2]; }
    QRadioButton* optFullPage() const { return optMethod_[3]; }
    QSpinBox* udZoom() const { return udZoom_; }
    QGroupBox* fraPages() const { return fraPages_; }
    QSpinBox* udVertical() const { return udVertical_; }
    QSpinBox* udHorizontal() const { return udHorizontal_; }
    QCheckBox* chkKeep() const { return chkKeep_; }
    QRadioButton* optInches() const { return optInches_; }
    QRadioButton* optCentimeters() const { return optCentimeters_; }
    // Margin by index: 1 left, 2 right, 3 top, 4 bottom.
    QDoubleSpinBox* margin(int index) const { return margins_.at(static_cast<size_t>(index - 1)); }
    QCheckBox* chkBreak() const { return chkBreak_; }
    QPushButton* cmdPrint() const { return cmdPrint_; }
    QPushButton* cmdExit() const { return cmdExit_; }
    QPushButton* cmdCancel() const { return cmdCancel_; }
    QStatusBar* statusBar() const { return statusBar_; }

    // The settings the dialog shows, and the sheets they give on the chosen printer's paper.
    PrintSettings settings() const;
    PageGrid promisedPages() const;
    bool printing() const { return printing_; }
    // The pages sent by the last print (across every job).
    int pagesPrinted() const { return pagesPrinted_; }

    // Escape and the close box: while printing they cancel the job, otherwise they exit.
    void reject() override;

private:
    void guarded(const QString& procedure, const std::function<void()>& body);
    void methodChanged();
    void showPages();
    void showMargins();
    void printerChanged();
    void marginStepped(int index, int direction);
    void unitChanged();
    QSizeF paperInches() const;
    bool printPages(const QString& pdfFile);
    void setStatus(const QString& text);

    AppContext& ctx_;
    QPointer<PrintPreviewWindow> preview_;
    PrintSettings state_;
    QComboBox* cmbChoose_ = nullptr;
    QPushButton* cmdProperties_ = nullptr;
    QButtonGroup* methodGroup_ = nullptr;
    std::array<QRadioButton*, 4> optMethod_{};
    QSpinBox* udZoom_ = nullptr;
    QGroupBox* fraPages_ = nullptr;
    QSpinBox* udVertical_ = nullptr;
    QSpinBox* udHorizontal_ = nullptr;
    QCheckBox* chkKeep_ = nullptr;
    QRadioButton* optInches_ = nullptr;
    QRadioButton* optCentimeters_ = nullptr;
    std::array<QDoubleSpinBox*, 4> margins_{};
    QCheckBox* chkBreak_ = nullptr;
    QPushButton* cmdPrint_ = nullptr;
    QPushButton* cmdExit_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    bool printing_ = false;
    bool cancel_ = false;
    bool loading_ = false;
    int pagesPrinted_ = 0;
};

// frmPrintPreview / frmPrintPrevVQ3 / frmPrintPrevVQ3_2: a copy of the drawing as it was shown
// when the preview opened, with the title block beneath it; "Print" opens the print setup.
class PrintPreviewWindow final : public QWidget {
    Q_OBJECT
public:
    PrintPreviewWindow(AppContext& ctx, const PreviewSource& source,
                       const std::array<QString, 5>& titleBlock);

    void Form_Load();
    void cmdPrintSetup_Click();
    void cmdCancel_Click();

    QPushButton* cmdPrintSetup() const { return cmdPrintSetup_; }
    QPushButton* cmdCancel() const { return cmdCancel_; }
    QWidget* picMain() const { return picMain_; }
    // lblTitleBlock(0) to (4): company, project, model, file name, date.
    QString titleBlock(int index) const { return titleBlock_.at(static_cast<size_t>(index)); }
    // The page as printed, in drawing units: the vector copy of the drawing and the title block
    // beneath it.
    void paintPage(QPainter& painter) const;
    QSizeF pageSize() const { return pageSize_; }
    PrintSetupDialog* printSetup() const { return setup_.data(); }

signals:
    void closeRequested();

private:
    void guarded(const QString& procedure, const std::function<void()>& body);
    void drawTitleBlock(QPainter& painter, const QRectF& area) const;

    AppContext& ctx_;
    QString name_;
    std::array<QString, 5> titleBlock_;
    QByteArray svg_;
    QSvgRenderer* page_ = nullptr;
    QSizeF drawingSize_;
    QSizeF pageSize_;
    QWidget* picMain_ = nullptr;
    QPushButton* cmdPrintSetup_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
    QPointer<PrintSetupDialog> setup_;
};

// frmPreviewBlockInput, "  Title Block Information": company and project for the title block,
// remembered while the program runs; "OK" opens the previews of its sources in order, the last
// on top.
class PreviewBlockInput final : public QDialog {
    Q_OBJECT
public:
    PreviewBlockInput(Frame& main, AppContext& ctx, std::vector<PreviewSource> sources, QWidget* parent);

    void cmdOK_Click();
    void cmdCancel_Click();

    QLineEdit* txtInput(int index) const { return txtInput_.at(static_cast<size_t>(index)); }
    QPushButton* cmdOK() const { return cmdOK_; }
    QPushButton* cmdCancel() const { return cmdCancel_; }

private:
    Frame& main_;
    AppContext& ctx_;
    std::vector<PreviewSource> sources_;
    std::array<QLineEdit*, 2> txtInput_{};
    QPushButton* cmdOK_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
};

// Opens the title block dialog over the frame for the drawings given (one page for VQ1 and VQ2,
// page 2 then page 1 for VQ3).
PreviewBlockInput* showTitleBlockInput(Frame& main, AppContext& ctx, std::vector<PreviewSource> sources);
// Opens a preview window in the frame; the title block dialog's "OK" calls it for every page.
PrintPreviewWindow* showPrintPreview(Frame& main, AppContext& ctx, const PreviewSource& source,
                                     const std::array<QString, 5>& titleBlock);

} // namespace printing
} // namespace velmont
