/*
 * Loads a camera library at run time and gives tests a ready grabber on the simulated board.
 * Library opens the file and looks up its exports by name, so a test calls them through function
 * pointers without linking to the library. GrabberTest holds one Library and one grabber: create()
 * must run before set() and get(), which pass the stored grabber to the library. TearDown frees
 * the grabber first, then lets the board fixture clean up, and the library is unloaded last, when
 * the test object is destroyed.
 */
#pragma once
// A camera library loaded by file name over the simulated board.
#include "board_fixture.h"
#include "usb2grabber/fg_struct.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace usb2grabber::testing {

using usb2grabber::FgStruct;

// The exports a test calls, looked up in one library.
struct Library {
    void* handle = nullptr;
    // F is the pointer type of the export. dlsym knows no types, so a signature that differs from
    // the library's is not noticed here. An unknown name is reported as a test failure and yields
    // null, which must not be called.
    template <class F>
    F fn(const char* name) const {
        void* p = ::dlsym(handle, name);
        EXPECT_NE(p, nullptr) << name;
        return reinterpret_cast<F>(p);
    }
    // RTLD_NOW resolves all functions at load time, so an unresolved one fails here and not in the
    // middle of a test. RTLD_LOCAL keeps the library's symbols from serving others loaded later.
    explicit Library(const char* path) : handle(::dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
        if (!handle)
            ADD_FAILURE() << ::dlerror();
    }
    ~Library() {
        if (handle)
            ::dlclose(handle);
    }
    // A copy would close the same handle twice.
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // Members are initialised in the order they are declared, so handle must stay above these
    // pointers for the lookups to find an open library.
    FgStruct* (*InitLocal)(int32_t, int32_t, int32_t*) = fn<decltype(InitLocal)>("Fg_InitLocal");
    int32_t (*FreeGrabber)(FgStruct*) = fn<decltype(FreeGrabber)>("Fg_FreeGrabber");
    int32_t (*Info)(int32_t, int32_t, int32_t, char*) = fn<decltype(Info)>("Info");
    int32_t (*getLastErrorNumber)() = fn<decltype(getLastErrorNumber)>("Fg_getLastErrorNumber");
    const char* (*getLastErrorDescription)() =
        fn<decltype(getLastErrorDescription)>("Fg_getLastErrorDescription");
    int32_t (*sendSoftwareTrigger)(FgStruct*) =
        fn<decltype(sendSoftwareTrigger)>("Fg_sendSoftwareTrigger");
    int32_t (*setFlash)(FgStruct*, int32_t) = fn<decltype(setFlash)>("Fg_setFlash");
    int32_t (*getLoadAppletId)(FgStruct*) = fn<decltype(getLoadAppletId)>("Fg_getLoadAppletId");
    int32_t (*getSerialNumber)(FgStruct*) = fn<decltype(getSerialNumber)>("Fg_getSerialNumber");
    int32_t (*setParameter)(FgStruct*, int32_t, const void*,
                            int32_t) = fn<decltype(setParameter)>("Fg_setParameter");
    int32_t (*getParameter)(FgStruct*, int32_t, void*,
                            int32_t) = fn<decltype(getParameter)>("Fg_getParameter");
    void* (*AllocMemEx)(FgStruct*, int32_t, int32_t) = fn<decltype(AllocMemEx)>("Fg_AllocMemEx");
    int32_t (*FreeMemEx)(FgStruct*, void*) = fn<decltype(FreeMemEx)>("Fg_FreeMemEx");
    int32_t (*AddMem)(FgStruct*, void*, int32_t, int32_t,
                      void*) = fn<decltype(AddMem)>("Fg_AddMem");
    int32_t (*DelMem)(FgStruct*, void*, int32_t) = fn<decltype(DelMem)>("Fg_DelMem");
    int32_t (*AcquireEx)(FgStruct*, int32_t, int32_t, int32_t,
                         void*) = fn<decltype(AcquireEx)>("Fg_AcquireEx");
    int32_t (*stopAcquireEx)(FgStruct*, int32_t, void*,
                             int32_t) = fn<decltype(stopAcquireEx)>("Fg_stopAcquireEx");
    int32_t (*getLastPicNumberEx)(FgStruct*, int32_t) =
        fn<decltype(getLastPicNumberEx)>("Fg_getLastPicNumberEx");
    int32_t (*getLastPicNumberBlockingEx)(FgStruct*, int32_t, int32_t, int32_t) =
        fn<decltype(getLastPicNumberBlockingEx)>("Fg_getLastPicNumberBlockingEx");
    int32_t (*getImageEx)(FgStruct*, int32_t, int32_t, int32_t, int32_t,
                          void*) = fn<decltype(getImageEx)>("Fg_getImageEx");
    void* (*getImagePtrEx)(FgStruct*, int32_t, int32_t,
                           void*) = fn<decltype(getImagePtrEx)>("Fg_getImagePtrEx");
    int32_t (*getStatusEx)(FgStruct*, int32_t, int32_t, int32_t,
                           void*) = fn<decltype(getStatusEx)>("Fg_getStatusEx");
    int32_t (*setStatusEx)(FgStruct*, int32_t, int32_t, int32_t,
                           void*) = fn<decltype(setStatusEx)>("Fg_setStatusEx");
    int32_t (*saveConfig)(FgStruct*, const char*) = fn<decltype(saveConfig)>("Fg_saveConfig");
    int32_t (*loadConfig)(FgStruct*, const char*) = fn<decltype(loadConfig)>("Fg_loadConfig");
};

// One camera library loaded by file name over the simulated board.
class GrabberTest : public SimulatedBoardTest {
protected:
    explicit GrabberTest(const char* library = COLOUR_LIBRARY) : lib_(library) {}

    void TearDown() override {
        // Tests that never called create(), or that freed the grabber and cleared the pointer,
        // have nothing to free.
        if (fg_)
            lib_.FreeGrabber(fg_);
        SimulatedBoardTest::TearDown();
    }

    // Creates the grabber and clears the register log its creation left.
    FgStruct* create() {
        int32_t e = 0;
        fg_ = lib_.InitLocal(0, 248, &e);
        EXPECT_NE(fg_, nullptr);
        EXPECT_EQ(e, 0);
        control().clear_register_log();
        return fg_;
    }

    // The library receives only an address, so T must be the type the parameter expects. A plain 1
    // for a double parameter would pass four bytes where eight are read.
    template <class T>
    int32_t set(int32_t id, T value) {
        return lib_.setParameter(fg_, id, &value, 0);
    }
    // The return code is dropped. A read that fails without writing gives back `in`, so a test can
    // pass a telling start value.
    template <class T>
    T get(int32_t id, T in = T{}, int32_t port = 0) {
        lib_.getParameter(fg_, id, &in, port);
        return in;
    }

    Library lib_;
    FgStruct* fg_ = nullptr;
};

} // namespace usb2grabber::testing
