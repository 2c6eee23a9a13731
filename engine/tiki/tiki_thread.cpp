#include "engine/tiki/tiki_thread.h"

namespace ox::tovra {

TikiThread::TikiThread()
{
    if (!cameraPath.create(true) || !lightPath.create(false))
        throw std::bad_alloc();
}

} // namespace ox::tovra
