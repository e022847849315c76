// The plug-in fixture: the model's plug-in loaded by file name with its exports bound, opened on
// the simulated camera, and typed property access by tree path for the tests.
#include "model_testing/model_plugin_test.h"

#include <cstdlib>

namespace model_testing {

// Loads a model's plug-in as a shared library, binds its exports into a table of function pointers
// and drives port 0 through them. The order is load, open, property calls, close; the accessors
// call through the table unchecked, so they need a successful load first. Each accessor turns a
// path into a token and passes a value record to the plug-in. Traffic comes from the simulated
// camera's log, which is emptied after each reading. The 32-bit link variant reuses all this but
// keeps its own camera pointer, which hides the base one.
void ModelPluginTest::load(const std::string& model) {
    stem = model;
    const auto* data = simulators::ecam_models::find_model(model);
    ASSERT_NE(data, nullptr) << "no simulated camera " << model;
    simulators::ecam_models::register_model_camera(*data, &camera);
    ASSERT_NO_FATAL_FAILURE(load_plugin(model));
    ASSERT_NE(camera, nullptr);
}

void ModelPluginTest::load_plugin(const std::string& model, bool m_link) {
    stem = model;
    setenv("SERLINK_PORTS", "", 1);
    setenv("SERLINK_SIMULATED", model.c_str(), 1);
    lib = platform::dynload::Library(model + ".dll");
    ASSERT_TRUE(lib.is_loaded()) << platform::dynload::last_error();
// A missing export ends load_plugin at that name through the fatal assertion, leaving the later
// pointers null; hence callers wrap it in ASSERT_NO_FATAL_FAILURE.
#define VZ_MODEL_TEST_BIND(name)                                                                   \
    api.name = lib.function<decltype(&::name)>(#name);                                             \
    ASSERT_NE(api.name, nullptr) << #name;
    VZ_MODEL_TEST_BIND(vzPortInit)
    VZ_MODEL_TEST_BIND(vzDeviceOpen)
    VZ_MODEL_TEST_BIND(vzDeviceClose)
    VZ_MODEL_TEST_BIND(vzDevice_GetRoot)
    VZ_MODEL_TEST_BIND(vzProperty_ParseName)
    VZ_MODEL_TEST_BIND(vzProperty_GetFlags)
    VZ_MODEL_TEST_BIND(vzProperty_Select)
    VZ_MODEL_TEST_BIND(vzProperty_GetName)
    VZ_MODEL_TEST_BIND(vzProperty_GetType)
    VZ_MODEL_TEST_BIND(vzDevice_GetProperty)
    VZ_MODEL_TEST_BIND(vzDevice_SetProperty)
    VZ_MODEL_TEST_BIND(vzDevice_GetProperty_String)
    VZ_MODEL_TEST_BIND(vzDevice_SetProperty_String)
    VZ_MODEL_TEST_BIND(vzGetBaudRate)
    VZ_MODEL_TEST_BIND(vzIsBaudRateSupported)
    VZ_MODEL_TEST_BIND(vzSetBaudRate)
    if (m_link) {
        // Only the pair for the chosen link is bound; the other pair stays null and must not be
        // called.
        VZ_MODEL_TEST_BIND(vzRead2)
        VZ_MODEL_TEST_BIND(vzWrite2)
    } else {
        VZ_MODEL_TEST_BIND(vzRead)
        VZ_MODEL_TEST_BIND(vzWrite)
    }
#undef VZ_MODEL_TEST_BIND
    int count = 0;
    ASSERT_EQ(api.vzPortInit(&count), 0);
    ASSERT_EQ(count, 1);
}

void ModelPluginTest::open() {
    ASSERT_EQ(api.vzDeviceOpen(0), 0);
    // Null when load_plugin() was called directly, and for the 32-bit link fixture, whose camera
    // is held in the derived class.
    if (camera)
        camera->clear_log();
}

void ModelPluginTest::close() {
    // Null if loading failed before this export was bound, or if the test already called close()
    // before TearDown() does so again.
    if (api.vzDeviceClose)
        api.vzDeviceClose(0);
    // The pointers lead into the library, so they are dropped before it is unloaded, and the
    // device is closed while its code is still loaded.
    api = PluginApi{};
    camera = nullptr;
    lib = platform::dynload::Library(); // unloaded: the next load starts afresh
}

void ModelPluginTest::TearDown() {
    close();
}

PropertyToken ModelPluginTest::token(const char* path) {
    const PropertyToken t = api.vzProperty_ParseName(0, path);
    // A non-fatal check, since a fatal assertion cannot be used in a function that returns a
    // value; the caller carries on with token 0.
    EXPECT_NE(t, 0u) << stem << ": " << path;
    return t;
}

StatusCode ModelPluginTest::set(const char* path, int32_t type, int32_t value, int32_t* applied) {
    VZValue v{};
    v.type = type;
    v.value.i = value;
    const StatusCode s = api.vzDevice_SetProperty(0, token(path), &v);
    // Read back from the same record the plug-in was given, whatever the status, so a value it
    // adjusted shows up here.
    if (applied)
        *applied = v.value.i;
    return s;
}

StatusCode ModelPluginTest::set_float(const char* path, float f, float* applied) {
    VZValue v{};
    v.type = VZ_FLOAT;
    v.value.f = f;
    const StatusCode s = api.vzDevice_SetProperty(0, token(path), &v);
    if (applied)
        *applied = v.value.f;
    return s;
}

StatusCode ModelPluginTest::set_text(const char* path, const char* text) {
    VZValue v{};
    v.type = VZ_STRING;
    v.value.p = const_cast<char*>(text);
    return api.vzDevice_SetProperty(0, token(path), &v);
}

StatusCode ModelPluginTest::command(const char* path) {
    VZValue v{};
    v.type = VZ_COMMAND;
    return api.vzDevice_SetProperty(0, token(path), &v);
}

int32_t ModelPluginTest::get_int(const char* path, StatusCode* status) {
    VZValue v{};
    const StatusCode s = api.vzDevice_GetProperty(0, token(path), &v);
    if (status)
        *status = s;
    // The record starts zeroed, so a failed read that leaves it untouched yields 0; pass `status`
    // to tell that from a real 0.
    return v.value.i;
}

float ModelPluginTest::get_float(const char* path, StatusCode* status) {
    VZValue v{};
    const StatusCode s = api.vzDevice_GetProperty(0, token(path), &v);
    if (status)
        *status = s;
    return v.value.f;
}

std::string ModelPluginTest::get_text(const char* path, StatusCode* status) {
    // Room for 127 characters and the terminating zero.
    char text[128] = {};
    const StatusCode s = api.vzDevice_GetProperty_String(0, token(path), text, sizeof text);
    if (status)
        *status = s;
    return text;
}

bool ModelPluginTest::inactive(const char* path) {
    return (api.vzProperty_GetFlags(0, token(path)) & VZ_FLAG_INACTIVE) != 0;
}

std::vector<Transfer> ModelPluginTest::traffic() {
    auto t = transfers(camera->received());
    camera->clear_log();
    return t;
}

void MModelPluginTest::load(const std::string& model) {
    const auto* data = simulators::mcam::find_model(model);
    ASSERT_NE(data, nullptr) << "no simulated camera " << model;
    simulators::mcam::register_model_camera(*data, &camera);
    ASSERT_NO_FATAL_FAILURE(load_plugin(model, true));
    // This is the derived pointer; the base class's `camera` stays null throughout.
    ASSERT_NE(camera, nullptr);
}

void MModelPluginTest::open() {
    ASSERT_NO_FATAL_FAILURE(ModelPluginTest::open());
    // The base open() sees only its own null pointer and so clears nothing here.
    camera->clear_log();
    camera->clear_writes();
}

void MModelPluginTest::TearDown() {
    ModelPluginTest::TearDown();
    // The base TearDown() calls the base close(), which is not virtual and resets only the base
    // pointer.
    camera = nullptr;
}

std::vector<Transfer> MModelPluginTest::traffic() {
    auto t = m_transfers(camera->received());
    camera->clear_log();
    camera->clear_writes();
    return t;
}

} // namespace model_testing
