#pragma once

#include "link/PortMap.h"

#include <QMap>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velmont {

class AppContext;
class CatalogueConnection;
class Pacer;
class Frame;

// frmCommSettings: how to reach a drive (port, speed, protocol and node address), and the
// Connect that opens the serial link and proves it with one read of P0.00.
class CommSettingsWindow final : public QWidget {
    Q_OBJECT
public:
    // Asks an OPC server, named and where it is reached, for its devices: the device names
    // ("Channel1.Device1"), or nothing with a reason.
    using DeviceBrowser = std::function<std::optional<QStringList>(
        const QString& progId, const QString& endpointUrl, QString* reason)>;
    // The browser of the OPC UA route: a browse of the server's channels and devices, system
    // groups left out.
    static DeviceBrowser opcUaBrowser(const Pacer& pacer);

    // Framing and mode of one entry of the protocol list, by position.
    struct Protocol {
        int plcMode;
        const char* settingsSuffix;
        const char* modeText;
    };
    static const Protocol kProtocols[6];
    // The first list position that is an OPC device rather than a serial port.
    static constexpr int kFirstOpcDevice = link::PortMap::PortCount;

    // The browser is how the OPC route lists its devices; without one no server is offered.
    explicit CommSettingsWindow(AppContext& ctx, DeviceBrowser browser = {});

    QComboBox* cmbOPCVer() const { return opcVer_; }
    QComboBox* cmbPort() const { return port_; }
    QComboBox* cmbSpeed() const { return speed_; }
    QComboBox* cmbProtocol() const { return protocol_; }
    QComboBox* cmbEthernet() const { return ethernet_; }
    QLineEdit* txtAddress() const { return address_; }
    QCheckBox* chkFast() const { return fast_; }
    QLabel* lblCom() const { return lblCom_; }
    QLabel* lblDevice() const { return lblDevice_; }
    QLineEdit* txtPort() const { return txtPort_; }
    QLineEdit* txtSpeed() const { return txtSpeed_; }
    QLineEdit* txtProtocol() const { return txtProtocol_; }
    QString opcDevicePrefix() const { return opcDevicePrefix_; }
    // Closed and waiting for the frame to delete it.
    bool unloaded() const { return unloaded_; }

    // The reply time-out of the proving read; 3000 ms unless a test shortens it.
    void setProvingTimeOut(int milliseconds) { provingTimeOut_ = milliseconds; }

    void cmbOPCVer_Click();
    void cmbPort_Click();
    void cmdConnect_Click();
    void cmdDisconnect_Click();
    void cmdClose_Click();

protected:
    void closeEvent(QCloseEvent* event) override;

signals:
    // Close was pressed: the frame unloads the window.
    void closeRequested();

private:
    void Form_Load();
    void cmbSpeed_Click();
    void cmbProtocol_Click();
    // A list that lost its selection takes the mirrored text back.
    void restoreSelection(QComboBox* list, const QLineEdit* mirror, const char* location);
    void showDevice(int position);
    // Connect to the OPC device chosen in the port list.
    void connectOpcDevice();
    // Logs the failure being handled with this window's location text.
    void report(const char* location);

    AppContext& ctx_;
    DeviceBrowser browser_;
    link::PortMap ports_;
    QString opcDevicePrefix_;
    // Where each OPC server of the catalogue is reached, by its identifier.
    QMap<QString, QString> endpoints_;
    int provingTimeOut_ = 3000;
    bool connecting_ = false;
    bool unloaded_ = false;

    QComboBox* opcVer_ = nullptr;
    QLabel* lblCom_ = nullptr;
    QComboBox* port_ = nullptr;
    QLabel* lblDevice_ = nullptr;
    QLabel* lblSpeed_ = nullptr;
    QComboBox* speed_ = nullptr;
    QLabel* lblProtocol_ = nullptr;
    QComboBox* protocol_ = nullptr;
    QComboBox* ethernet_ = nullptr;
    QLabel* lblAddress_ = nullptr;
    QLineEdit* address_ = nullptr;
    QCheckBox* fast_ = nullptr;
    QPushButton* connect_ = nullptr;
    QPushButton* disconnect_ = nullptr;
    QPushButton* close_ = nullptr;
    QLineEdit* txtPort_ = nullptr;
    QLineEdit* txtSpeed_ = nullptr;
    QLineEdit* txtProtocol_ = nullptr;
};

// Routes Drive > Connect and the toolbar's Go Online to the connection window: hidden and shown
// again, created on first use and after Close. The browser goes to every window it creates.
void installConnectionWindow(Frame& main, AppContext& ctx, CommSettingsWindow::DeviceBrowser browser = {});
// The connection window while it is loaded, else null.
CommSettingsWindow* connectionWindow(const Frame& main);

} // namespace velmont
