#include "engine/materials/shading_services.h"

namespace ox::tovra {

BufRef outputAsPairs(const tovra_sdk::Output& output, tovra_sdk::EvalCtx* context)
{
    return bufferAsPairs(output.asBuffer(context));
}

BufRef bufferAsPairs(BufRef buffer)
{
    if (buffer.type == DataType::Vec2d)
        return buffer;
    const u64 size = dataTypeSize(buffer.type);
    if (size == 16 && dataTypeComponentSize(buffer.type) == 8) {
        buffer.type = DataType::Vec2d;
        return buffer;
    }
    const double scale = static_cast<double>(size) / 16.0;
    BufRef pairs;
    pairs.ptr = buffer.ptr;
    pairs.type = DataType::Vec2d;
    pairs.stride = 16;
    pairs.count = static_cast<u64>(static_cast<double>(buffer.count) * scale);
    // The offset counts bytes, so it stays as it is.
    pairs.offset = buffer.offset;
    // The view still refers to the same block: whoever owned it owns it still
    // (dropping the flag would leak a buffer handed over by its node).
    pairs.takeOwnership = buffer.takeOwnership;
    return pairs;
}

} // namespace ox::tovra
