// The C calling side over the runtime's call records.
#include "halcon/halconc.h"

#include "halcon/call_core.h"

#include <algorithm>
#include <cstring>

// Puts a C interface on the call records of hstandin: the handle goes straight to its functions,
// and control values travel in this wrapper around a hstandin::Tuple. Scalar inputs become
// one-value tuples; scalar outputs pass through store_single and single_output, which check count
// and type before the caller's variable is written. Callers hand the result from one output store
// to the next and on to HcPostCall, so the first failure skips the later loads and the record is
// still ended.
struct HtupleData {
    hstandin::Tuple values;
};

namespace {

// Gives null for a null tuple or an index outside it, which lets the getters share one check. The
// pointer leads into the vector, so an append may invalidate it.
const hstandin::Value* at(Htuple tuple, Hlong index) {
    if (!tuple || index < 0 || static_cast<size_t>(index) >= tuple->values.size())
        return nullptr;
    return &tuple->values[static_cast<size_t>(index)];
}

Htuple tuple_of(hstandin::Value v) {
    Htuple t = HtupleCreate();
    t->values.push_back(std::move(v));
    return t;
}

// The single value of control output `par`, of type `type`.
Herror single_output(Hphandle call, int32_t par, int32_t type, hstandin::Value& value) {
    hstandin::Tuple t;
    const Herror r = hstandin::load_control(call, par, &t);
    if (r != H_TRUE)
        return r;
    // An empty output and one with several values are both refused; nothing is cut down to a first
    // value.
    if (t.size() != 1)
        return H_ERR_WRONG_CONTROL_COUNT;
    // Types must match exactly: an integer output asked for as a real fails instead of being
    // converted.
    if (t.front().type != type)
        return H_ERR_WRONG_CONTROL_TYPE;
    value = std::move(t.front());
    return H_TRUE;
}

// Passes a failure through; else hands the single value of control output `par` to `store`.
template <class Store>
Herror store_single(Hphandle call, int32_t par, int32_t type, Herror result, Store store) {
    if (result != H_TRUE)
        return result;
    hstandin::Value v;
    const Herror r = single_output(call, par, type, v);
    // Runs only after both checks, so on failure the caller's variable keeps its old value.
    if (r == H_TRUE)
        store(v);
    return r;
}

} // namespace

Htuple HtupleCreate(void) {
    return new HtupleData;
}

Htuple HtupleL(Hlong value) {
    return tuple_of(hstandin::make_value(value));
}

Htuple HtupleD(double value) {
    return tuple_of(hstandin::make_value(value));
}

Htuple HtupleS(const char* value) {
    return tuple_of(hstandin::make_value(value));
}

void HtupleDestroy(Htuple tuple) {
    delete tuple;
}

void HtupleAppendL(Htuple tuple, Hlong value) {
    if (tuple)
        tuple->values.push_back(hstandin::make_value(value));
}

void HtupleAppendD(Htuple tuple, double value) {
    if (tuple)
        tuple->values.push_back(hstandin::make_value(value));
}

void HtupleAppendS(Htuple tuple, const char* value) {
    if (tuple)
        tuple->values.push_back(hstandin::make_value(value));
}

Hlong HtupleLength(Htuple tuple) {
    return tuple ? static_cast<Hlong>(tuple->values.size()) : 0;
}

int32_t HtupleType(Htuple tuple, Hlong index) {
    const hstandin::Value* v = at(tuple, index);
    return v ? v->type : 0;
}

Hlong HtupleGetL(Htuple tuple, Hlong index) {
    const hstandin::Value* v = at(tuple, index);
    // No conversion here either: a stored 2.5 reads as 0. HtupleType tells a stored 0 from a
    // mismatch.
    return v && v->type == H_INT_PAR ? v->l : 0;
}

double HtupleGetD(Htuple tuple, Hlong index) {
    const hstandin::Value* v = at(tuple, index);
    return v && v->type == H_REAL_PAR ? v->d : 0.0;
}

const char* HtupleGetS(Htuple tuple, Hlong index) {
    const hstandin::Value* v = at(tuple, index);
    // The text belongs to the tuple; copy it before appending to the tuple or destroying it.
    return v && v->type == H_STRING_PAR ? v->s.c_str() : "";
}

Herror HcPreCall(Hlong op, Hphandle* call) {
    return hstandin::begin_call(op, call);
}

Herror HcStoreIO(Hphandle call, int32_t par, Hobject object) {
    return hstandin::store_object(call, par, object);
}

Herror HcStoreICT(Hphandle call, int32_t par, Htuple value) {
    // A null tuple is stored as an empty one. The values are copied, so the caller still owns its
    // tuple.
    return hstandin::store_control(call, par, value ? value->values : hstandin::Tuple{});
}

Herror HcStoreICL(Hphandle call, int32_t par, Hlong value) {
    return hstandin::store_control(call, par, {hstandin::make_value(value)});
}

Herror HcStoreICD(Hphandle call, int32_t par, double value) {
    return hstandin::store_control(call, par, {hstandin::make_value(value)});
}

Herror HcStoreICS(Hphandle call, int32_t par, const char* value) {
    return hstandin::store_control(call, par, {hstandin::make_value(value)});
}

Herror HcCall(Hphandle call) {
    return hstandin::run_call(call);
}

Herror HcStoreOO(Hphandle call, int32_t par, Hobject* object, Herror result) {
    if (result != H_TRUE)
        return result;
    return hstandin::load_object(call, par, object);
}

Herror HcStoreOCT(Hphandle call, int32_t par, Htuple* value, Herror result) {
    if (result != H_TRUE)
        return result;
    // A null destination is an error here, whereas the scalar stores below skip the write and
    // still answer H_TRUE.
    if (!value)
        return H_ERR_WRONG_PARAMETER;
    // Loaded into a local first, so a failed load leaves the caller's tuple as it was.
    hstandin::Tuple t;
    const Herror r = hstandin::load_control(call, par, &t);
    if (r != H_TRUE)
        return r;
    // An existing tuple keeps its handle and only its values are replaced, so other copies of the
    // handle see the new ones.
    if (!*value)
        *value = HtupleCreate();
    (*value)->values = std::move(t);
    return H_TRUE;
}

Herror HcStoreOCL(Hphandle call, int32_t par, Hlong* value, Herror result) {
    return store_single(call, par, H_INT_PAR, result, [value](const hstandin::Value& v) {
        if (value)
            *value = v.l;
    });
}

Herror HcStoreOCD(Hphandle call, int32_t par, double* value, Herror result) {
    return store_single(call, par, H_REAL_PAR, result, [value](const hstandin::Value& v) {
        if (value)
            *value = v.d;
    });
}

Herror HcStoreOCS(Hphandle call, int32_t par, char* value, Herror result) {
    return store_single(call, par, H_STRING_PAR, result, [value](const hstandin::Value& v) {
        if (!value)
            return;
        // Leaves one byte for the terminator: of a 2000-byte string, 1023 bytes are copied and
        // value[1023] becomes 0.
        const size_t n = std::min(v.s.size(), static_cast<size_t>(HC_STRING_SIZE - 1));
        std::memcpy(value, v.s.data(), n);
        value[n] = '\0';
    });
}

Herror HcPostCall(Hphandle call, Herror result) {
    // Runs whatever the result, so a failed call also frees its record; the handle must not be
    // used afterwards.
    hstandin::end_call(call);
    return result;
}
