// The prediction type of a subband from its kernel, its position and the band.
#include "entropy_model.h"

#include <cstdlib>

#include "rvl_error.h"

namespace Velzora::RVL {

// Chooses the prediction type in two steps. Kernel 6 gives type 0 for every band, while other
// kernels choose by b and p. A nonzero type then stays only when p is 1 or at least 8: for kernel
// 0 and b = 2, p = 1 gives 1, p = 3 gives 0 and p = 0 gives kNoPrediction.
int predictionType(int kernel, int p, int b) {
    int type = kNoPrediction;
    if (kernel == 6) {
        type = 0;
    } else {
        switch (b) {
        case 0:
            type = 0;
            break;
        case 1:
            type = 5;
            break;
        case 2:
            type = (p == 3 || p == 6 || p == 7) ? 0 : 1;
            break;
        case 4:
            type = 2;
            break;
        case 6:
            type = 3;
            break;
        case 8:
            type = (p == 4 || p == 7) ? 0 : 4;
            break;
        case 9:
            type = 6;
            break;
        case 10:
            type = (p == 5 || p == 6 || p == 7) ? 0 : kNoPrediction;
            break;
        default:
            break;
        }
    }
    if (!(p == 1 || p >= 8) && type != 0) {
        type = kNoPrediction;
    }
    return type;
}

} // namespace Velzora::RVL
