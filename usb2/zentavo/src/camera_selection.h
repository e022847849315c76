#pragma once
// Choosing the camera library: makers and types from the `Info` answers of the libraries in the
// camera-library folder, and binding the chosen one.
#include <QComboBox>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

class MyWindow;

// What one library answers.
struct LibraryInfo {
    QString path, maker, type;
    int colour = 0;
    uint32_t kind = 0;
};

// The libraries of a folder, in listing order (largest file first); files that do not load or
// have no `Info` are left out.
std::vector<LibraryInfo> listLibraries(const QString& folder);
// Makers once each, sorted.
QStringList makersOf(const std::vector<LibraryInfo>& libs);
// The path of the last library answering maker and type, or nothing.
std::optional<QString> libraryFor(const std::vector<LibraryInfo>& libs, const QString& maker,
                                  const QString& type);

class DialogKameraAuswahl : public QWidget {
    Q_OBJECT
public:
    DialogKameraAuswahl(MyWindow* main, QWidget* parent, const QString& name, Qt::WindowFlags f);

    void fillMakerList();
    bool loadCameraByMakerAndType(const QString& maker, const QString& type);
    bool noLibraryFound() const { return none_found_; }
    QString chosenPath() const { return path_; }
    QComboBox* makers() const { return makers_; }
    QComboBox* types() const { return types_; }
    QComboBox* devices() const { return devices_; }

public slots:
    QString getDLLPath();
    void findDLL(QStringList& list);
    void setCBoxCBoxKammeraTyp(const QString& maker);
    void selectBWCams();
    void selectColorCams();
    void OK();
    void ABBRECHEN();
    void initKameraAuswahl() {}
    void ComboChange(const QString&);
    void ConfigLoad();

signals:
    void signalFramgrabberIsConfig(int);
    void signalConfigLoad();
    void signalKeypressed(int);

protected:
    void mouseMoveEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void closeEvent(QCloseEvent*) override;

private:
    void filtered(int colour);
    bool bind(const QString& path);
    void setUpDisplays();
    void showBindError();

    MyWindow* main_;
    QComboBox *makers_, *types_, *devices_;
    QPushButton *bw_, *colour_;
    QString path_;
    std::vector<LibraryInfo> shown_; // the libraries the type list was filled from
    int device_ = 0;
    bool none_found_ = true;
    uint16_t board_kind_[8] = {}, features_[8] = {};
};
