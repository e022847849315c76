// vzxpeakfinder from C++.
#include "vzxpeakfinder/vzxpeakfinder.h"

#include <cstdio>

// Prints the validity check's answer for a null handle, whatever it is.
int main() {
    orv3d_error err{};
    std::printf("vzxpeakfinder: a null handle gives %d\n",
                orv3d_vzx_peak_finder_check_validity(nullptr, &err));
    return 0;
}
