#pragma once
// The interface of one choice of an enumerated input.
//
// Slot order is fixed and shared with code built separately: never reorder,
// only append. An item never changes once its list has made it, so concurrent
// reads are safe.

#include <ox/refcounted.h>
#include <ox/string.h>
#include <ox/types.h>

namespace ox::tovra_sdk::interfaces {

class OX_API IEnumItem : public ox::IRefCounted {
public:
    // Position in its list when it was added (0 for the first); -1 for an item
    // that no list made.
    virtual i64 index() const = 0;
    // True when index() is 0 or more.
    virtual bool isValid() const = 0;
    virtual i64 intValue() const = 0;
    virtual double realValue() const = 0;
    // The text a String input stores when it takes this choice.
    virtual ox::String strValue() const = 0;
    // Label for the language (its entry, else the current locale's, else "en",
    // else empty), sentence-cased for display.
    virtual ox::String label(const ox::String& language) const = 0;
    // Help text for the language, found the same way, unchanged.
    virtual ox::String help(const ox::String& language) const = 0;

protected:
    ~IEnumItem() override = default;
};

} // namespace ox::tovra_sdk::interfaces
