/*
 * Stores new device fields, then tells the attached operator port they changed.
 */
#include "device/DeviceLink.h"

namespace orvento {

void DeviceLink::SetFields(const DeviceFields& fields)
{
    m_fields = fields;
    m_port->DeviceFieldsChanged();
}

} // namespace orvento
