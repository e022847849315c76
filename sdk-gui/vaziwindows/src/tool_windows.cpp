// The serial terminal and bridge manager windows as Qt widgets, and the provider that opens them
// on the GUI thread.
#include "vazi/tool_windows.h"

#include "qtcall/owner.h"
#include "vazi/bridges.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// Holds the tool window's widget through a QPointer. If something else deletes the widget first,
// the pointer turns null, so IsOpen answers false and the destructor deletes nothing.
class View : public PvGenBrowserView {
public:
    // Showing happens here, so title, shortcut and owner have to be set on the widget before a
    // View is made from it.
    explicit View(QWidget* widget) : widget_(widget) { widget_->show(); }
    ~View() override { delete widget_.data(); }
    // A closed widget is only hidden and lives on until the View goes, so visibility is what tells
    // open from closed.
    bool IsOpen() const override { return widget_ != nullptr && widget_->isVisible(); }
    QWidget* widget() const { return widget_; }

private:
    QPointer<QWidget> widget_;
};

// The lambdas below keep the raw terminal pointer, and the timer uses it for as long as the widget
// exists, so the terminal has to outlive the widget.
QWidget* terminal_window(PvSerialTerminalWnd* terminal) {
    auto* w = new QWidget;
    auto* shown = new QPlainTextEdit(w);
    shown->setObjectName("received");
    shown->setReadOnly(true);
    auto* line = new QLineEdit(w);
    line->setObjectName("line");
    auto* send = new QPushButton("Send", w);
    send->setObjectName("send");
    auto* row = new QHBoxLayout;
    row->addWidget(line);
    row->addWidget(send);
    auto* layout = new QVBoxLayout(w);
    layout->addWidget(shown);
    layout->addLayout(row);
    // Shared by the button and the Return key. The text goes out exactly as typed, with no line
    // end added here, and the line is cleared whatever Send returns.
    auto transmit = [terminal, line] {
        terminal->Send(line->text().toStdString().c_str());
        line->clear();
    };
    QObject::connect(send, &QPushButton::clicked, w, transmit);
    QObject::connect(line, &QLineEdit::returnPressed, w, transmit);
    // The timer is a child of the window, so it stops when the widget is deleted, not when the
    // window is closed: a hidden terminal window keeps on reading.
    auto* poll = new QTimer(w);
    QObject::connect(poll, &QTimer::timeout, w, [terminal, shown] {
        PvString got;
        if (terminal->Receive(got, 0).IsOK() && !got.str().empty()) {
            // insertPlainText writes at the text cursor, which a click in the read-only pane can
            // move. Without this step new data could land in the middle of the old.
            shown->moveCursor(QTextCursor::End);
            // Each carriage return becomes a line break, so "PONG\r" adds one line, while "\r\n"
            // would give two breaks.
            shown->insertPlainText(QString::fromStdString(got.str()).replace('\r', '\n'));
        }
    });
    poll->start(50);
    return w;
}

// Covers bridge 0 only. The manager and bridge pointers are captured by the handlers, so both have
// to stay valid while the widget lives.
QWidget* camera_bridges_window(PvCameraBridgeManagerWnd* manager) {
    auto* w = new QWidget;
    auto* layout = new QVBoxLayout(w);
    auto* status = new QLabel(QString::fromStdString(manager->GetStatusText().str()), w);
    status->setObjectName("status");
    status->setWordWrap(true);
    layout->addWidget(status);
    PvCameraBridge* bridge = manager->GetBridge(0);
    // Without a bridge the window holds the status text alone, and no control exists that could
    // call through the null pointer.
    if (bridge == nullptr)
        return w;
    auto refresh = [manager, status] {
        status->setText(QString::fromStdString(manager->GetStatusText().str()));
    };
    auto* pocl = new QCheckBox("Power over Camera Link (PoCL)", w);
    pocl->setObjectName("pocl");
    pocl->setEnabled(PvCameraBridge::IsPoCLSupported(bridge->GetDevice()));
    // The initial state is set before toggled is connected, so opening the window does not write
    // the setting back to the device.
    pocl->setChecked(PvCameraBridge::IsPoCLEnabled(bridge->GetDevice()));
    QObject::connect(pocl, &QCheckBox::toggled, w, [bridge](bool on) {
        PvCameraBridge::SetPoCLEnabled(bridge->GetDevice(), on);
    });
    layout->addWidget(pocl);
    auto* templates = new QComboBox(w);
    templates->setObjectName("templates");
    PvStringList list;
    bridge->GetCLProtocolTemplates(list);
    for (std::uint32_t i = 0; i < list.GetSize(); ++i)
        templates->addItem(QString::fromStdString(list.GetItem(i)->str()));
    layout->addWidget(templates);
    auto* protocol = new QPushButton("Connect with template", w);
    protocol->setObjectName("connectTemplate");
    // The result of the connection attempt is not looked at here; the user learns the outcome from
    // the status text, which refresh reads anew from the manager. refresh is captured by copy
    // because the local one ends with this function.
    QObject::connect(protocol, &QPushButton::clicked, w, [bridge, templates, refresh] {
        bridge->ConnectCLProtocol(templates->currentText().toStdString().c_str(), PvString());
        refresh();
    });
    auto* gencp = new QPushButton("Connect as GenCP camera", w);
    gencp->setObjectName("connectGenCP");
    QObject::connect(gencp, &QPushButton::clicked, w, [bridge, refresh] {
        bridge->ConnectGenCP(PvString());
        refresh();
    });
    layout->addWidget(protocol);
    layout->addWidget(gencp);
    return w;
}

// The ports are listed once, when the window is built. Each gets a check box whose handler holds
// its own copy of the port value.
QWidget* serial_bridges_window(PvSerialBridgeManagerWnd* manager) {
    auto* w = new QWidget;
    auto* layout = new QVBoxLayout(w);
    auto* status = new QLabel(QString::fromStdString(manager->GetStatusText().str()), w);
    status->setObjectName("status");
    layout->addWidget(status);
    for (std::uint32_t i = 0; i < manager->GetPortCount(); ++i) {
        const PvDeviceSerial port = manager->GetPort(i);
        auto* box = new QCheckBox(QString("Port %1").arg(static_cast<int>(port)), w);
        box->setObjectName(QString("port%1").arg(static_cast<int>(port)));
        // Set before the handler is connected, so that showing an enabled bridge does not enable
        // it a second time.
        box->setChecked(manager->IsBridgeEnabled(port));
        QObject::connect(box, &QCheckBox::toggled, w, [manager, port, box, status](bool on) {
            manager->SetBridgeEnabled(port, on);
            // The name is read after the switch, since it depends on the new state. With a name X,
            // port 0 reads "Port 0: X"; with an empty name it falls back to "Port 0".
            const std::string name = manager->GetBridgeName(port).str();
            box->setText(QString("Port %1%2")
                             .arg(static_cast<int>(port))
                             .arg(name.empty() ? QString() : ": " + QString::fromStdString(name)));
            status->setText(QString::fromStdString(manager->GetStatusText().str()));
        });
        layout->addWidget(box);
    }
    return w;
}

} // namespace

namespace vazi {

void InstallToolWindows() {
    PvSetToolWindowProvider([](const PvToolWindowRequest& r) -> std::unique_ptr<PvGenBrowserView> {
        // The first pointer that is set in the request picks the window, in the order terminal,
        // camera bridges, serial bridges. A request with none of them yields null and no view.
        QWidget* w = r.terminal         ? terminal_window(r.terminal)
                     : r.camera_bridges ? camera_bridges_window(r.camera_bridges)
                     : r.serial_bridges ? serial_bridges_window(r.serial_bridges)
                                        : nullptr;
        if (w == nullptr)
            return nullptr;
        w->setWindowTitle(QString::fromStdString(r.title));
        // Escape closes it as its close button does, like every dialog's.
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), w);
        // Window context makes the key work whichever child has the focus, such as the terminal's
        // input line.
        escape->setContext(Qt::WindowShortcut);
        QObject::connect(escape, &QShortcut::activated, w, &QWidget::close);
        // The owner is set while the widget is still hidden, because the View made next shows it
        // at once and takes over its deletion.
        vzqt::setOwner(w, vzqt::ownerWidget(r.parent));
        return std::make_unique<View>(w);
    });
}

QWidget* ToolWindowWidget(PvGenBrowserView* view) {
    // The cast gives null both for a null view and for one that another provider made, so callers
    // have to check the result.
    auto* v = dynamic_cast<View*>(view);
    return v != nullptr ? v->widget() : nullptr;
}

} // namespace vazi
