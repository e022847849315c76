// The library offers the Camera Link serial names to programs that load it by file name.
#include <dlfcn.h>
#include <gtest/gtest.h>

TEST(SerialLibrary, ExportsTheSerialFunctions) {
    void* lib = ::dlopen(CLSER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << ::dlerror();
    for (const char* name :
         {"clSerialInit", "clSerialWrite", "clSerialRead", "clSerialClose", "clSetBaudRate",
          "clSetParity", "clGetSupportedBaudRates", "GetPortStatus"})
        EXPECT_NE(::dlsym(lib, name), nullptr) << name;
    EXPECT_EQ(::dlsym(lib, "Usb2OpenBoard"), nullptr) << "the board access stays inside";
    ::dlclose(lib);
}
