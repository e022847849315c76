// Loads both USB2 camera libraries by path, creates a grabber of each on a simulated board (own
// machine store and synthetic bit files in a temporary folder), grabs in release and hold modes
// checking each picture's embedded frame number, runs one-frame acquisitions and saves and
// loads an .mcf file, opens the setup dialog offscreen and presses Apply. --mcf DIR saves each
// library's file into DIR right after creation.
#include "halvusb/halvusb.h"
#include "platform/dynload.h"
#include "usb2cli/cli.h"
#include "usb2cli/removed_on_signal.h"
#include "usb2grabber/fg_struct.h"

#include "platform/dynload.h"
#include "platform/wdm/host.h"
#include "usb2board/frames.h"
#include "usb2board/system.h"

#include <QApplication>
#include <QPushButton>
#include <QTabWidget>

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

using usb2grabber::FgStruct;
namespace fs = std::filesystem;

// Drives two camera libraries through the same sequence and returns 0 only if all steps pass. main
// prepares a temporary folder with the machine settings, finds the libraries, installs the
// simulated USB layer and, for each library, writes its bit file, resolves its functions into an
// Exports and calls run_library. That function grabs pictures in three ways, compares saved
// settings and works the setup dialog. The first failure ends the run, and the temporary folder is
// removed either way. The libraries are reached through function pointers because both export the
// same names.
constexpr int32_t kReleasePictures = 5, kHeldPictures = 3, kOneFramePictures = 2;

struct Exports {
    void* lib = nullptr;
    // dlsym gives null for a missing name; load tests the pointers once the lookups are done.
    template <class F>
    F get(const char* name) {
        return reinterpret_cast<F>(::dlsym(lib, name));
    }
    int32_t (*Info)(int32_t, int32_t, int32_t, char*) = nullptr;
    FgStruct* (*InitLocal)(int32_t, int32_t, int32_t*) = nullptr;
    int32_t (*FreeGrabber)(FgStruct*) = nullptr;
    int32_t (*setParameter)(FgStruct*, int32_t, const void*, int32_t) = nullptr;
    void* (*AllocMemEx)(FgStruct*, int32_t, int32_t) = nullptr;
    int32_t (*AcquireEx)(FgStruct*, int32_t, int32_t, int32_t, void*) = nullptr;
    int32_t (*stopAcquireEx)(FgStruct*, int32_t, void*, int32_t) = nullptr;
    int32_t (*getImageEx)(FgStruct*, int32_t, int32_t, int32_t, int32_t, void*) = nullptr;
    void* (*getImagePtrEx)(FgStruct*, int32_t, int32_t, void*) = nullptr;
    int32_t (*getStatusEx)(FgStruct*, int32_t, int32_t, int32_t, void*) = nullptr;
    int32_t (*setStatusEx)(FgStruct*, int32_t, int32_t, int32_t, void*) = nullptr;
    int32_t (*saveConfig)(FgStruct*, const char*) = nullptr;
    int32_t (*loadConfig)(FgStruct*, const char*) = nullptr;
    int32_t (*doDialog)(FgStruct*, int32_t, void*, int32_t, int32_t, int32_t) = nullptr;
    int32_t (*closeDialog)(FgStruct*) = nullptr;
    int32_t (*isOpenDialog)(FgStruct*) = nullptr;
    const char* (*getLastErrorDescription)() = nullptr;

    bool load(const std::string& path) {
        // RTLD_LOCAL keeps the equal names of the two libraries apart, and lookups go through this
        // object's own handle. RTLD_NOW makes an unresolved symbol fail here, where dlerror can
        // name it.
        lib = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            std::fprintf(stderr, "usb2grab_demo: %s\n", ::dlerror());
            return false;
        }
        // decltype takes the cast from the member, so a signature is written in one place only.
        // This name is exported without the Fg_ prefix of the others.
        Info = get<decltype(Info)>("Info");
        getLastErrorDescription =
            get<decltype(getLastErrorDescription)>("Fg_getLastErrorDescription");
        InitLocal = get<decltype(InitLocal)>("Fg_InitLocal");
        FreeGrabber = get<decltype(FreeGrabber)>("Fg_FreeGrabber");
        setParameter = get<decltype(setParameter)>("Fg_setParameter");
        AllocMemEx = get<decltype(AllocMemEx)>("Fg_AllocMemEx");
        AcquireEx = get<decltype(AcquireEx)>("Fg_AcquireEx");
        stopAcquireEx = get<decltype(stopAcquireEx)>("Fg_stopAcquireEx");
        getImageEx = get<decltype(getImageEx)>("Fg_getImageEx");
        getImagePtrEx = get<decltype(getImagePtrEx)>("Fg_getImagePtrEx");
        getStatusEx = get<decltype(getStatusEx)>("Fg_getStatusEx");
        setStatusEx = get<decltype(setStatusEx)>("Fg_setStatusEx");
        saveConfig = get<decltype(saveConfig)>("Fg_saveConfig");
        loadConfig = get<decltype(loadConfig)>("Fg_loadConfig");
        doDialog = get<decltype(doDialog)>("Fg_doDialog");
        closeDialog = get<decltype(closeDialog)>("Fg_closeDialog");
        isOpenDialog = get<decltype(isOpenDialog)>("Fg_isOpenDialog");
        return Info && InitLocal && FreeGrabber && setParameter && AllocMemEx && AcquireEx &&
               stopAcquireEx && getImageEx && getImagePtrEx && getStatusEx && setStatusEx &&
               saveConfig && loadConfig && doDialog && closeDialog && isOpenDialog;
    }
};

// Read in binary, so two files compare byte for byte. A file that cannot be opened gives an empty
// string.
std::string text_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes the file to <hap>/2s300e/<model>.bit. hap has to be the folder that main names as
// hap_path, and the file has to exist before the library's grabber is created.
void write_bit_file(const fs::path& hap, const std::string& model) {
    fs::create_directories(hap / "2s300e");
    const auto file =
        usb2board::synthetic_bit_file(usb2board::synthetic_configuration(2048), model + ".ncd");
    std::ofstream(hap / "2s300e" / (model + ".bit"), std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
}

// Returns false so that a check can report and leave in one statement.
bool fails(const char* what) {
    std::fprintf(stderr, "usb2grab_demo: %s\n", what);
    return false;
}

// Opens the library's setup dialog, presses Apply and closes it; the dialog's tab count, or -1.
int dialog_tabs(Exports& fg, FgStruct* grabber) {
    fg.doDialog(grabber, 0, nullptr, 0, 20, 20);
    QWidget* dialog = nullptr;
    // The dialog's pointer is not handed out, so it is searched among the application's top-level
    // windows by object name. The object names here and below must match those set in the
    // libraries.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("frmAppletSetup") && w->isVisible())
            dialog = w;
    auto* tabs = dialog ? dialog->findChild<QTabWidget*>("TabApplet") : nullptr;
    auto* apply = dialog ? dialog->findChild<QPushButton*>("PushButtonUebernehmen") : nullptr;
    if (!tabs || !apply)
        return -1;
    // click() runs the connected handlers before it returns, so the next line already sees the
    // effect of Apply, which must leave the dialog open.
    apply->click();
    const bool stays = fg.isOpenDialog(grabber) == 1;
    // Read before the dialog is closed, since its widgets may be gone afterwards.
    const int count = tabs->count();
    fg.closeDialog(grabber);
    // Qt carries out deleteLater when control returns to an event loop. None runs here, so the
    // pending deletions are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return stays && fg.isOpenDialog(grabber) == 0 ? count : -1;
}

// Grabs with one library; adds the pictures checked to `pictures`.
bool run_library(Exports& fg, usb2board::SimulatedBoard& board, const std::string& model,
                 const fs::path& temp, const char* mcf_dir, int32_t* pictures, int* tabs) {
    char text[256] = {};
    // The first call fills text; the second passes no buffer and its result is used as the colour
    // flag, which sets the frame size below.
    fg.Info(768, 0, 0, text);
    const int32_t colour = fg.Info(848, 0, 0, nullptr);
    std::printf("%s: %s, %s\n", model.c_str(), text, colour ? "colour" : "black and white");
    int32_t error = 0;
    FgStruct* grabber = fg.InitLocal(0, 248, &error);
    if (!grabber)
        return fails("Fg_InitLocal failed");
    // Saved before the first Fg_setParameter call, so the file holds the settings of a fresh
    // grabber.
    if (mcf_dir && fg.saveConfig(grabber, (fs::path(mcf_dir) / model).c_str()) != 0)
        return fails(
            ("the .mcf file could not be saved: " + std::string(fg.getLastErrorDescription()))
                .c_str());

    // Bytes per picture: 64 * 48 = 3072 in black and white, three times that, 9216, in colour.
    const int32_t width = 64, height = 48, frame = (colour ? 3 : 1) * width * height;
    fg.setParameter(grabber, 100, &width, 0);
    fg.setParameter(grabber, 200, &height, 0);
    // Room for four pictures, 12288 or 36864 bytes, split into four buffers.
    void* mem = fg.AllocMemEx(grabber, 4 * frame, 4);
    if (!mem)
        return fails("Fg_AllocMemEx failed");
    // Picture numbers start at 1 and the embedded frame numbers at 0, so picture 3 must hold frame
    // 2. This strict check is used only for held buffers, which are not written again while held.
    auto holds = [&](void* buffer, int32_t picture) {
        return buffer && usb2board::check_frame(static_cast<const uint8_t*>(buffer), frame,
                                                static_cast<uint32_t>(picture - 1));
    };
    // A released buffer is the driver's again: a busy machine may be writing a newer frame into
    // it, from its first byte on, so its embedded number is this picture's or a later one.
    auto holds_at_least = [&](void* buffer, int32_t picture) {
        // memcpy reads the number without assuming that the buffer is aligned for a 32-bit value.
        uint32_t number = 0;
        if (buffer)
            std::memcpy(&number, buffer, sizeof number);
        // Picture 4 passes with frame 3 or a later one such as 6; frame 2 would be stale and
        // fails.
        return buffer && number + 1 >= static_cast<uint32_t>(picture);
    };
    // Each stream start numbers its frames from 0 again, and so does the board.
    auto acquire = [&](int32_t count, int32_t mode) {
        // The stop comes first so that the board counts from frame 0 again, which holds relies on.
        // A count of -1 goes on until stopAcquireEx; 1 takes a single picture.
        board.stop_frames();
        board.start_frames(static_cast<uint32_t>(frame), 1024);
        fg.AcquireEx(grabber, 0, count, mode, mem);
    };

    // Release mode: pictures by number.
    acquire(-1, 1);
    for (int32_t n = 0; n < kReleasePictures; ++n) {
        // Asks for the picture after the newest one known: with 4 as the last number, it waits for
        // 5. The returned number, not the requested one, selects the buffer to check.
        const int32_t last =
            fg.getImageEx(grabber, 230, fg.getStatusEx(grabber, 10, 0, 0, mem) + 1, 0, 10, mem);
        // Zero and negative results are no picture numbers, and are tested before the buffer is
        // looked up.
        if (last <= 0 || !holds_at_least(fg.getImagePtrEx(grabber, last, 0, mem), last))
            return fails("a released picture does not hold its frame");
        ++*pictures;
    }
    fg.stopAcquireEx(grabber, 0, mem, 0);

    // Hold mode: buffers kept until given back.
    acquire(-1, 2);
    for (int32_t n = 0; n < kHeldPictures; ++n) {
        // In this mode the call returns a buffer number, so the picture number has to be read
        // separately for the comparison.
        const int32_t buffer = fg.getImageEx(grabber, 240, 0, 0, 10, mem);
        const int32_t picture = fg.getStatusEx(grabber, 10, 0, 0, mem);
        if (buffer <= 0 || !holds(fg.getImagePtrEx(grabber, buffer, 0, mem), picture))
            return fails("a held buffer does not hold its frame");
        ++*pictures;
    }
    // The loop gives no buffer back, so three of the four must be counted as held.
    if (fg.getStatusEx(grabber, 40, 0, 0, mem) != kHeldPictures)
        return fails("held buffers miscounted");
    fg.setStatusEx(grabber, 544, 0, 0, mem);
    fg.stopAcquireEx(grabber, 0, mem, 0);

    // One-frame acquisitions continue the picture numbers.
    for (int32_t n = 1; n <= kOneFramePictures; ++n) {
        acquire(1, 1);
        if (fg.getImageEx(grabber, 230, 0, 0, 0, mem) != n)
            return fails("a one-frame acquisition missed its number");
        ++*pictures;
    }
    fg.stopAcquireEx(grabber, 0, mem, 0);
    board.stop_frames();

    // .mcf round trip: a file loaded into a fresh grabber saves to the same text.
    const fs::path first = temp / (model + "-1.mcf"), second = temp / (model + "-2.mcf");
    // Gives the file a value set by the caller, so that loading has something to restore in the
    // fresh grabber.
    const int32_t exposure = 12345;
    fg.setParameter(grabber, 10020, &exposure, 0);
    if (fg.saveConfig(grabber, first.c_str()) != 0)
        return fails("Fg_saveConfig failed");
    // The first grabber is released before the same board is opened again.
    fg.FreeGrabber(grabber);
    grabber = fg.InitLocal(0, 248, &error);
    // The order matters: the file is loaded into the new grabber, saved from it, and only then are
    // the two texts compared.
    if (!grabber || fg.loadConfig(grabber, first.c_str()) != 0 ||
        fg.saveConfig(grabber, second.c_str()) != 0 || text_of(first) != text_of(second))
        return fails("the .mcf round trip changed the file");
    *tabs = dialog_tabs(fg, grabber);
    // The dialog belongs to this grabber, so it is released after the dialog check, and before the
    // result is tested so that both outcomes release it.
    fg.FreeGrabber(grabber);
    if (*tabs < 0)
        return fails("the setup dialog did not open, apply and close");
    return true;
}

// "usb2" under the first plug-in folder that holds both camera libraries; empty when none does,
// with every folder looked in added to `tried`.
fs::path camera_library_folder(std::string* tried) {
    for (const std::string& folder : platform::dynload::plugin_folders()) {
        // Noted before the test, so that the error message in main can list each folder that was
        // looked in.
        const fs::path usb2 = fs::path(folder) / "usb2";
        *tried += " " + usb2.string();
        // With an error_code, is_regular_file answers false for a missing folder instead of
        // throwing. Both libraries must be in the same folder; one alone does not count.
        std::error_code ec;
        if (fs::is_regular_file(usb2 / "norrel_b3q_g12_y.so", ec) &&
            fs::is_regular_file(usb2 / "kestov_n7_g3_y.so", ec))
            return usb2;
    }
    return {};
}

} // namespace

int main(int argc, char** argv) {
    static const char kUsage[] =
        "Usage: usb2grab_demo [--mcf DIR]\n"
        "Drives both USB2 camera libraries over a simulated board: pictures, .mcf round trip,\n"
        "setup dialog. --mcf DIR also saves each library's configuration into DIR.\n";
    vz_option options[] = {{"--mcf", nullptr, 1, nullptr}, {nullptr, nullptr, 0, nullptr}};
    // A returned code ends the program here, before a folder is made or Qt is started.
    if (const auto rc = usb2cli::check_command_line(argc, argv, "usb2grab_demo", kUsage, options))
        return *rc;
    // Null when --mcf was not given, and run_library then skips the extra save.
    const char* mcf_dir = options[0].value;
    // The run's folder goes also when the demo is stopped (Ctrl+C, kill).
    usb2cli::RemovedOnSignal removed;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt picks its platform when the application object is constructed, so the offscreen setting
    // has to be in the environment before this line.
    QApplication app(argc, argv);
    // mkdtemp replaces the XXXXXX inside this string, so folder names the real path only after the
    // call below.
    std::string folder = (fs::temp_directory_path() / "usb2grab_demo-XXXXXX").string();
    // The folder is made inside the call that registers it for removal. An empty string stands for
    // a failure of mkdtemp.
    if (removed.add_made([&] { return ::mkdtemp(folder.data()) ? folder : std::string(); })
            .empty()) {
        std::fprintf(stderr, "usb2grab_demo: cannot make %s: %s\n", folder.c_str(),
                     std::strerror(errno));
        return 1;
    }
    const fs::path temp = folder;
    fs::create_directories(temp / "system");
    // hap_path points at the fpga folder that write_bit_file fills for each model.
    std::ofstream(temp / "system" / "usb2.ini")
        << "[VZCamera/Info]\nhap_path=" << (temp / "fpga").string() << "\n";
    ::setenv("VZ_SYSTEM_CONFIG_DIR", (temp / "system").c_str(), 1);

    // The camera libraries in the plug-in folders of the build or the installed tree.
    std::string tried;
    const fs::path libraries = camera_library_folder(&tried);
    if (libraries.empty()) {
        std::fprintf(stderr, "usb2grab_demo: no camera libraries (norrel_b3q_g12_y.so) in%s\n",
                     tried.c_str());
        // The error_code keeps a failed removal from throwing; the exit code is 1 either way.
        std::error_code ec;
        fs::remove_all(temp, ec);
        return 1;
    }
    halvusb::install();
    int32_t pictures = 0, loaded = 0;
    int tabs[2] = {};
    bool ok = true;
    {
        // The inner scope ends the simulated system before the temporary folder is removed.
        usb2board::SimulatedSystem system;
        for (const std::string model : {"norrel_b3q_g12_y", "kestov_n7_g3_y"}) {
            // Each model needs its own bit file in place before run_library creates the grabber.
            write_bit_file(temp / "fpga", model);
            Exports fg;
            if (!fg.load((libraries / (model + ".so")).string())) {
                ok = false;
                break;
            }
            // Counted before the run, so that loaded - 1 is this library's slot in tabs: 0 for the
            // first, 1 for the second.
            ++loaded;
            ok = run_library(fg, system.board(0), model, temp, mcf_dir, &pictures,
                             &tabs[loaded - 1]);
            if (!ok)
                break;
        }
        // Reached after a failure as well, since break leaves only the loop, and while the
        // simulated system still exists.
        platform::wdm::delete_symbolic_link("\\\\.\\DERAZER5");
    }
    std::error_code ec;
    // Comes before the test of ok, so a failed run removes its folder too.
    fs::remove_all(temp, ec);
    if (!ok)
        return 1;
    std::printf(
        "usb2grab_demo: %d libraries, %d pictures, .mcf round trip ok, dialog tabs %d and %d\n",
        loaded, pictures, tabs[0], tabs[1]);
    return 0;
}
