#ifndef HALCON_HBASE_H
#define HALCON_HBASE_H
/* Our stand-in for the image-processing runtime that extension packages plug into: the types and
 * codes shared by the package side (hpackage.h), the object database (hdatabase.h) and the
 * calling sides (halconc.h, HalconCpp.h).
 *
 * Two editions are built from one source: the standard one (libhalcon.so) and the XL one
 * (libhalconxl.so, compiled with VZ_HALCON_XL, which its users get with the library). They differ
 * only in the contour record: float points and a 32-bit count in the standard edition, double
 * points and a 64-bit count in XL. A process uses one edition. */

#include "platform/export.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t Herror;
typedef int64_t Hlong;
/* Key of a database entry (an object, an image or an object tuple); 0 is no entry. */
typedef uint64_t Hkey;
/* The running operator call, as the operator function receives it. */
typedef struct HProcCall* Hproc_handle;
typedef Herror (*HOperatorFunc)(Hproc_handle proc);

/* Results. 2 and 3 are answers, everything else an error. */
#define H_TRUE 2                       /* success */
#define H_FALSE 3                      /* the operator did not succeed; not an error */
#define H_ERR_WRONG_CONTROL_TYPE 1201  /* control value of a type the call does not take */
#define H_ERR_WRONG_CONTROL_COUNT 1401 /* number of control values outside what it takes */
#define H_ERR_WRONG_PARAMETER 1501     /* parameter number the operator does not have */
#define H_ERR_BAD_KEY 2101             /* key of no entry of the kind asked for */
#define H_ERR_MISSING_CHANNEL 2105     /* object without channel 1 */
#define H_ERR_UNKNOWN_OPERATOR 2201    /* operator number without an operator */
#define H_ERR_PACKAGE_NOT_LOADED 2205  /* the package's operators are not available */
#define H_ERR_PACKAGE_REFUSED 2210     /* registration call refused (package, index, version) */
#define H_ERR_WRONG_IMAGE_TYPE 3010    /* pixel type the call does not take */
#define H_ERR_WRONG_IMAGE_SIZE 3011    /* width or height below 1, or too many pixels */
#define H_ERR_NO_MEMORY 6001
#define H_ERR_WRONG_MEMORY 6002 /* memory the runtime did not hand out */
#define H_ERR_USER_FIRST 9000   /* the packages' own codes start here */

/* Pixel types. */
#define H_IMAGE_BYTE 1
#define H_IMAGE_REAL 4
#define H_IMAGE_UINT2 16

/* Control value types, also as masks of the types a parameter takes. */
#define H_INT_PAR 1
#define H_REAL_PAR 2
#define H_STRING_PAR 4
#define H_ANY_PAR 7

typedef struct {
    int32_t kind; /* H_IMAGE_* */
    union {
        uint8_t* b;
        float* f;
        uint16_t* u2;
        void* p;
    } pixel;
    int32_t width;
    int32_t height;
} Himage;

/* A run of a region: columns cb to ce (both included) of one row. */
typedef struct {
    int32_t row;
    int32_t cb;
    int32_t ce;
} Hrun;

/* A run-length region; rl holds num runs (room for num_max), sorted by row and column. */
typedef struct {
    Hlong num;
    Hlong num_max;
    Hrun* rl;
} Hrlregion;

#ifdef VZ_HALCON_XL
typedef double Hcoord;
typedef int64_t Hcount;
#else
typedef float Hcoord;
typedef int32_t Hcount;
#endif

/* An XLD contour of num points (row[i], col[i]). */
typedef struct {
    Hcount num;
    Hcoord* row;
    Hcoord* col;
} Hcont;

#define H_XLD_CONTOUR 5

typedef struct {
    union {
        Hlong l;
        double d;
        char* s;
    } par;
    int32_t type; /* H_INT_PAR, H_REAL_PAR or H_STRING_PAR */
} Hcpar;

#ifdef __cplusplus
}
#endif

#endif
