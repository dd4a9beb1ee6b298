/*
 * Tool windows live as subwindows of the frame's MDI area: showToolWindow wraps a widget in a
 * fixed-size, delete-on-close subwindow at 20, 20 and makes it active, and the other two find that
 * subwindow again as the widget's parent.
 */
#include "tools/ToolWindow.h"

#include "app/Artwork.h"
#include "app/Frame.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace velmont {

QMdiSubWindow* showToolWindow(Frame& main, QWidget* window) {
    QMdiArea* area = main.mdiArea();
    QMdiSubWindow* frame =
        area->addSubWindow(window, Qt::SubWindow | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                                       Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    frame->setAttribute(Qt::WA_DeleteOnClose, true);
    frame->setWindowIcon(artwork::programIcon());
    frame->move(20, 20);
    frame->show();
    area->setActiveSubWindow(frame);
    return frame;
}

void raiseToolWindow(Frame& main, QWidget* window) {
    // The subwindow is the widget's parent; for a widget outside the MDI area the cast gives null.
    main.mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(window->parentWidget()));
}

void closeToolWindow(QWidget* window) {
    // Closing the subwindow rather than the widget lets the widget's close event decide, and a
    // refusal keeps both open.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget())) {
        sub->close();
    } else {
        window->close();
    }
}

} // namespace velmont
