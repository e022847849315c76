// The shared library carries the whole driver; install() lives in device.cpp.
