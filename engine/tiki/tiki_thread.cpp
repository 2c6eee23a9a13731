/*
 * Creates a worker's path and shadow records, the shadow borrowing the camera path's lens.
 */
#include "engine/tiki/tiki_thread.h"

namespace ox::tovra {

TikiThread::TikiThread()
{
    if (!cameraPath.create(true) || !lightPath.create(false) || !shadow.create())
        throw std::bad_alloc();
    shadow.lens = cameraPath.lens.get();
}

} // namespace ox::tovra
