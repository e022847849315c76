// Module loading: name mapping, symbols of the module alone, the plug-in and data folders in
// their order, no load from the working directory, and the texts of failed loads.
#include "platform/dynload.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace dl = platform::dynload;
namespace fs = std::filesystem;

namespace {

// Restores the working directory when a test changed it.
struct WorkingDirectory {
    fs::path saved = fs::current_path();
    ~WorkingDirectory() { fs::current_path(saved); }
};

} // namespace

TEST(DynLoad, NameMapping) {
    struct Case {
        const char* given;
        const char* mapped;
    };
    const Case cases[] = {
        {"trundle.dll", "trundle.so"},
        {"TESK_K5_G9.DLL", "TESK_K5_G9.so"},
        {"drivers\\file.fgd", "drivers/file.fgd"},
        {"file.fgd", "file.fgd"},
        {"x.dllx", "x.dllx"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dl::map_module_name(c.given), c.mapped) << c.given;
}

TEST(DynLoad, FindsOnlySymbolsTheModuleDefines) {
    dl::Library full("dynload_fixture_full.so");
    ASSERT_TRUE(full.is_loaded()) << dl::last_error();
    auto wait = full.function<int (*)(int)>("wait");
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(wait(41), 42);

    dl::Library nowait("dynload_fixture_nowait.so");
    ASSERT_TRUE(nowait.is_loaded()) << dl::last_error();
    EXPECT_NE(nowait.symbol("init"), nullptr);
    EXPECT_EQ(nowait.symbol("wait"), nullptr) << "libc's wait leaked through";
    EXPECT_NE(dl::last_error().find("wait"), std::string::npos);
    EXPECT_EQ(nowait.symbol("no_such_symbol"), nullptr);
}

TEST(DynLoad, DllNameLoadsTheSharedObject) {
    dl::ModuleHandle m = dl::load_library("dynload_fixture_full.dll");
    ASSERT_NE(m, nullptr) << dl::last_error();
    EXPECT_NE(dl::module_path(m).find("dynload_fixture_full.so"), std::string::npos);
    auto init = dl::get_function<int (*)()>(m, "init");
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(init(), 7);
    EXPECT_TRUE(dl::free_library(m));
}

TEST(DynLoad, NullModuleFailsAndNeverMeansTheProcess) {
    EXPECT_EQ(dl::get_proc_address(nullptr, "malloc"), nullptr);
    EXPECT_FALSE(dl::last_error().empty());
    EXPECT_FALSE(dl::free_library(nullptr));
}

TEST(DynLoad, BareNameInTheWorkingDirectoryIsNotLoaded) {
    const auto found = dl::resolve_module_path("dynload_fixture_full.so");
    ASSERT_TRUE(found);
    const fs::path dir = fs::temp_directory_path() / ("dynload_cwd_" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::copy_file(*found, dir / "cwd_only_module.so", fs::copy_options::overwrite_existing);
    {
        WorkingDirectory restore;
        fs::current_path(dir);
        EXPECT_EQ(dl::load_library("cwd_only_module.so"), nullptr);
        EXPECT_NE(dl::last_error().find("could not be found"), std::string::npos);
        EXPECT_EQ(dl::load_library("./cwd_only_module.so"), nullptr);
    }
    // The same file by absolute path is a deliberate choice and loads.
    dl::Library absolute((dir / "cwd_only_module.so").string());
    EXPECT_TRUE(absolute.is_loaded()) << dl::last_error();
    fs::remove_all(dir);
}

TEST(DynLoad, PluginFoldersComeBesideTheProgramThenFromTheEnvironment) {
    const auto folders = dl::plugin_folders();
    ASSERT_GE(folders.size(), 2u);
    EXPECT_EQ(fs::path(folders[0]).filename(), "plugins");
    EXPECT_EQ(folders[1], std::getenv("VZ_PLUGIN_PATH"));
}

// An installed tree of the test's making: a library with a loader of its own in <root>/lib, a
// plug-in in <root>/lib/vz/plugins and data in <root>/share/vz, away from the program's tree.
class LibraryTree : public ::testing::Test {
protected:
    void SetUp() override {
        const auto loader = dl::resolve_module_path("dynload_fixture_loader.so");
        const auto plugin = dl::resolve_module_path("dynload_fixture_full.so");
        ASSERT_TRUE(loader && plugin);
        fs::create_directories(root / "lib/vz/plugins");
        fs::create_directories(root / "share/vz");
        fs::copy_file(*loader, root / "lib/libloader.so");
        fs::copy_file(*plugin, root / "lib/vz/plugins/beside_library.so");
        library = dl::Library((root / "lib/libloader.so").string());
        ASSERT_TRUE(library.is_loaded()) << dl::last_error();
        load = library.function<int (*)(const char*, char*, int)>("loader_fixture_load");
        data_folders =
            library.function<int (*)(const char*, char*, int)>("loader_fixture_data_folders");
        ASSERT_TRUE(load && data_folders);
    }
    void TearDown() override {
        library = {};
        fs::remove_all(root);
    }
    const fs::path root = fs::temp_directory_path() / ("dynload_tree_" + std::to_string(getpid()));
    dl::Library library;
    int (*load)(const char*, char*, int) = nullptr;
    int (*data_folders)(const char*, char*, int) = nullptr;
    char text[2048] = {};
};

TEST_F(LibraryTree, PluginIsFoundBesideTheLibraryThatLoadsIt) {
    ASSERT_EQ(load("beside_library.dll", text, sizeof text), 1) << text;
    EXPECT_EQ(fs::path(text), root / "lib/vz/plugins/beside_library.so");
    // The program's own loader does not look beside that library.
    EXPECT_FALSE(dl::resolve_module_path("beside_library.so"));
}

TEST_F(LibraryTree, FailedLoadNamesTheFileAndEveryFolderTried) {
    ASSERT_EQ(load("missing_one.dll", text, sizeof text), 0);
    const std::string why = text;
    EXPECT_NE(why.find("missing_one.so"), std::string::npos) << why;
    EXPECT_EQ(why.find("missing_one.dll"), std::string::npos) << why;
    const auto program_folders = dl::plugin_folders();
    for (const std::string& folder : program_folders)
        EXPECT_NE(why.find(folder), std::string::npos) << folder << " not in: " << why;
    EXPECT_NE(why.find((root / "lib/vz/plugins").string()), std::string::npos) << why;
}

TEST_F(LibraryTree, DataFoldersComeFromBesideTheLibrary) {
    data_folders("vz", text, sizeof text);
    EXPECT_NE(std::string(text).find((root / "share/vz").string() + "\n"), std::string::npos)
        << text;
    data_folders("no_such_data", text, sizeof text);
    EXPECT_STREQ(text, "");
}

TEST(DynLoad, FileThatIsNotAModuleGivesTheLoaderText) {
    const fs::path dir = fs::temp_directory_path() / ("dynload_bad_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path bad = dir / "broken.fgd";
    {
        std::FILE* f = std::fopen(bad.c_str(), "w");
        std::fputs("not an ELF file", f);
        std::fclose(f);
    }
    EXPECT_EQ(dl::load_library(bad.string()), nullptr);
    EXPECT_NE(dl::last_error().find("broken.fgd"), std::string::npos);
    fs::remove_all(dir);
}

// A failed load by bare name: the file looked for, the loader's reason when a folder has a file
// that is no module, and the folders tried in their order, up to that folder (the search stops
// there) or all of them.
TEST(DynLoad, FailedLoadNamesTheFileTheReasonAndTheFoldersTried) {
    const fs::path dir = fs::temp_directory_path() / ("dynload_tried_" + std::to_string(getpid()));
    for (const char* folder : {"empty", "broken", "later"})
        fs::create_directories(dir / folder);
    for (const char* folder : {"broken", "later"}) {
        std::FILE* f = std::fopen((dir / folder / "damaged.so").c_str(), "w");
        for (int i = 0; i < 8; ++i) // longer than an ELF header
            std::fputs("not an ELF file\n", f);
        std::fclose(f);
    }
    const std::string saved = std::getenv("VZ_PLUGIN_PATH");
    const std::string extra =
        (dir / "empty").string() + ":" + (dir / "broken").string() + ":" + (dir / "later").string();
    setenv("VZ_PLUGIN_PATH", (saved + ":" + extra).c_str(), 1);
    const std::string program_folders = dl::plugin_folders()[0] + ", " + saved;
    const struct {
        const char* name;
        std::string expected;
    } cases[] = {
        {"missing_one.dll", "The specified module could not be found: missing_one.so; plug-in "
                            "folders tried: " +
                                program_folders + ", " + (dir / "empty").string() + ", " +
                                (dir / "broken").string() + ", " + (dir / "later").string()},
        {"damaged.dll", (dir / "broken/damaged.so").string() +
                            ": invalid ELF header; plug-in folders tried: " + program_folders +
                            ", " + (dir / "empty").string() + ", " + (dir / "broken").string()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dl::load_library(c.name), nullptr) << c.name;
        EXPECT_EQ(dl::last_error(), c.expected);
    }
    setenv("VZ_PLUGIN_PATH", saved.c_str(), 1);
    fs::remove_all(dir);
}

TEST(DynLoad, FindsALoadedLibraryByItsFileNameWithoutLoadingAny) {
    // The C library is linked into every program.
    dl::Library libc = dl::Library::loaded("libc.so.6");
    ASSERT_TRUE(libc.is_loaded()) << dl::last_error();
    EXPECT_NE(libc.symbol("malloc"), nullptr);
    EXPECT_NE(dl::module_path(libc.handle()).find("libc.so.6"), std::string::npos);

    // A module that exists in the plug-in folders but was never opened is not found.
    ASSERT_TRUE(dl::resolve_module_path("dynload_fixture_nowait.so"));
    EXPECT_EQ(dl::find_loaded_library("dynload_fixture_nowait.so"), nullptr);
    EXPECT_NE(dl::last_error().find("not loaded"), std::string::npos);
    EXPECT_EQ(dl::find_loaded_library("/lib/libc.so.6"), nullptr);
    EXPECT_EQ(dl::find_loaded_library(""), nullptr);
}

// A module released by a static object at exit still records its outcome; the check is that the
// program ends cleanly (under a memory checker: without a write to freed memory).
TEST(DynLoad, StaticLibraryReleasedAtExit) {
    static dl::Library kept("dynload_fixture_full.so");
    ASSERT_TRUE(kept.is_loaded()) << dl::last_error();
    EXPECT_TRUE(dl::last_error().empty());
}
