// The main dialog's commands that save what the device describes: its GenICam file as it is
// ("Save GenICam XML...") and its features as an HTML page ("Save Camera Features as HTML...").
// The device's file is written by the caller's save function (the player's device XML save).
//
// GUI thread only.
#pragma once

#include <QString>

#include <functional>
#include <string>

class QWidget;

namespace tavrin {

class AppPrompts;

// The save dialog of "Save GenICam XML...": the device's name (a bare file name, "Default.xml"
// when empty) in lower case, and the ZIP or the XML filter and extension by that name.
struct XmlSaveChoice {
    QString name, filter, suffix;
};
XmlSaveChoice DeviceXmlSaveChoice(const std::string& device_name);

// "Save Camera Features as HTML...": asks for the page's path (title "Save Device HTML"), then
// writes the page from the description `save_xml` stores. Nothing on cancel; an error box with
// the reason when no page could be written. Whether a page was written.
bool SaveCameraFeaturesAsHtml(QWidget* parent, AppPrompts& prompts, const std::string& device_name,
                              const std::function<void(const std::string& path)>& save_xml,
                              const QString& archive_password);

} // namespace tavrin
