#pragma once

#include "support/TempFolder.h"

namespace orvento::test {

// An Ayar.ini without a quiet period nor a wait for the rest of a job, for tests that drop a job
// in place and want it taken by the very next pass (when it arrives is not what they are about).
inline void NoQuietPeriod(const TempFolder& folder)
{
    folder.Write(QStringLiteral("Ayar.ini"), "[Servis]\r\nSessizlikMs=0\r\nEksikBeklemeSn=0\r\n");
}

} // namespace orvento::test
