// The file choice offered for the device's GenICam file (XML or ZIP by its name), and the save of
// its features as an HTML page.
#include "tavrin_app/device_commands.h"

#include "tavrin_app/about.h"
#include "tavrin_app/html_export.h"
#include "tavrin_app/prompts.h"

namespace tavrin {

// Prepares two saves that start from the device's name. DeviceXmlSaveChoice lower-cases the file
// name from DeviceXmlName and lets that name decide between the ZIP and the XML filter and
// extension. SaveCameraFeaturesAsHtml asks for the target path first and only then runs the
// export, handing on the caller's save_xml.
XmlSaveChoice DeviceXmlSaveChoice(const std::string& device_name) {
    const QString name = QString::fromStdString(DeviceXmlName(device_name)).toLower();
    if (IsArchiveName(name.toStdString()))
        return {name, QtFileFilter("Zip Files (*.zip)|*.zip|All files (*.*)|*.*||"), "zip"};
    return {name, QtFileFilter("GenICam XML Files (*.xml)|*.xml|All files (*.*)|*.*||"), "xml"};
}

bool SaveCameraFeaturesAsHtml(QWidget* parent, AppPrompts& prompts, const std::string& device_name,
                              const std::function<void(const std::string& path)>& save_xml,
                              const QString& archive_password) {
    const std::string xml_name = DeviceXmlName(device_name);
    const QString html_path = prompts.saveFile(
        parent, "Save Device HTML", QString::fromStdString(ProposedHtmlName(xml_name)),
        QtFileFilter("GenICam HTML Files (*.html)|*.html|All files (*.*)|*.*||"), "html");
    // An empty path means no target was chosen, so nothing is exported and no message appears.
    if (html_path.isEmpty())
        return false;
    std::string error;
    if (ExportDeviceHtml(xml_name, save_xml, html_path.toStdString(),
                         archive_password.toStdString(), error))
        return true;
    // A failed export also returns false, but only after its reason has been shown.
    prompts.message(parent, AppTitle(), QString::fromStdString(error), MessageIcon::Error);
    return false;
}

} // namespace tavrin
