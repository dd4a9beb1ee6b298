#include "document/TabConfigWindow.h"

#include "app/AppContext.h"

#include <QLabel>
#include <QVBoxLayout>

namespace velmont {

TabConfigWindow::TabConfigWindow(AppContext& ctx) : ctx_(ctx) {
    setObjectName(QStringLiteral("frmTabConfig"));
    setWindowTitle(QStringLiteral("  Detailed Configuration"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("No configuration is open."), this));
}

} // namespace velmont
