// The exposure read and set again, for every family's handlers that must rewrite what follows it.
#include "models/exposure.h"

#include "models/access.h"

StatusCode models::reapply_exposure(int port) {
    VZValue exposure{};
    VZ_TRY(get_exptime(port, &exposure));
    return set_exptime(port, &exposure);
}
