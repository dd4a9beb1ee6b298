/*
 * Builds the project navigator window: a group of radio buttons keyed by option number, a hidden
 * diagnostics button and a Go button. Go reads the checked option and then does one of two things.
 * For most options it runs the matching main-window command by name; for option 3 it emits
 * closeRequested. The constructor checks option 3 first, and select and selected let callers set
 * and read the choice by number.
 */
#include "app/Navigator.h"

#include "app/AppContext.h"
#include "app/MainWindow.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace velmont {

Navigator::Navigator(MainWindow& main) : main_(main) {
    setObjectName(QStringLiteral("frmStartup"));
    setWindowTitle(QStringLiteral("  Project Navigator"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Select An Action:"), this));
    options_ = new QButtonGroup(this);
    // Each pair is an option number and a caption, listed in display order. The number becomes the
    // button's id in the group and the suffix of its object name, e.g. optConfig_4 for Open
    // Existing Configuration.
    const std::pair<int, const char*> visible[] = {{0, "Start New Configuration"},
                                                   {4, "Open Existing Configuration"},
                                                   {2, "Quick Start Configuration"},
                                                   {6, "Upload Settings From Drive"},
                                                   {3, "Close Project Navigator"}};
    for (const auto& [option, caption] : visible) {
        auto* button = new QRadioButton(QString::fromLatin1(caption), this);
        button->setObjectName(QStringLiteral("optConfig_%1").arg(option));
        options_->addButton(button, option);
        layout->addWidget(button);
    }
    // The schematic pair and the diagnostics button stay hidden; nothing shows them.
    for (int option : {1, 5}) {
        // Being disabled and hidden, these two can be checked only through select(1) or select(5),
        // the only way to reach cases 1 and 5 of cmdClose_Click.
        auto* hidden = new QRadioButton(QStringLiteral("Schematic Config"), this);
        hidden->setObjectName(QStringLiteral("optConfig_%1").arg(option));
        hidden->setEnabled(false);
        hidden->hide();
        options_->addButton(hidden, option);
    }
    auto* diags = new QPushButton(QStringLiteral("Diags"), this);
    diags->setObjectName(QStringLiteral("cmdDiags"));
    diags->hide();
    connect(diags, &QPushButton::clicked, this, [this] { main_.showDiagsWindow(); });
    auto* go = new QPushButton(QStringLiteral("Go"), this);
    go->setObjectName(QStringLiteral("cmdClose"));
    go->setDefault(true);
    connect(go, &QPushButton::clicked, this, &Navigator::cmdClose_Click);
    layout->addWidget(go, 0, Qt::AlignRight);
    // Option 3 (Close) starts checked, so pressing Go without a choice closes the navigator.
    select(3);
}

void Navigator::select(int option) {
    // An id with no button is ignored and the current choice stays. Because the group is
    // exclusive, checking one button unchecks the others.
    if (QAbstractButton* button = options_->button(option)) {
        button->setChecked(true);
    }
}

int Navigator::selected() const {
    // Gives -1 when no button is checked, which cmdClose_Click treats as doing nothing.
    return options_->checkedId();
}

void Navigator::cmdClose_Click() {
    switch (selected()) {
    case 0:
        main_.runCommand(QStringLiteral("mnuNewDetailed"));
        break;
    case 4:
        // The tag is set first, so it already reads Detailed while mnuOpenDetailed runs.
        main_.tag = QStringLiteral("Detailed");
        main_.runCommand(QStringLiteral("mnuOpenDetailed"));
        break;
    case 2:
        main_.runCommand(QStringLiteral("mnuNewWizard"));
        break;
    case 6:
        main_.runCommand(QStringLiteral("mnuUpload"));
        break;
    case 1: // the hidden schematic pair
        main_.runCommand(QStringLiteral("mnuSchematicConfig"));
        break;
    case 5:
        main_.runCommand(QStringLiteral("mnuOpenSchematic"));
        break;
    case 3:
        emit closeRequested();
        break;
    default:
        break;
    }
}

} // namespace velmont
