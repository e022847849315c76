/* Discovers cameras, connects the first one (or the one a parameter string names), reads and
 * writes a feature, grabs one image into a BMP file and saves the configuration. Works the same
 * on a real network and against the simulated camera. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vzcCameraLib/vzcCameraLib.h"

static int report(const char* what, uint32_t code) {
    char name[64], text[160];
    vzGetErrorString(code, name, text);
    printf("%s: 0x%08X %s (%s)\n", what, code, name, text);
    return code != 0;
}

int main(int argc, char** argv) {
    static vzdiscovery_t discovery;
    vzcamera_t camera;
    memset(&camera, 0, sizeof camera);
    uint32_t r = vzDiscovery(&discovery, 0);
    if (report("discovery", r))
        return 1;
    for (unsigned i = 0; i < (unsigned)(discovery.gevCount + discovery.u3vCount); ++i) {
        const vzcamera_info_t* c = &discovery.cameras[i];
        if (c->protocol == VZ_PROTOCOL_GEV)
            printf("%u: GigE Vision %s %s ip %s mac %s\n", i, c->gev->manufacturer, c->gev->model,
                   c->gev->ip, c->gev->mac);
        else
            printf("%u: USB3 Vision %s\n", i, c->u3v->deviceId);
    }
    if (argc > 1)
        r = vzConnectWithParamsString(&discovery, &camera, argv[1]);
    else
        r = vzConnect(discovery.cameras[0], &camera);
    if (report("connect", r))
        return 1;
    int64_t width = 0, height = 0;
    vzGetCameraFeatureInt(&camera, "Width", &width);
    vzGetCameraFeatureInt(&camera, "Height", &height);
    printf("image %lld x %lld\n", (long long)width, (long long)height);
    report("set PixelFormat", vzSetCameraFeatureEnum(&camera, "PixelFormat", "Mono8"));
    report("open stream", vzOpenStreamChannel(&camera));
    report("grab", vzGrab(&camera, 0));
    vzimage_t image;
    memset(&image, 0, sizeof image);
    image.data = malloc((size_t)(width * height));
    r = vzGetImageBuffer(&camera, &image);
    report("image", r);
    if (r == 0)
        report("save bmp",
               vzSaveToBmp("camera_demo.bmp", image.width, image.height, 8, image.data));
    report("freeze", vzFreeze(&camera));
    report("save config", vzSaveCurrentConfigToFile(&camera, "camera_demo.cfg"));
    report("load config", vzLoadConfigFromFile(&camera, "camera_demo.cfg"));
    report("disconnect", vzDisconnect(&camera));
    vzFreeDiscovery(&discovery);
    free(image.data);
    return 0;
}
