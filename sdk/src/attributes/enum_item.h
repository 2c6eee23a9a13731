#pragma once
// impl::EnumItem: one choice of an enumerated input.
//
// Only AttrInfo::addEnumItem makes items (it fills the values once, right after
// construction) and only its list drops them; a public handle that carries an
// item out holds its own reference, so the item outlives the list's clearing.

#include <atomic>

#include <ox/ds/hashmap.h>
#include <ox/string.h>
#include <ox/types.h>

#include <tovra_sdk/interfaces/ienum_item.h>

namespace ox::tovra_sdk::impl {

class AttrInfo;

class OX_API EnumItem final : public interfaces::IEnumItem {
public:
    // An invalid item: index, integer and real value -1, empty text. The count
    // starts at 1: the creator's reference, handed to the list that keeps it.
    EnumItem();
    EnumItem(i64 index, i64 intValue, double realValue, const ox::String& strValue);

    void incRef() override;
    void decRef() override;
    // For tests and diagnostics: the count may change right after it is read.
    i32 refCount() const { return m_refCount.load(std::memory_order_relaxed); }

    i64 index() const override { return m_index; }
    bool isValid() const override { return m_index >= 0; }
    i64 intValue() const override { return m_intValue; }
    double realValue() const override { return m_realValue; }
    ox::String strValue() const override { return m_strValue; }
    ox::String label(const ox::String& language) const override;
    ox::String help(const ox::String& language) const override;

    // Language code to text; filled by AttrInfo::addEnumItem and by the
    // node-definition reader, never changed once the item is published.
    ox::ds::HashMap<ox::String, ox::String> labels;
    ox::ds::HashMap<ox::String, ox::String> helps;

private:
    ~EnumItem() override;

    std::atomic<i32> m_refCount{0};
    i64 m_index = -1;
    i64 m_intValue = -1;
    double m_realValue = -1.0;
    ox::String m_strValue;
};

} // namespace ox::tovra_sdk::impl
