// Call records: the calling machinery's side (begin, store, run, load, end) and the control
// parameters, globals and error text as the operator sees them.
#include "runtime.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace hstandin {

namespace {

// Keeps the record of an operator call from begin_call to end_call and gives the operator its view
// of the control values. begin_call sizes the slots, the store functions fill the inputs, run_call
// runs the operator's function and the load functions move the results out. During the run the
// operator reads with HPGetCPar and answers with HPPutCPar. The record owns a reference to each
// stored input object and to each output object not yet loaded. The settings, error text and
// counters below are shared by all calls and guarded by this mutex.
std::mutex g_settings_mutex;
Herror g_no_object_result = H_TRUE;
// Text of the latest run that set one; a later run without text leaves it in place.
std::string g_last_error_text;
// Calls begun per operator number, whether or not they were run or succeeded.
std::map<Hlong, Hlong> g_calls;

bool in_range(int32_t par, size_t count) {
    return par >= 0 && static_cast<size_t>(par) < count;
}

// Copies a string input into the call's string memory, cut to what is left of it.
char* string_in_memory(HProcCall* call, const std::string& s) {
    // Without string memory the operator gets a pointer into the record's own input value, which
    // lasts until that input is stored again or the call ends.
    if (call->stringMemory.empty())
        return const_cast<char*>(s.c_str());
    if (call->stringLeft == 0)
        return nullptr;
    // One byte is kept for the terminator. With 8 bytes left, a string of 10 characters is cut to
    // 7 and leaves 0, so the next string gets a null pointer and HPGetCPar returns
    // H_ERR_NO_MEMORY.
    const size_t n = std::min(s.size(), call->stringLeft - 1);
    char* at = call->stringCursor;
    std::memcpy(at, s.data(), n);
    at[n] = '\0';
    call->stringCursor += n + 1;
    call->stringLeft -= n + 1;
    return at;
}

} // namespace

Value make_value(Hlong l) {
    Value v;
    v.type = H_INT_PAR;
    v.l = l;
    return v;
}

Value make_value(double d) {
    Value v;
    v.type = H_REAL_PAR;
    v.d = d;
    return v;
}

Value make_value(const char* s) {
    Value v;
    v.type = H_STRING_PAR;
    v.s = s ? s : "";
    return v;
}

Herror begin_call(Hlong op, HProcCall** call) {
    if (!call)
        return H_ERR_WRONG_PARAMETER;
    *call = nullptr;
    if (op == 0)
        load_packages();
    auto record = std::make_unique<HProcCall>();
    // An unknown operator is not counted; the unique_ptr frees the record and *call stays null.
    if (!find_operator(op, record->info))
        return H_ERR_UNKNOWN_OPERATOR;
    record->op = op;
    {
        std::lock_guard lock(g_settings_mutex);
        ++g_calls[op];
    }
    // The counts are, in order, input objects, output objects, input controls and output controls.
    // Later steps check their parameter numbers against these sizes, so the slots must not be
    // resized afterwards.
    record->inputs.assign(static_cast<size_t>(record->info.counts[0]), 0);
    record->outputs.resize(static_cast<size_t>(record->info.counts[1]));
    record->controlIn.resize(static_cast<size_t>(record->info.counts[2]));
    record->controlOut.resize(static_cast<size_t>(record->info.counts[3]));
    *call = record.release();
    return H_TRUE;
}

Herror store_object(HProcCall* call, int32_t par, Hobject object) {
    // Object parameters count from 1, but store_control and load_control count from 0. The
    // operator's side counts both from 1, so control 0 stored here is parameter 1 in HPGetCPar.
    if (!call || !in_range(par - 1, call->inputs.size()))
        return H_ERR_WRONG_PARAMETER;
    // Key 0 is accepted as an input without objects; any other key must name a tuple.
    if (object != 0 && !database().tuple(object))
        return H_ERR_BAD_KEY;
    Hkey& slot = call->inputs[static_cast<size_t>(par - 1)];
    if (slot != 0)
        database().release(slot);
    if (object != 0)
        database().retain(object);
    slot = object;
    return H_TRUE;
}

Herror store_control(HProcCall* call, int32_t par, Tuple values) {
    if (!call || !in_range(par, call->controlIn.size()))
        return H_ERR_WRONG_PARAMETER;
    call->controlIn[static_cast<size_t>(par)] = std::move(values);
    return H_TRUE;
}

Herror run_call(HProcCall* call) {
    if (!call)
        return H_ERR_WRONG_PARAMETER;
    const Herror result = call->info.function(call);
    if (!call->errorText.empty()) {
        std::lock_guard lock(g_settings_mutex);
        g_last_error_text = call->errorText;
    }
    if (result != H_TRUE) {
        // Outputs of a call that did not succeed are dropped.
        for (std::vector<Hkey>& objects : call->outputs) {
            for (Hkey k : objects)
                database().release(k);
            // Emptied so that end_call does not release the same keys again.
            objects.clear();
        }
        for (Tuple& t : call->controlOut)
            t.clear();
    }
    return result;
}

Herror load_object(HProcCall* call, int32_t par, Hobject* object) {
    if (!call || !object || !in_range(par - 1, call->outputs.size()))
        return H_ERR_WRONG_PARAMETER;
    // The slot's references pass to the new tuple, so nothing is retained, and the slot is emptied
    // to keep end_call from releasing them. Loading the same parameter twice gives an empty tuple
    // the second time.
    std::vector<Hkey>& objects = call->outputs[static_cast<size_t>(par - 1)];
    *object = database().add_tuple(std::move(objects));
    objects.clear();
    return H_TRUE;
}

Herror load_control(HProcCall* call, int32_t par, Tuple* values) {
    if (!call || !values || !in_range(par, call->controlOut.size()))
        return H_ERR_WRONG_PARAMETER;
    *values = std::move(call->controlOut[static_cast<size_t>(par)]);
    call->controlOut[static_cast<size_t>(par)].clear();
    return H_TRUE;
}

Hlong call_operator(const HProcCall* call) {
    return call ? call->op : -1;
}

std::string call_error_text(const HProcCall* call) {
    return call ? call->errorText : std::string();
}

void end_call(HProcCall* call) {
    if (!call)
        return;
    // Deletes the record on return, after the releases below. String memory and new images that
    // were not put into the database go with it.
    std::unique_ptr<HProcCall> record(call);
    for (Hkey k : record->inputs)
        if (k != 0)
            database().release(k);
    for (const std::vector<Hkey>& objects : record->outputs)
        for (Hkey k : objects)
            database().release(k);
    for (Hkey k : record->looseImages)
        database().release(k);
    count_leftover_regions(record->temporaryRegions.size());
}

std::string error_text(Herror code) {
    return "error #" + std::to_string(code);
}

void set_no_object_result(Herror result) {
    std::lock_guard lock(g_settings_mutex);
    g_no_object_result = result;
}

Hlong calls_of(Hlong op) {
    std::lock_guard lock(g_settings_mutex);
    // Looks up with find, since indexing would add an entry for an operator that was not called.
    auto it = g_calls.find(op);
    return it == g_calls.end() ? 0 : it->second;
}

std::string last_error_text() {
    std::lock_guard lock(g_settings_mutex);
    return g_last_error_text;
}

Herror no_object_result() {
    std::lock_guard lock(g_settings_mutex);
    return g_no_object_result;
}

} // namespace hstandin

using hstandin::Value;

// The count and all types are checked before the first value is written, so those errors leave
// values untouched. The caller's array needs room for max entries. With min 1 and max 2, an input
// of 3 values gives H_ERR_WRONG_CONTROL_COUNT.
Herror HPGetCPar(Hproc_handle proc, int32_t par, int32_t type_mask, Hcpar* values, Hlong min,
                 Hlong max, Hlong* count) {
    if (!proc || !values || !hstandin::in_range(par - 1, proc->controlIn.size()))
        return H_ERR_WRONG_PARAMETER;
    const hstandin::Tuple& t = proc->controlIn[static_cast<size_t>(par - 1)];
    const Hlong n = static_cast<Hlong>(t.size());
    if (n < min || n > max)
        return H_ERR_WRONG_CONTROL_COUNT;
    // The mask may combine types: H_INT_PAR | H_REAL_PAR lets a mix of both through, and a single
    // string among them rejects the whole parameter.
    for (const Value& v : t)
        if ((v.type & type_mask) == 0)
            return H_ERR_WRONG_CONTROL_TYPE;
    for (Hlong i = 0; i < n; ++i) {
        const Value& v = t[static_cast<size_t>(i)];
        values[i].type = v.type;
        if (v.type == H_INT_PAR) {
            values[i].par.l = v.l;
        } else if (v.type == H_REAL_PAR) {
            values[i].par.d = v.d;
        } else {
            values[i].par.s = hstandin::string_in_memory(proc, v.s);
            if (!values[i].par.s)
                return H_ERR_NO_MEMORY;
        }
    }
    if (count)
        *count = n;
    return H_TRUE;
}

Herror HPPutCPar(Hproc_handle proc, int32_t par, const Hcpar* values, Hlong count) {
    if (!proc || !hstandin::in_range(par - 1, proc->controlOut.size()) || count < 0 ||
        (count > 0 && !values))
        return H_ERR_WRONG_PARAMETER;
    // Built apart from the record, so an unknown type in the middle leaves the earlier output as
    // it was. On success the new values replace that output and are not appended to it.
    hstandin::Tuple t;
    for (Hlong i = 0; i < count; ++i) {
        switch (values[i].type) {
        case H_INT_PAR:
            t.push_back(hstandin::make_value(values[i].par.l));
            break;
        case H_REAL_PAR:
            t.push_back(hstandin::make_value(values[i].par.d));
            break;
        case H_STRING_PAR:
            t.push_back(hstandin::make_value(values[i].par.s));
            break;
        default:
            return H_ERR_WRONG_CONTROL_TYPE;
        }
    }
    proc->controlOut[static_cast<size_t>(par - 1)] = std::move(t);
    return H_TRUE;
}

Herror HPAllocStringMem(Hproc_handle proc, size_t size) {
    if (!proc || size == 0)
        return H_ERR_WRONG_PARAMETER;
    std::unique_ptr<char[]> memory;
    try {
        memory = std::make_unique<char[]>(size);
    } catch (const std::bad_alloc&) {
        return H_ERR_NO_MEMORY;
    }
    // Strings read from now on go to the start of this block. Older blocks stay in stringMemory
    // until the call ends, so pointers already handed out keep working, but what was left of them
    // is no longer used.
    proc->stringCursor = memory.get();
    proc->stringLeft = size;
    proc->stringMemory.push_back(std::move(memory));
    return H_TRUE;
}

Herror HAccessGlVar(Hproc_handle proc, int32_t variable, int32_t access, Hlong* value,
                    int32_t par) {
    if (!proc || !value || access != H_GLOBAL_GET)
        return H_ERR_WRONG_PARAMETER;
    switch (variable) {
    case H_GV_NO_OBJECT_RESULT:
        *value = hstandin::no_object_result();
        return H_TRUE;
    case H_GV_INPUT_OBJECTS: {
        if (!hstandin::in_range(par - 1, proc->inputs.size()))
            return H_ERR_WRONG_PARAMETER;
        // An input without a tuple counts as 0 objects and is no error.
        const hstandin::TupleEntry* t =
            hstandin::database().tuple(proc->inputs[static_cast<size_t>(par - 1)]);
        *value = t ? static_cast<Hlong>(t->objects.size()) : 0;
        return H_TRUE;
    }
    default:
        return H_ERR_WRONG_PARAMETER;
    }
}

Herror HSetErrText(Hproc_handle proc, const char* text) {
    if (!proc)
        return H_ERR_WRONG_PARAMETER;
    // Null clears the text. A text set here is published by run_call and takes the place of the
    // plain error number in the exception that check throws.
    proc->errorText = text ? text : "";
    return H_TRUE;
}
