#pragma once
// A camera library loaded by file name over a simulated board, with its own machine store and
// synthetic bit files; the board's register log read back as trigger-register writes.
#include "halvusb/halvusb.h"
#include "usb2grabber/fg_struct.h"

#include "platform/clock.h"
#include "platform/temp_dir.h"
#include "platform/wdm/host.h"
#include "usb2board/system.h"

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
    template <class F>
    F fn(const char* name) const {
        void* p = ::dlsym(handle, name);
        EXPECT_NE(p, nullptr) << name;
        return reinterpret_cast<F>(p);
    }
    explicit Library(const char* path) : handle(::dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
        if (!handle)
            ADD_FAILURE() << ::dlerror();
    }
    ~Library() {
        if (handle)
            ::dlclose(handle);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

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

struct TriggerWrite {
    uint32_t reg, value;
    bool operator==(const TriggerWrite&) const = default;
    friend std::ostream& operator<<(std::ostream& os, const TriggerWrite& w) {
        return os << "TR" << w.reg << "=" << w.value;
    }
};
using TriggerWrites = std::vector<TriggerWrite>;

class GrabberTest : public ::testing::Test {
protected:
    explicit GrabberTest(const char* library = COLOUR_LIBRARY) : lib_(library) {}

    void SetUp() override {
        ::setenv("VZ_SYSTEM_CONFIG_DIR", (dir_.path / "system").c_str(), 1);
        write_store(true);
        for (const char* model : {"norrel_b3q_g12_y", "kestov_n7_g3_y"})
            write_bit_file(model);
        halvusb::install();
        system_ = std::make_unique<usb2board::SimulatedSystem>();
    }
    void TearDown() override {
        if (fg_)
            lib_.FreeGrabber(fg_);
        platform::wdm::delete_symbolic_link("\\\\.\\DERAZER5");
        system_.reset();
    }

    void write_store(bool with_hap_path) {
        std::filesystem::create_directories(dir_.path / "system");
        std::ofstream ini(dir_.path / "system" / "usb2.ini");
        ini << "[VZCamera/Info]\n";
        if (with_hap_path)
            ini << "hap_path=" << (dir_.path / "fpga").string() << "\n";
    }
    void write_bit_file(const std::string& model) {
        std::filesystem::create_directories(dir_.path / "fpga" / "2s300e");
        const auto file =
            usb2board::synthetic_bit_file(usb2board::synthetic_configuration(256), model + ".ncd");
        std::ofstream(dir_.path / "fpga" / "2s300e" / (model + ".bit"), std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()),
                   static_cast<std::streamsize>(file.size()));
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

    usb2board::SimulatedBoard& board() { return system_->board(0); }
    usb2board::BoardControl& control() { return board().control(); }

    TriggerWrites trigger_writes() {
        TriggerWrites out;
        uint32_t selected = 0xFFFF;
        for (const usb2board::RegisterWrite& w : control().register_log()) {
            if (w.reg == 62 && w.width == 1)
                selected = w.value;
            else if (w.reg == 58)
                out.push_back({selected, w.value});
        }
        return out;
    }
    // Board register writes outside the trigger bank.
    std::vector<usb2board::RegisterWrite> board_writes() {
        std::vector<usb2board::RegisterWrite> out;
        for (const usb2board::RegisterWrite& w : control().register_log())
            if (w.reg != 62 && w.reg != 58)
                out.push_back(w);
        return out;
    }

    template <class T>
    int32_t set(int32_t id, T value) {
        return lib_.setParameter(fg_, id, &value, 0);
    }
    template <class T>
    T get(int32_t id, T in = T{}, int32_t port = 0) {
        lib_.getParameter(fg_, id, &in, port);
        return in;
    }

    platform::clock::VirtualClockScope clock_;
    platform::testing::TempDir dir_;
    Library lib_;
    std::unique_ptr<usb2board::SimulatedSystem> system_;
    FgStruct* fg_ = nullptr;
};

} // namespace usb2grabber::testing
