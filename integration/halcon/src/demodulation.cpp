// vz_kr_demod and vz_kr_demod_color: every channel of every input object decoded from the
// Kroval line code straight into a new byte image, which becomes channel 1 of the object's
// output object without a copy.
#include "operators.h"
#include "service_calls.h"
#include "vzKroval/vzKroval.h"

#include <string>

namespace velzora {

namespace {

struct LineCode {
    int32_t headerBytes;
    int32_t (*width)(const uint8_t* line, int32_t* width);
    int32_t (*decode)(uint8_t* dst, const uint8_t* src, int32_t width, int32_t height,
                      int32_t lineBytes);
};

constexpr LineCode kMono{2, vzKroval_GetDeModulatedWidth, vzKroval_DeModulateImage};
constexpr LineCode kColor{3, vzKroval_GetDeModulatedWidthColor, vzKroval_DeModulateImageColor};

// Bytes a coded line of `width` pixels (a multiple of 32) is read over: the header, one
// selector per 64 pixels and a 4-bit code per pixel.
int64_t coded_bytes(const LineCode& code, int32_t width) {
    return code.headerBytes + (static_cast<int64_t>(width) + 63) / 64 + width / 2;
}

Herror decode_channel(Hproc_handle proc, const LineCode& code, const Himage& coded, Hkey output) {
    if (coded.kind != H_IMAGE_BYTE)
        return kOperatorError;
    int32_t width = 0;
    code.width(coded.pixel.b, &width);
    if (width <= 0 || coded_bytes(code, width) > coded.width)
        return operator_error(proc, "Demodulation error: lines of " + std::to_string(coded.width) +
                                        " bytes do not hold " + std::to_string(width) + " pixels");
    Himage decoded;
    VZ_HCALL(proc, HNewImage(proc, &decoded, H_IMAGE_BYTE, width, coded.height));
    const int32_t result =
        code.decode(decoded.pixel.b, coded.pixel.b, width, coded.height, coded.width);
    if (result != 0)
        return operator_error(proc, "Demodulation error " + std::to_string(result));
    Hkey key = 0;
    VZ_HCALL(proc, HPPutDImage(proc, output, 1, &decoded, 0, &key));
    VZ_HCALL(proc, HPPutRect(proc, output, width, coded.height));
    return H_TRUE;
}

Herror demodulate(Hproc_handle proc, const LineCode& code) {
    int32_t empty = 0;
    VZ_HCALL(proc, HNoInpObj(proc, &empty));
    if (empty) {
        Hlong result = H_TRUE;
        VZ_HCALL(proc, HAccessGlVar(proc, H_GV_NO_OBJECT_RESULT, H_GLOBAL_GET, &result, 1));
        return static_cast<Herror>(result);
    }
    for (Hlong o = 1; HCheckInpObjNum(proc, 1, o); ++o) {
        Hkey input = 0;
        VZ_HCALL(proc, HPGetObj(proc, 1, o, &input));
        if (input == 0)
            break;
        Hkey output = 0;
        VZ_HCALL(proc, HPCrObj(proc, 1, &output));
        Hkey channel = 0;
        VZ_HCALL(proc, HPGetComp(proc, input, 1, &channel));
        if (channel == 0)
            return H_ERR_MISSING_CHANNEL;
        for (int32_t c = 1; HPGetComp(proc, input, c, &channel) == H_TRUE && channel != 0; ++c) {
            Himage coded;
            if (HPGetImage(proc, channel, &coded) != H_TRUE)
                break;
            const Herror r = decode_channel(proc, code, coded, output);
            if (r != H_TRUE)
                return r;
        }
    }
    return H_TRUE;
}

} // namespace

Herror CIPvzKRDemod(Hproc_handle proc) {
    return demodulate(proc, kMono);
}

Herror CIPvzKRDemodColor(Hproc_handle proc) {
    return demodulate(proc, kColor);
}

} // namespace velzora
