#pragma once

#include <QWidget>

namespace velmont {

class AppContext;

// frmTabConfig: the detailed configuration editor, a view on the configuration document.
// Loaded hidden at start-up and alive for the whole run.
class TabConfigWindow final : public QWidget {
    Q_OBJECT
public:
    explicit TabConfigWindow(AppContext& ctx);

private:
    AppContext& ctx_;
};

} // namespace velmont
