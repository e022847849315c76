#ifndef HALCON_HPACKAGE_H
#define HALCON_HPACKAGE_H
/* The package side of the runtime stand-in: what an extension package calls to register its
 * operators and what its operator functions call on the running call `proc`.
 *
 * Parameter numbers: iconic inputs and outputs, control inputs and control outputs are each
 * numbered from 1. Objects and images are database entries named by keys. Memory handed out
 * here belongs to the runtime: images from HNewImage and temporary regions are freed when the
 * call ends unless a put adopted them; HXAlloc memory and contours stay until freed.
 *
 * Operators run one at a time; the calls below take the runtime's lock where they touch shared
 * state. */

#include "halcon/hbase.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Packages: registration ---- */

/* Reserves `operators` operator numbers for the package `package_id` (the number the runtime
 * gave its HXPkgInit) and writes the first one to *offset. `version` is
 * (major << 16) + (minor << 8) + patch of the runtime the package was built for; a newer one than
 * 12.0.2 is refused. */
VZ_EXPORT Herror HXPkgOpenId(int32_t package_id, int32_t version, int32_t flags, int32_t operators,
                             int32_t* offset);

/* Sets one field of the package's operator `index` (0-based). The value arguments depend on the
 * field: 4 (name) and 5 (C function name): const char*; 7 (control types; sub-index 0 inputs,
 * 1 outputs): int32_t sub-index, const char*; 10, 11, 12: int32_t sub-index, Hlong;
 * 50 (function): HOperatorFunc; every other field: Hlong. Fields 0 to 3 are the numbers of
 * iconic inputs, iconic outputs, control inputs and control outputs. */
VZ_EXPORT Herror HXPkgSetOpInfo(int32_t package_id, int32_t index, int32_t field, ...);

#define H_OPINFO_ICONIC_IN 0
#define H_OPINFO_ICONIC_OUT 1
#define H_OPINFO_CONTROL_IN 2
#define H_OPINFO_CONTROL_OUT 3
#define H_OPINFO_NAME 4
#define H_OPINFO_C_NAME 5
#define H_OPINFO_CONTROL_TYPES 7
#define H_OPINFO_CLASS 8
#define H_OPINFO_FUNCTION 50
#define H_OPINFO_LANGUAGE 51

/* ---- Errors and messages ---- */

/* Reports a failed call `call` at file:line with its code; proc may be null. */
VZ_EXPORT void HProcessErr(Hproc_handle proc, const char* call, const char* file, int32_t line,
                           Herror code);
/* Prints a low-level error message (standard error). */
VZ_EXPORT void IOPrintErrorMessage(const char* message);
/* Sets the extended error text of the running call. */
VZ_EXPORT Herror HSetErrText(Hproc_handle proc, const char* text);

/* Non-zero: low-level error messages are printed. 0 at start. */
VZ_EXPORT extern int32_t HDoLowError;
/* Non-zero: memory tracing is on (packages then allocate with HXAllocMemCheck). 0 at start. */
VZ_EXPORT extern int32_t HTraceMemory;

/* ---- Control parameters ---- */

/* Reads between min and max values of control input `par`, each of a type in `type_mask`, into
 * values[0..count-1]. Strings are copied into the call's string memory (HPAllocStringMem), cut
 * to what is left of it; without string memory they point into the call's input. */
VZ_EXPORT Herror HPGetCPar(Hproc_handle proc, int32_t par, int32_t type_mask, Hcpar* values,
                           Hlong min, Hlong max, Hlong* count);
/* Writes `count` values to control output `par` (strings are copied). */
VZ_EXPORT Herror HPPutCPar(Hproc_handle proc, int32_t par, const Hcpar* values, Hlong count);
/* Reserves `size` bytes of string memory for the strings HPGetCPar reads next. */
VZ_EXPORT Herror HPAllocStringMem(Hproc_handle proc, size_t size);

/* ---- Globals ---- */

#define H_GLOBAL_GET 0
#define H_GV_INPUT_OBJECTS 7     /* number of objects of iconic input `par` */
#define H_GV_NO_OBJECT_RESULT 44 /* what an operator answers when called without objects */

VZ_EXPORT Herror HAccessGlVar(Hproc_handle proc, int32_t variable, int32_t access, Hlong* value,
                              int32_t par);

/* ---- Iconic objects ---- */

/* *empty: non-zero when no iconic input holds an object. */
VZ_EXPORT Herror HNoInpObj(Hproc_handle proc, int32_t* empty);
/* Non-zero when iconic input `par` has an object number `num` (from 1). */
VZ_EXPORT int32_t HCheckInpObjNum(Hproc_handle proc, int32_t par, Hlong num);
/* Key of object `num` of iconic input `par`; 0 when there is none. */
VZ_EXPORT Herror HPGetObj(Hproc_handle proc, int32_t par, Hlong num, Hkey* object);
/* Key of channel `comp` (from 1) of an image object; 0 when it has none. */
VZ_EXPORT Herror HPGetComp(Hproc_handle proc, Hkey object, int32_t comp, Hkey* image);
VZ_EXPORT Herror HPGetImage(Hproc_handle proc, Hkey image, Himage* out);
/* A new image object without channels and with an empty domain, appended to iconic output
 * `par`. */
VZ_EXPORT Herror HPCrObj(Hproc_handle proc, int32_t par, Hkey* object);
/* Pixels for a new image; the call owns them until a put adopts them. */
VZ_EXPORT Herror HNewImage(Hproc_handle proc, Himage* image, int32_t kind, int32_t width,
                           int32_t height);
/* Puts an image as channel `comp` of `object` (replacing what was there). Without copy the
 * pixels must come from HNewImage and are adopted. */
VZ_EXPORT Herror HPPutDImage(Hproc_handle proc, Hkey object, int32_t comp, const Himage* image,
                             int32_t copy, Hkey* key);
/* Stores an image on its own; HPDefObj then makes it a channel of an object. */
VZ_EXPORT Herror HPPutImage(Hproc_handle proc, const Himage* image, int32_t copy, Hkey* key);
VZ_EXPORT Herror HPDefObj(Hproc_handle proc, Hkey object, Hkey image, int32_t comp);
/* Sets the domain of `object` to the rectangle of width x height from (0, 0). */
VZ_EXPORT Herror HPPutRect(Hproc_handle proc, Hkey object, int32_t width, int32_t height);
/* Sets the domain of `object` to `region` (copied). */
VZ_EXPORT Herror HPPutDRL(Hproc_handle proc, Hkey object, const Hrlregion* region);

/* ---- Memory ---- */

VZ_EXPORT Herror HXAlloc(Hproc_handle proc, size_t size, void** memory);
VZ_EXPORT Herror HXAllocMemCheck(Hproc_handle proc, size_t size, const char* file, int32_t line,
                                 void** memory);
VZ_EXPORT Herror HXFree(Hproc_handle proc, void* memory);

/* ---- Regions ---- */

/* A temporary region with room for `runs` runs (it grows when a call needs more). */
VZ_EXPORT Herror HXAllocRLNumTmp(Hproc_handle proc, Hrlregion** region, Hlong runs);
VZ_EXPORT Herror HXFreeRLTmp(Hproc_handle proc, Hrlregion* region);
/* Sets `region` to rows row1..row2 and columns col1..col2. */
VZ_EXPORT Herror HRLRectangle1(Hproc_handle proc, Hrlregion* region, int32_t row1, int32_t col1,
                               int32_t row2, int32_t col2);
/* Sets `result` (which may be `domain`) to the pixels of `domain` whose value in `image` lies in
 * [min, max]. Byte and real images. */
VZ_EXPORT Herror IPFRLThresh(Hproc_handle proc, const Himage* image, const Hrlregion* domain,
                             double min, double max, Hrlregion* result);

/* ---- XLD ---- */

typedef Herror (*HXLDFreeProc)(Hproc_handle proc, void* xld);

/* A contour of `points` points (num = points). */
VZ_EXPORT Herror HAllocXLDCont(Hproc_handle proc, Hcont** contour, Hcount points);
VZ_EXPORT Herror HXLDFreeContour(Hproc_handle proc, void* contour);
/* Appends an XLD object holding `xld` (of type H_XLD_CONTOUR) to iconic output `par`; the object
 * owns it from then on and frees it with `free_proc`. */
VZ_EXPORT Herror HPCrXLD(Hproc_handle proc, int32_t par, void* xld, int32_t type,
                         const Hkey* parents, int32_t parent_count, HXLDFreeProc free_proc,
                         Hkey* key);

#ifdef __cplusplus
}
#endif

#endif
