/*
 * Lets the user pick a serial port with its line settings, or an OPC device, and connect the main
 * window's drive link to a drive. Form_Load reads the default node address, the port map and the
 * OPC servers from the catalogue. cmbOPCVer_Click then fills the port, speed and protocol lists
 * from the catalogue's settings rows and appends the chosen server's devices after the serial
 * ports. Each user choice in a list is mirrored into a hidden line edit, from which
 * restoreSelection puts it back when the list loses its selection. cmdConnect_Click configures the
 * control, proves the drive with one register read and reports the outcome, while connecting_
 * keeps a second Connect or a close away during that read. installConnectionWindow creates the
 * window on demand and closing deletes it, so every opening starts with Form_Load.
 */
#include "link/CommSettingsWindow.h"

#include "app/AppContext.h"
#include "app/Artwork.h"
#include "app/BusyScope.h"
#include "app/Failure.h"
#include "app/Frame.h"
#include "app/Prompter.h"
#include "catalogue/CatalogueConnection.h"
#include "link/DriveLink.h"
#include "link/ModbusControl.h"
#include "link/OpcDevices.h"
#include "link/OpcUaRoute.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <iterator>

namespace velmont {

namespace {

// First entry of the OPC server list, selected by Form_Load. It has no entry in endpoints_, so its
// endpoint looks up as an empty string.
const QString kNone = QStringLiteral("None");

// Builds the location text for ErrHandler, e.g. "frmCommSettings, cmdConnect_Click".
QString loc(const char* procedure) {
    return QStringLiteral("frmCommSettings, ") + QLatin1String(procedure);
}

QLabel* captionLabel(const QString& text, const QString& name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

// The list is not editable, so every choice is one of its items, and it is sized to its longest
// item.
QComboBox* dropDownList(const QString& name, QWidget* parent) {
    auto* list = new QComboBox(parent);
    list->setObjectName(name);
    list->setEditable(false);
    list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return list;
}

// A hidden line edit that holds the text of the last choice in its list, so restoreSelection can
// find that choice again.
QLineEdit* hiddenMirror(const QString& name, QWidget* parent) {
    auto* mirror = new QLineEdit(parent);
    mirror->setObjectName(name);
    mirror->hide();
    return mirror;
}

} // namespace

// Indexed by the protocol list's current position, so the catalogue's protocol rows have to come
// in this order: three ASCII framings with 7 data bits, then three RTU framings with 8. The suffix
// is appended to the chosen speed, so 19200 with entry 5 gives "19200,O,8,1".
const CommSettingsWindow::Protocol CommSettingsWindow::kProtocols[6] = {
    {1, ",N,7,2", "ASCII MODE"}, {1, ",E,7,1", "ASCII MODE"}, {1, ",O,7,1", "ASCII MODE"},
    {0, ",N,8,2", "RTU MODE"},   {0, ",E,8,1", "RTU MODE"},   {0, ",O,8,1", "RTU MODE"},
};

// Builds and lays out the controls, connects their signals and runs Form_Load.
CommSettingsWindow::CommSettingsWindow(AppContext& ctx, DeviceBrowser browser)
    : ctx_(ctx), browser_(std::move(browser)) {
    setObjectName(QStringLiteral("frmCommSettings"));
    setWindowTitle(QStringLiteral("  Connection Settings"));

    opcVer_ = dropDownList(QStringLiteral("cmbOPCVer"), this);
    lblCom_ = captionLabel(QStringLiteral("Com Port:"), QStringLiteral("lblCom"), this);
    port_ = dropDownList(QStringLiteral("cmbPort"), this);
    port_->setMaxVisibleItems(16);
    // The device line under the port list can be selected with the mouse; showDevice fills it or
    // hides it.
    lblDevice_ = captionLabel(QString(), QStringLiteral("lblDevice"), this);
    lblDevice_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblSpeed_ = captionLabel(QStringLiteral("Baud Rate:"), QStringLiteral("lblSpeed"), this);
    speed_ = dropDownList(QStringLiteral("cmbSpeed"), this);
    lblProtocol_ = captionLabel(QStringLiteral("Protocol:"), QStringLiteral("lblProtocol"), this);
    protocol_ = dropDownList(QStringLiteral("cmbProtocol"), this);
    // The Ethernet box shares the protocol list's grid cell, and cmbPort_Click shows one or the
    // other.
    ethernet_ = dropDownList(QStringLiteral("cmbEthernet"), this);
    ethernet_->addItem(QStringLiteral("Ethernet"));
    ethernet_->hide();
    lblAddress_ = captionLabel(QStringLiteral("Node Address Of Drive:"), QStringLiteral("lblAddress"), this);
    address_ = new QLineEdit(this);
    address_->setObjectName(QStringLiteral("txtAddress"));
    // Three characters are enough for the highest node address, 247.
    address_->setMaxLength(3);
    // Like the other settings here, the choice lasts for the session: it is the link's own
    // setting, shown again when the window is opened again.
    fast_ = new QCheckBox(QStringLiteral("Fast transfers (block reads and writes)"), this);
    fast_->setObjectName(QStringLiteral("chkFast"));
    // Starts from the link's current setting; it is unchecked when there is no link.
    fast_->setChecked(ctx_.link != nullptr && ctx_.link->fastTransfers());
    connect_ = new QPushButton(QStringLiteral("Connect"), this);
    connect_->setObjectName(QStringLiteral("cmdConnect"));
    connect_->setDefault(true);
    disconnect_ = new QPushButton(QStringLiteral("Disconnect"), this);
    disconnect_->setObjectName(QStringLiteral("cmdDisconnect"));
    close_ = new QPushButton(QStringLiteral("Close"), this);
    close_->setObjectName(QStringLiteral("cmdClose"));
    txtPort_ = hiddenMirror(QStringLiteral("txtPort"), this);
    txtSpeed_ = hiddenMirror(QStringLiteral("txtSpeed"), this);
    txtProtocol_ = hiddenMirror(QStringLiteral("txtProtocol"), this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(captionLabel(QStringLiteral("OPC Server:"), QStringLiteral("lblOPCVer"), this), 0, 0);
    grid->addWidget(opcVer_, 0, 1);
    grid->addWidget(lblCom_, 1, 0);
    grid->addWidget(port_, 1, 1);
    grid->addWidget(lblDevice_, 2, 1);
    grid->addWidget(lblSpeed_, 3, 0);
    grid->addWidget(speed_, 3, 1);
    grid->addWidget(lblProtocol_, 4, 0);
    grid->addWidget(protocol_, 4, 1);
    grid->addWidget(ethernet_, 4, 1);
    grid->addWidget(lblAddress_, 5, 0);
    grid->addWidget(address_, 5, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(connect_);
    buttons->addWidget(disconnect_);
    buttons->addWidget(close_);
    grid->addWidget(fast_, 6, 0, 1, 2);
    grid->addLayout(buttons, 7, 0, 1, 2);
    // With a fixed size, the window follows its contents when the device line or the Ethernet box
    // appears or goes.
    grid->setSizeConstraint(QLayout::SetFixedSize);

    // activated fires only when the user picks an item, so the code that fills the lists calls the
    // Click handlers itself.
    connect(opcVer_, &QComboBox::activated, this, [this] { cmbOPCVer_Click(); });
    connect(port_, &QComboBox::activated, this, [this] { cmbPort_Click(); });
    connect(speed_, &QComboBox::activated, this, [this] { cmbSpeed_Click(); });
    connect(protocol_, &QComboBox::activated, this, [this] { cmbProtocol_Click(); });
    // Index -1 comes when the list is cleared or loses its current item. The mirror's text is then
    // chosen again if the list still holds it.
    connect(speed_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0) {
            restoreSelection(speed_, txtSpeed_, "cmbSpeed_Change");
        }
    });
    connect(protocol_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0) {
            restoreSelection(protocol_, txtProtocol_, "cmbProtocol_Change");
        }
    });
    // The setting is written straight to the link, so it applies to later transfers even after
    // this window is closed.
    connect(fast_, &QCheckBox::toggled, this, [this](bool on) {
        if (ctx_.link != nullptr) {
            ctx_.link->setFastTransfers(on);
        }
    });
    connect(connect_, &QPushButton::clicked, this, &CommSettingsWindow::cmdConnect_Click);
    connect(disconnect_, &QPushButton::clicked, this, &CommSettingsWindow::cmdDisconnect_Click);
    connect(close_, &QPushButton::clicked, this, &CommSettingsWindow::cmdClose_Click);
    // Enter in the address box connects, just as the default Connect button does.
    connect(address_, &QLineEdit::returnPressed, this, &CommSettingsWindow::cmdConnect_Click);

    Form_Load();
}

// Must be called only from inside a catch handler: the bare throw rethrows the exception being
// handled, so the Failure is caught here and reported with this window's location. The catalogue
// is released first, in case the failure came between ConnectDB and the release.
void CommSettingsWindow::report(const char* location) {
    try {
        throw;
    } catch (const Failure& failure) {
        ctx_.releaseCatalogue();
        ctx_.errors.ErrHandler(failure.number, failure.description, loc(location));
    }
}

// Reads the catalogue once for the default node address, the port map and the OPC servers, then
// fills the server list and, through cmbOPCVer_Click, every other list.
void CommSettingsWindow::Form_Load() {
    try {
        setWindowIcon(artwork::programIcon());
        ctx_.ConnectDB();
        CatalogueConnection& catalogue = ctx_.catalogue();
        Recordset node = catalogue.comSetDefaultAddress();
        node.moveFirst();
        // The default address is taken from the first row of the catalogue's default-address
        // query.
        address_->setText(node.value(QStringLiteral("Address")).toString());
        ports_ = link::installedPortMap(catalogue);
        Recordset servers = catalogue.opcServers();
        ctx_.releaseCatalogue();

        opcVer_->clear();
        opcVer_->addItem(kNone);
        endpoints_.clear();
        // Only servers that answer with their devices are offered.
        for (servers.moveFirst(); !servers.eof(); servers.moveNext()) {
            const QString progId = servers.value(QStringLiteral("ProgID")).toString();
            const QString endpoint = servers.value(QStringLiteral("EndpointUrl")).toString().trimmed();
            // Every server's endpoint is kept, including those of servers that are not offered,
            // because cmbOPCVer_Click looks the endpoint up by the chosen name.
            endpoints_.insert(progId, endpoint);
            QString reason;
            // Without a browser, no server is offered and None stays the only choice.
            if (browser_ && browser_(progId, endpoint, &reason)) {
                opcVer_->addItem(progId);
            }
        }
        // setCurrentIndex does not emit activated, so cmbOPCVer_Click is called directly to fill
        // the other lists for None.
        opcVer_->setCurrentIndex(0);
        cmbOPCVer_Click();
    } catch (const Failure&) {
        report("Form_Load");
    }
}

// Rebuilds the port, speed and protocol lists from the catalogue's settings rows, then asks the
// chosen server for its devices.
void CommSettingsWindow::cmbOPCVer_Click() {
    try {
        ctx_.ConnectDB();
        Recordset rows = ctx_.catalogue().comSet();
        ctx_.releaseCatalogue();

        // Clearing the speed and protocol lists sends index -1 to restoreSelection, which finds
        // nothing in an empty list and leaves it empty.
        port_->clear();
        speed_->clear();
        protocol_->clear();
        for (int position = 0; position < link::PortMap::PortCount; ++position) {
            port_->addItem(link::PortMap::portName(position));
        }
        // The first serial port is chosen and cmbPort_Click is called directly, since
        // setCurrentIndex does not emit activated.
        port_->setCurrentIndex(0);
        cmbPort_Click();
        // A row may give a speed, a protocol, or both, and empty fields are skipped. A row marked
        // as default is selected and mirrored at once; if several rows are marked, the last one
        // wins.
        for (rows.moveFirst(); !rows.eof(); rows.moveNext()) {
            const QString baud = rows.value(QStringLiteral("Baud")).toString();
            if (!baud.isEmpty()) {
                speed_->addItem(baud);
                if (rows.value(QStringLiteral("BaudDefault")).toBool()) {
                    speed_->setCurrentIndex(speed_->count() - 1);
                    cmbSpeed_Click();
                }
            }
            const QString description = rows.value(QStringLiteral("Description")).toString();
            if (!description.isEmpty()) {
                // The item text joins the Bits, Parity, StopBit and Description fields with ", ".
                protocol_->addItem(rows.value(QStringLiteral("Bits")).toString() + QStringLiteral(", ") +
                                   rows.value(QStringLiteral("Parity")).toString() + QStringLiteral(", ") +
                                   rows.value(QStringLiteral("StopBit")).toString() + QStringLiteral(", ") +
                                   description);
                if (rows.value(QStringLiteral("ProtocolDefault")).toBool()) {
                    protocol_->setCurrentIndex(protocol_->count() - 1);
                    cmbProtocol_Click();
                }
            }
        }

        lblCom_->setText(QStringLiteral("Com Port:"));
        // The OPC route is reached the same way on every platform, so the lookup is always asked.
        QString reason = QStringLiteral("No OPC route is available");
        const QString progId = opcVer_->currentText();
        const QString endpoint = endpoints_.value(progId);
        const std::optional<QStringList> devices =
            browser_ ? browser_(progId, endpoint, &reason) : std::nullopt;
        if (!devices) {
            ctx_.errors.ErrorLog(QStringLiteral("OPC Server Not Present"), QStringLiteral("OPC"), 0, reason);
        } else {
            // Devices are appended after the serial ports. cmbPort_Click and cmdConnect_Click
            // treat positions from kFirstOpcDevice on as OPC devices.
            port_->addItems(*devices);
            lblCom_->setText(QStringLiteral("Com Port / OPC Device:"));
            // The OPC data controls all talk to the server chosen here.
            if (ctx_.link != nullptr) {
                // The link's OPC server changes only when the chosen server answered with devices.
                ctx_.link->opc().setServer(progId, endpoint);
            }
        }
        ethernet_->setCurrentIndex(0);
    } catch (const Failure&) {
        report("cmbOPCVer_Click()");
    }
}

// Switches the window between serial and OPC use according to the chosen position; a position of
// -1 (empty list) counts as serial.
void CommSettingsWindow::cmbPort_Click() {
    try {
        const int position = port_->currentIndex();
        txtPort_->setText(port_->currentText());
        // The prefix is the item's text followed by a dot, whichever kind of port is chosen.
        opcDevicePrefix_ = port_->currentText() + QLatin1Char('.');
        const bool serial = position < kFirstOpcDevice;
        protocol_->setVisible(serial);
        ethernet_->setVisible(!serial);
        speed_->setEnabled(serial);
        // Speed and node address are disabled for an OPC device, since only the serial path uses
        // them.
        address_->setEnabled(serial);
        // Items of an OPC server go one by one whatever the box says.
        fast_->setEnabled(serial);
        showDevice(position);
    } catch (const Failure&) {
        report("cmbPort_Click");
    }
}

// The device line is shown only for serial positions, with the path from the port map read in
// Form_Load.
void CommSettingsWindow::showDevice(int position) {
    if (position < 0 || position >= kFirstOpcDevice) {
        lblDevice_->hide();
        return;
    }
    const QString device = ports_.devicePath(position);
    // A technician looking for a missing adapter sees at once that nothing is behind the port.
    lblDevice_->setText(QStringLiteral("Device: ") + device +
                        (QFileInfo::exists(device) ? QString() : QStringLiteral(" (not present)")));
    lblDevice_->show();
}

// Mirrors the picked speed so restoreSelection can choose it again after the list loses its
// selection.
void CommSettingsWindow::cmbSpeed_Click() {
    try {
        txtSpeed_->setText(speed_->currentText());
    } catch (const Failure&) {
        report("cmbSpeed_Click");
    }
}

// Mirrors the picked protocol for the same reason.
void CommSettingsWindow::cmbProtocol_Click() {
    try {
        txtProtocol_->setText(protocol_->currentText());
    } catch (const Failure&) {
        report("cmbProtocol_Click");
    }
}

// When the mirror's text is not in the list, the list keeps its current selection, which may be
// none.
void CommSettingsWindow::restoreSelection(QComboBox* list, const QLineEdit* mirror, const char* location) {
    try {
        const int index = list->findText(mirror->text());
        if (index >= 0) {
            list->setCurrentIndex(index);
        }
    } catch (const Failure&) {
        report(location);
    }
}

// Connects through the chosen port: an OPC device goes through connectOpcDevice, and a serial port
// is configured and proven with one read of register 1. Every outcome ends in a prompt or the
// error handler.
void CommSettingsWindow::cmdConnect_Click() {
    // The proving read serves events; a second Connect, or Close, must wait until it is over.
    if (connecting_) {
        return;
    }
    connecting_ = true;
    // Disabling the whole window keeps its buttons and lists out of use during the proving read.
    setEnabled(false);
    DriveLink* link = ctx_.link;
    bool opened = false;
    // No poll may come between opening the port and proving the drive.
    BusyScope busy(ctx_.errors.shell(), BusyScope::Pointer | BusyScope::PollTimer);
    ShellControl* shell = ctx_.errors.shell();
    // Gives the pointer back before each prompt while the poll timer stays stopped until the final
    // restore.
    const auto resetPointer = [&busy] {
        busy.restore(BusyScope::Pointer);
    };
    try {
        if (link == nullptr) {
            throw Failure(err::ObjectNotSet, QStringLiteral("The main window's drive link is not there"));
        }
        link::ModbusControl& mod1 = link->Mod1;
        bool numeric = false;
        // numeric is false for empty or non-numeric text such as "12a"; surrounding spaces are
        // dropped first.
        const int address = address_->text().trimmed().toInt(&numeric);
        // A link that is already up is never reconfigured here; the user has to Disconnect first.
        if (link->linkUp()) {
            resetPointer();
            ctx_.prompter.ask(
                {QStringLiteral("Port In Use"),
                 QStringLiteral("Velmont is currently communicating with a device.") + kLineBreak +
                     QStringLiteral("To connect to another device, first disconnect the current "
                                    "connection."),
                 PromptIcon::Exclamation, PromptButtons::Ok, PromptAnswer::Ok});
        } else if (port_->currentIndex() >= kFirstOpcDevice) {
            connectOpcDevice();
            busy.restore(BusyScope::Pointer);
        } else if (!numeric || address < 1 || address > 247) {
            // An address the control would refuse gets this message too, not the port's "Com Error".
            resetPointer();
            ctx_.prompter.ask({QStringLiteral("Information Missing Or Incorrect Format"),
                               QStringLiteral(" Please enter a node address. Address must be numeric."),
                               PromptIcon::Exclamation, PromptButtons::Ok, PromptAnswer::Ok});
        } else {
            // A position outside kProtocols, including -1 when the list is empty, becomes a
            // Failure instead of an out-of-range read.
            const int position = protocol_->currentIndex();
            if (position < 0 || position >= static_cast<int>(std::size(kProtocols))) {
                throw Failure(err::SubscriptOutOfRange, QStringLiteral("No protocol is chosen"));
            }
            const Protocol& protocol = kProtocols[position];
            const QString protocolText = protocol_->currentText();
            mod1.setNodeAddr(address);
            mod1.setComPort(port_->currentIndex());
            mod1.setPLCMode(protocol.plcMode);
            mod1.setSettings(speed_->currentText() + QLatin1String(protocol.settingsSuffix));
            // The port map read in Form_Load goes to the control, so a port position means the
            // same device that the device line showed.
            mod1.setPortMap(ports_);
            mod1.setPortOpen(true);
            // From here on, the catch below closes the port if anything throws.
            opened = true;

            // Proving read: P0.00, which every model has.
            mod1.setDataType(0);
            mod1.setDataQty(1);
            mod1.setDataAddr(1);
            mod1.setFunction(link::ModbusControl::ReadHoldingRegisters);
            mod1.setMsgTimeOut(provingTimeOut_);
            mod1.setAction(1);
            link->waitWhileBusy();

            // A control still busy after the wait counts as no answer, just like a non-zero
            // status. The connection is closed again so the link is not left half set up.
            if (mod1.Busy() || mod1.Status() != 0) {
                resetPointer();
                ctx_.prompter.ask({QStringLiteral("Drive Not Found."),
                                   QStringLiteral("Drive not found. Please check your settings."),
                                   PromptIcon::Exclamation, PromptButtons::Ok, PromptAnswer::Ok});
                link->CloseConnection();
                opened = false;
            } else {
                if (shell != nullptr) {
                    // Panel 4 gets the node, the table's mode text and the control's Settings(),
                    // e.g. "Node 5 - RTU MODE-" followed by those settings.
                    shell->setStatusPanel(4, QStringLiteral("Node ") + QString::number(address) +
                                                 QStringLiteral(" - ") + QLatin1String(protocol.modeText) +
                                                 QStringLiteral("-") + mod1.Settings() +
                                                 QStringLiteral("  "));
                    shell->setConnectionPicture(true);
                }
                resetPointer();
                ctx_.prompter.ask({QStringLiteral("Serial Connection Established"),
                                   QStringLiteral("Connected to Node ") + QString::number(address) +
                                       QStringLiteral(" using protocol settings:") + kLineBreak +
                                       protocolText,
                                   PromptIcon::Information, PromptButtons::Ok, PromptAnswer::Ok});
            }
        }
    } catch (const Failure& failure) {
        // Only a serial port that this click opened is closed; an OPC attempt or the link's
        // earlier state is left alone.
        if (opened && link != nullptr && link->Mod1.PortOpen()) {
            link->CloseConnection();
        }
        if (failure.number == err::InvalidProperty) {
            resetPointer();
            ctx_.prompter.ask({QStringLiteral("Com Error"),
                               QStringLiteral("Selected Com port does not exist or is in use by another "
                                              "application."),
                               PromptIcon::Critical, PromptButtons::Ok, PromptAnswer::Ok});
        } else {
            ctx_.errors.ErrHandler(failure.number, failure.description, loc("cmdConnect_Click"));
        }
    }
    // Reached on every path: BusyScope gives back what it took, the window is enabled again, and
    // Connect and close are allowed again.
    busy.restore();
    setEnabled(true);
    connecting_ = false;
}

// Called only from cmdConnect_Click, after it has checked that ctx_.link is set. An empty reason
// from connectOpc means the server answered for the device.
void CommSettingsWindow::connectOpcDevice() {
    DriveLink& link = *ctx_.link;
    ShellControl* shell = ctx_.errors.shell();
    const QString device = port_->currentText();
    // The server must answer for the device before the program says it is connected.
    const QString reason = link.connectOpc(device);
    if (shell != nullptr) {
        shell->resetPointer();
    }
    if (!reason.isEmpty()) {
        ctx_.errors.ErrorLog(QStringLiteral("OPC Server Not Present"), QStringLiteral("OPC"), 0, reason);
        ctx_.prompter.ask({QStringLiteral("Drive Not Found."),
                           QStringLiteral("Drive not found. Please check your settings."),
                           PromptIcon::Exclamation, PromptButtons::Ok, PromptAnswer::Ok});
        return;
    }
    // The status panel and the prompt show the link's own device prefix once it is connected.
    const QString prefix = link.OpcDevicePrefix();
    if (shell != nullptr) {
        shell->setStatusPanel(4, QStringLiteral("OPC Device ") + prefix + QStringLiteral("  "));
        shell->setConnectionPicture(true);
    }
    ctx_.prompter.ask({QStringLiteral("Ethernet Connection Established"),
                       QStringLiteral("Connected via Ethernet to ") + prefix, PromptIcon::Information,
                       PromptButtons::Ok, PromptAnswer::Ok});
    link.setConnectTable(QString());
}

// The returned browser holds pacer by reference, so pacer must outlive every window that uses it.
// A non-zero result from GetDevices gives no list, and reason then says why.
CommSettingsWindow::DeviceBrowser CommSettingsWindow::opcUaBrowser(const Pacer& pacer) {
    return [&pacer](const QString& progId, const QString& endpointUrl,
                    QString* reason) -> std::optional<QStringList> {
        QStringList devices;
        if (GetDevices(progId, endpointUrl, &devices, reason, true, pacer) != 0) {
            return std::nullopt;
        }
        return devices;
    };
}

// A missing link becomes a Failure, so the user sees it through the error handler.
void CommSettingsWindow::cmdDisconnect_Click() {
    try {
        if (ctx_.link == nullptr) {
            throw Failure(err::ObjectNotSet, QStringLiteral("The main window's drive link is not there"));
        }
        ctx_.link->CloseConnection();
    } catch (const Failure&) {
        report("cmdDisconnect_Click");
    }
}

// The sub-window is connected to closeRequested and closes, which runs closeEvent.
void CommSettingsWindow::cmdClose_Click() {
    try {
        if (ShellControl* shell = ctx_.errors.shell()) {
            shell->resetPointer();
        }
        emit closeRequested();
    } catch (const Failure&) {
        report("cmdClose_Click");
    }
}

// Setting unloaded_ makes connectionSubWindow skip this window while its sub-window is still
// listed and waiting for deletion.
void CommSettingsWindow::closeEvent(QCloseEvent* event) {
    // Unloading in the middle of the proving read would pull the window from under it.
    if (connecting_) {
        event->ignore();
        return;
    }
    unloaded_ = true;
    event->accept();
}

namespace {

// Returns the first sub-window that holds a connection window that is not unloaded, or null.
QMdiSubWindow* connectionSubWindow(const Frame& main) {
    for (QMdiSubWindow* sub : main.mdiArea()->subWindowList()) {
        auto* window = qobject_cast<CommSettingsWindow*>(sub->widget());
        if (window != nullptr && !window->unloaded()) {
            return sub;
        }
    }
    return nullptr;
}

} // namespace

// The open connection window, or null when none is open or the only one is closing.
CommSettingsWindow* connectionWindow(const Frame& main) {
    QMdiSubWindow* sub = connectionSubWindow(main);
    return sub != nullptr ? qobject_cast<CommSettingsWindow*>(sub->widget()) : nullptr;
}

// Each new window gets its own copy of browser, which the command's lambda holds.
void installConnectionWindow(Frame& main, AppContext& ctx, CommSettingsWindow::DeviceBrowser browser) {
    main.setCommand(QStringLiteral("mnuConnect"), [&main, &ctx, browser] {
        try {
            QMdiSubWindow* sub = connectionSubWindow(main);
            if (sub == nullptr) {
                auto* window = new CommSettingsWindow(ctx, browser);
                sub =
                    main.mdiArea()->addSubWindow(window, Qt::SubWindow | Qt::MSWindowsFixedSizeDialogHint |
                                                             Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
                // Closing deletes the window, so the next Connect builds a new one and reads the
                // catalogue again. The Fast choice lasts because it is kept in the link.
                sub->setAttribute(Qt::WA_DeleteOnClose, true);
                sub->setWindowIcon(artwork::programIcon());
                QObject::connect(window, &CommSettingsWindow::closeRequested, sub, &QMdiSubWindow::close);
            }
            // The sub-window is hidden and shown again, then raised and made active, so a window
            // that is already open comes to the front.
            sub->hide();
            sub->show();
            sub->raise();
            main.mdiArea()->setActiveSubWindow(sub);
        } catch (const Failure& failure) {
            ctx.errors.ErrHandler(failure.number, failure.description,
                                  QStringLiteral("frmMain, mnuConnect_Click"));
        }
    });
}

} // namespace velmont
