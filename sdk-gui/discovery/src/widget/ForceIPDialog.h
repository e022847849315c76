// "Force IP": the adapter's configuration and the camera's new IP address, mask and gateway.
#pragma once

#include <QDialog>

#include <array>
#include <string>

class QLineEdit;

// Adapter MAC, IP, mask, gateway; camera MAC, new IP, new mask, new gateway.
struct VZNetworkData {
    std::array<std::string, 8> values;
};

class ForceIPDialog : public QDialog {
    Q_OBJECT
public:
    explicit ForceIPDialog(QWidget* parent = nullptr);
    void setValues(const VZNetworkData& data);
    QLineEdit* edit(int position) const { return edits_[static_cast<std::size_t>(position)]; }

signals:
    void ConfigureIP(VZNetworkData& networkData);

public slots:
    void OnConfigureIP();

private:
    std::array<QLineEdit*, 8> edits_{};
};
