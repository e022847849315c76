#ifndef HALCON_HALCONC_H
#define HALCON_HALCONC_H
/* The C calling side of the runtime stand-in (libhalconc.so): operator calls step by step, and
 * the tuples that carry control values.
 *
 * A call: HcPreCall(operator, &call); inputs with HcStoreIO (iconic, from 1) and HcStoreIC*
 * (control, from 0); HcCall; outputs with HcStoreOO (iconic, from 1) and HcStoreOC* (control,
 * from 0); HcPostCall. Each output store and HcPostCall take the result so far and return it
 * unchanged, without touching the output, when it is not H_TRUE; HcPostCall accepts a null call.
 * Strings written by HcStoreOCS are cut to HC_STRING_SIZE bytes with the terminator.
 *
 * Tuples and object handles the calls hand out are the caller's (HtupleDestroy, HdbClear). */

#include "halcon/hdatabase.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct HProcCall* Hphandle;
typedef struct HtupleData* Htuple;

#define HC_STRING_SIZE 1024

/* ---- Tuples ---- */

VZ_EXPORT Htuple HtupleCreate(void);
VZ_EXPORT Htuple HtupleL(Hlong value);
VZ_EXPORT Htuple HtupleD(double value);
VZ_EXPORT Htuple HtupleS(const char* value);
VZ_EXPORT void HtupleDestroy(Htuple tuple);
VZ_EXPORT void HtupleAppendL(Htuple tuple, Hlong value);
VZ_EXPORT void HtupleAppendD(Htuple tuple, double value);
VZ_EXPORT void HtupleAppendS(Htuple tuple, const char* value);
VZ_EXPORT Hlong HtupleLength(Htuple tuple);
/* H_INT_PAR, H_REAL_PAR or H_STRING_PAR; 0 outside the tuple. */
VZ_EXPORT int32_t HtupleType(Htuple tuple, Hlong index);
/* The value at `index` (0, 0.0 or "" outside the tuple or for another type). */
VZ_EXPORT Hlong HtupleGetL(Htuple tuple, Hlong index);
VZ_EXPORT double HtupleGetD(Htuple tuple, Hlong index);
VZ_EXPORT const char* HtupleGetS(Htuple tuple, Hlong index);

/* ---- Calls ---- */

VZ_EXPORT Herror HcPreCall(Hlong op, Hphandle* call);
VZ_EXPORT Herror HcStoreIO(Hphandle call, int32_t par, Hobject object);
VZ_EXPORT Herror HcStoreICT(Hphandle call, int32_t par, Htuple value);
VZ_EXPORT Herror HcStoreICL(Hphandle call, int32_t par, Hlong value);
VZ_EXPORT Herror HcStoreICD(Hphandle call, int32_t par, double value);
VZ_EXPORT Herror HcStoreICS(Hphandle call, int32_t par, const char* value);
VZ_EXPORT Herror HcCall(Hphandle call);
/* *object receives a new handle. */
VZ_EXPORT Herror HcStoreOO(Hphandle call, int32_t par, Hobject* object, Herror result);
/* *value receives a new tuple when it is null, else its contents are replaced. */
VZ_EXPORT Herror HcStoreOCT(Hphandle call, int32_t par, Htuple* value, Herror result);
/* The first value of the output, which must be of that type. */
VZ_EXPORT Herror HcStoreOCL(Hphandle call, int32_t par, Hlong* value, Herror result);
VZ_EXPORT Herror HcStoreOCD(Hphandle call, int32_t par, double* value, Herror result);
VZ_EXPORT Herror HcStoreOCS(Hphandle call, int32_t par, char* value, Herror result);
VZ_EXPORT Herror HcPostCall(Hphandle call, Herror result);

#ifdef __cplusplus
}
#endif

#endif
