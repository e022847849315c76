// Zoom levels stepped by the wheel's direction within their limits, and the levels that show
// pixel values.
#include "zoom_rules.h"

namespace vzviewer {

bool wheelZoomsIn(int delta, bool wheelDownZoomsIn) {
    return (delta < 0 && wheelDownZoomsIn) || (delta > 0 && !wheelDownZoomsIn);
}

int stepZoomLevel(int level, bool zoomIn) {
    if (zoomIn)
        return level >= kMaxZoomLevel ? level : level + 1;
    return level <= kMinZoomLevel ? level : level - 1;
}

bool showsPixelValues(int level) {
    return level >= 5 && level <= 9;
}

QString zoomLabel(int level) {
    if (level > 0)
        return QString("%1/%2").arg(1 << level).arg(1);
    return QString("%1/%2").arg(1).arg(1 << -level);
}

} // namespace vzviewer
