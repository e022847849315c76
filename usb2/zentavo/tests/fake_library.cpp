// A camera library for the viewer's tests: the exports it binds, with answers the test sets
// through fake_set, and picture buffers it fills itself. Built in variants (maker, type, colour,
// initialisation status, which exports exist).
#include "platform/export.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace {

// Stands in for the camera library and keeps what the tests need in one shared state. A test sets
// answers with fake_set, the viewer then calls the Fg_ exports, and these return those answers and
// count their calls, which fake_calls reads back. Parameters the viewer writes land in the same
// map as those the test sets, so either side can read the other's. Picture buffers appear with
// Fg_AllocMemEx, and the state lasts as long as the library stays loaded.
struct Fake {
    std::map<std::pair<int32_t, int32_t>, int32_t> params; // (id, port)
    std::map<int32_t, int32_t> calls;                      // by fake call id
    std::vector<std::vector<uint8_t>> buffers;
    int32_t last_picture[2] = {0, 0};
    int32_t stop_result = 0, start_result = 0, free_result = 0;
    int32_t saved = 0;
};
Fake& fake() {
    static Fake f;
    return f;
}

struct Record {
    void* slot[62];
};

} // namespace

// Test controls: answers by parameter id (id 230: newest picture of the port; -1: start result;
// -2: stop result; -3: Fg_FreeMemEx result); calls counted by the same ids.
VZ_C_API void fake_set(int32_t id, int32_t port, int32_t value) {
    // Only the lowest bit of the port picks the entry, so port 2 shares that of port 0. Ids
    // without a branch of their own land in params, among them -10, which Fg_AllocMemEx reads as
    // its order to fail.
    if (id == 230)
        fake().last_picture[port & 1] = value;
    else if (id == -1)
        fake().start_result = value;
    else if (id == -2)
        fake().stop_result = value;
    else if (id == -3)
        fake().free_result = value;
    else
        fake().params[{id, port}] = value;
}
VZ_C_API int32_t fake_calls(int32_t id) {
    return fake().calls[id];
}
// Pictures count from 1, and a number outside the buffers gives null. Fg_getImagePtrEx wraps such
// a number round instead.
VZ_C_API uint8_t* fake_buffer(int32_t picture) {
    auto& b = fake().buffers;
    return picture >= 1 && size_t(picture) <= b.size() ? b[size_t(picture - 1)].data() : nullptr;
}

#ifndef FAKE_NO_INFO
VZ_C_API int32_t Info(int32_t query, int32_t, int32_t, char* out) {
    switch (query) {
    case 512:
        std::strcpy(out, FAKE_MAKER);
        return 0;
    case 768:
        std::strcpy(out, FAKE_TYPE);
        return 0;
    case 848:
        return FAKE_COLOUR;
    case 2304:
        std::memset(out, 0, 4);
        return 0;
    default:
        return 0;
    }
}
#endif

#ifdef FAKE_INITIALISE
VZ_C_API void* Fg_InitialiseCamera(int32_t board, int32_t, int32_t* status) {
    ++fake().calls[1];
    *status = FAKE_STATUS;
    static int object;
    return board == 7 ? nullptr : &object;
}
#else
VZ_C_API void* Fg_InitLocal(int32_t board, int32_t size, int32_t* status) {
    ++fake().calls[1];
    *status = FAKE_STATUS;
    // 248 is 62 slots of four bytes. The record allocated below has 62 pointers, so it is larger
    // where pointers take eight bytes.
    if (FAKE_STATUS < 0 || size != 248)
        return nullptr;
    auto* r = static_cast<Record*>(std::calloc(1, sizeof(Record)));
    static int object;
    r->slot[0] = &object;
    (void)board;
    return r;
}
#endif

VZ_C_API int32_t Fg_FreeGrabber(void* fg) {
    ++fake().calls[29];
#ifndef FAKE_INITIALISE
    // Only the record of Fg_InitLocal comes from calloc. Fg_InitialiseCamera hands out a static
    // object, which must never reach free.
    std::free(fg);
#else
    (void)fg;
#endif
    return 0;
}

VZ_C_API int32_t Fg_setParameter(void*, int32_t id, const void* value, int32_t port) {
    ++fake().calls[11];
    int32_t v = 0;
    std::memcpy(&v, value, sizeof v);
    fake().params[{id, port}] = v;
    return 0;
}

VZ_C_API int32_t Fg_getParameter(void*, int32_t id, void* value, int32_t port) {
    ++fake().calls[12];
    // The caller's value goes in as a picture number and comes back as that picture's stamp. For
    // picture 3 the test sets id 22023 on the same port; a stamp never set reads as 0.
    if (id == 22020) {
        int32_t picture = 0;
        std::memcpy(&picture, value, sizeof picture);
        const int32_t stamp = fake().params[{22020 + picture, port}];
        std::memcpy(value, &stamp, sizeof stamp);
        return 0;
    }
    // This answer is an eight-byte double, so the caller's variable must have that room; the other
    // ids copy four bytes.
    if (id == 90) {
        const double fps = 25.0;
        std::memcpy(value, &fps, sizeof fps);
        return 0;
    }
    auto it = fake().params.find({id, port});
    // A parameter nobody has set fails with the number Fg_getLastErrorNumber gives, and the
    // caller's value stays untouched.
    if (it == fake().params.end())
        return -2070;
    std::memcpy(value, &it->second, sizeof(int32_t));
    return 0;
}

VZ_C_API int32_t Fg_getLastErrorNumber() {
    return -2070;
}
VZ_C_API const char* Fg_getLastErrorDescription() {
    return "fake error";
}

VZ_C_API void* Fg_AllocMemEx(void*, int32_t total, int32_t count) {
    ++fake().calls[42];
    if (count <= 0 || total <= 0 || fake().params[{-10, 0}] == 1)
        return nullptr;
    // Replaces the earlier buffers, so pointers into them end here. The total is shared out
    // evenly: 1000 bytes for 4 pictures give 250 each. A refused call returns before this and
    // keeps the old ones.
    fake().buffers.assign(size_t(count), std::vector<uint8_t>(size_t(total / count)));
    return &fake();
}
// Leaves the buffers in place whatever the result, so fake_buffer still works until the next
// allocation.
VZ_C_API int32_t Fg_FreeMemEx(void*, void*) {
    ++fake().calls[27];
    return fake().free_result;
}
VZ_C_API void* Fg_getImagePtrEx(void*, int32_t picture, int32_t, void* memory) {
    if (!memory)
        return nullptr;
    const int32_t n = static_cast<int32_t>(fake().buffers.size());
    // Picture numbers run round the ring of n buffers. With n = 4, picture 5 gives index 0 again;
    // picture 0 gives -1 % 4 = -1, plus 4 is index 3. The last modulo is for numbers such as -3,
    // where the sum is 4 itself.
    return n ? fake().buffers[size_t((picture - 1) % n + (picture >= 1 ? 0 : n)) % size_t(n)].data()
             : nullptr;
}
VZ_C_API int32_t Fg_AcquireEx(void*, int32_t, int32_t, int32_t, void*) {
    ++fake().calls[52];
    return fake().start_result;
}
VZ_C_API int32_t Fg_stopAcquireEx(void*, int32_t, void*, int32_t) {
    ++fake().calls[53];
    return fake().stop_result;
}
VZ_C_API int32_t Fg_getImageEx(void*, int32_t, int32_t, int32_t port, int32_t, void*) {
    ++fake().calls[57];
    // Answers at once with the picture set last, without waiting for a new one.
    return fake().last_picture[port & 1];
}
// The library's part of a configuration file, written straight into the file named.
VZ_C_API int32_t Fg_saveConfig(void*, const char* file) {
    std::FILE* f = std::fopen(file, "w");
    if (!f)
        return -1;
    const bool written = std::fputs("[Kamerasektion]\nHersteller='Velzora';\n", f) >= 0;
    // fclose stands first so that the file is closed even after a failed write; it also reports an
    // error that shows only when the buffer is flushed.
    return std::fclose(f) == 0 && written ? 0 : -1;
}
VZ_C_API int32_t Fg_loadConfig(void*, const char*) {
    return 0;
}
VZ_C_API int32_t Fg_doDialog(void*, int32_t, void*, int32_t, int32_t, int32_t) {
    return 0;
}
VZ_C_API int32_t Fg_closeDialog(void*) {
    return 0;
}
VZ_C_API int32_t Fg_isOpenDialog(void*) {
    return 0;
}
