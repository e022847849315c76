#ifndef VELZORAPACKAGE_VELZORAPACKAGE_H
#define VELZORAPACKAGE_VELZORAPACKAGE_H
/* The extension package VelzoraPackage (and its XL edition VelzoraPackagexl): camera properties
 * through the camera configuration library, Kroval demodulation and laser-line detection, as
 * 15 operators of the runtime. The runtime loads the package and calls HXPkgInit once; the
 * operators run one at a time. The camera operators are also exported by name. */

#include "halcon/hpackage.h"

#ifdef __cplusplus
extern "C" {
#endif

VZ_EXPORT Herror HXPkgInit(int32_t package_id);
/* The runtime number of the package's operator 0; negative before HXPkgInit. */
VZ_EXPORT int32_t HVelzoraPackageGetOffset(void);

VZ_EXPORT Herror CIPvzGetCameraPropertyS(Hproc_handle proc);
VZ_EXPORT Herror CIPvzGetCameraPropertyI(Hproc_handle proc);
VZ_EXPORT Herror CIPvzGetCameraPropertyF(Hproc_handle proc);
VZ_EXPORT Herror CIPvzSetCameraProperty(Hproc_handle proc);
VZ_EXPORT Herror CIPvzInitUsb(Hproc_handle proc);
VZ_EXPORT Herror CIPvzClosePort(Hproc_handle proc);
VZ_EXPORT Herror CIPvzOpenPort(Hproc_handle proc);
VZ_EXPORT Herror CIPvzGetPropertyInfo(Hproc_handle proc);
VZ_EXPORT Herror CIPvzGetNumProperties(Hproc_handle proc);
VZ_EXPORT Herror CIPvzGetPortInfo(Hproc_handle proc);
VZ_EXPORT Herror CIPvzGetNumPort(Hproc_handle proc);
VZ_EXPORT Herror CIPvzGetVersion(Hproc_handle proc);

#ifdef __cplusplus
}
#endif

#endif
