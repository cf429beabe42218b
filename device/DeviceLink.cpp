#include "device/DeviceLink.h"

#include "app/OperatorPort.h"

namespace orvento {

void DeviceLink::SetFields(const DeviceFields& fields)
{
    Fields = fields;
    m_port.DeviceFieldsChanged();
}

} // namespace orvento
