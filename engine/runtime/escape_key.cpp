/*
 * One atomic flag holds the key state; each release store pairs with the acquire load in the poll.
 */
#include "engine/runtime/escape_key.h"

#include <atomic>

namespace ox::sys {

namespace {
std::atomic<bool> escapeHeld{false};
} // namespace

bool escapeKeyPressed()
{
    return escapeHeld.load(std::memory_order_acquire);
}

void setEscapeKeyPressed(bool pressed)
{
    escapeHeld.store(pressed, std::memory_order_release);
}

} // namespace ox::sys
