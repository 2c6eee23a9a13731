// One choice of an enumerated input.

#include "attributes/enum_item.h"

#include <ox/os.h>

namespace ox::tovra_sdk::impl {

EnumItem::EnumItem()
{
    incRef();
}

EnumItem::EnumItem(i64 index, i64 intValue, double realValue, const String& strValue)
    : m_index(index), m_intValue(intValue), m_realValue(realValue), m_strValue(strValue)
{
    incRef();
}

EnumItem::~EnumItem() = default;

void EnumItem::incRef()
{
    m_refCount.fetch_add(1, std::memory_order_seq_cst);
}

void EnumItem::decRef()
{
    if (m_refCount.fetch_sub(1, std::memory_order_seq_cst) == 1)
        delete this;
}

String EnumItem::label(const String& language) const
{
    // Labels often come straight from camel-case values; sentence case makes
    // them readable without touching mixed-case words such as sRGB.
    return os::localizedItem(labels, language).sentenceCased();
}

String EnumItem::help(const String& language) const
{
    return os::localizedItem(helps, language);
}

} // namespace ox::tovra_sdk::impl
