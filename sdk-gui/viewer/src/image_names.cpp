// File stems made safe from a model name, extensions by file type, and numbered image file names.
#include "image_names.h"

namespace vzviewer {

QString safeFileStem(const QString& modelName) {
    QString out;
    out.reserve(modelName.size());
    for (const QChar c : modelName)
        out +=
            (c == '/' || c == '\\' || c.unicode() < 0x20 || c.unicode() == 0x7f) ? QChar('_') : c;
    while (out.contains(".."))
        out.replace("..", "__");
    return out;
}

QString imageExtension(int fileType) {
    switch (fileType) {
    case 1:
        return ".raw";
    case 2:
        return ".bmp";
    case 3:
        return ".png";
    default:
        return {};
    }
}

QString imageFileName(const QString& directory, const QString& modelName, int counter,
                      int fileType) {
    const QString path = directory.isEmpty() ? QString() : directory + "/";
    return path + QString("%1_image_").arg(safeFileStem(modelName)) + QString::number(counter) +
           imageExtension(fileType);
}

} // namespace vzviewer
