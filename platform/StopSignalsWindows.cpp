#include "platform/StopSignals.h"

#include "platform/WindowsApi.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

namespace orvento {
namespace {

QPointer<StopSignals> g_target;
std::function<void()>* g_onStop = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD)
{
    // Runs on a thread of the system's: the stop itself runs on the main thread.
    if (g_target)
        QMetaObject::invokeMethod(g_target.data(), [] {
            if (g_onStop)
                (*g_onStop)();
        }, Qt::QueuedConnection);
    return TRUE;
}

} // namespace

StopSignals::StopSignals(std::function<void()> onStop)
    : m_onStop(std::move(onStop))
{
    g_target = this;
    g_onStop = &m_onStop;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

StopSignals::~StopSignals()
{
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    g_onStop = nullptr;
    g_target = nullptr;
}

} // namespace orvento
