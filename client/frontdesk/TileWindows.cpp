/*
 * Maps window classes to either a runner, which opens and runs its window itself, or a factory,
 * whose window run creates, fills with the tile's room and bill, prepares, shows modally and
 * deletes. The return value is the window's Saved flag, which tells the board whether to reload.
 */
#include "frontdesk/TileWindows.h"

#include "framework/session/UCanYinPublic.h"
#include "framework/widgets/UFrmBase.h"

#include <memory>
#include <stdexcept>

namespace kv {

void TileWindows::add(const QString& windowClass, Factory factory)
{
    m_factories.insert(windowClass, std::move(factory));
}

void TileWindows::addRunner(const QString& windowClass, Runner runner)
{
    m_runners.insert(windowClass, std::move(runner));
}

bool TileWindows::run(const QString& windowClass, QWidget* owner, const TileRequest& request)
{
    // Runners are looked up first, so a class registered both ways always uses its runner.
    if (const Runner runner = m_runners.value(windowClass))
        return runner(owner, request);
    const Factory factory = m_factories.value(windowClass);
    if (!factory) {
        m_session.ShowMessageCode(QStringLiteral("9101"));
        return false;
    }
    // The unique_ptr deletes the window on every way out of run: after the modal run, after a
    // failed prepare, or on a throw.
    std::unique_ptr<TFrmBase> window(factory(owner, request));
    auto* tileWindow = dynamic_cast<TileWindow*>(window.get());
    if (!tileWindow)
        throw std::logic_error("the tile window " + windowClass.toStdString() + " has no room and bill fields");
    tileWindow->RoomID = request.roomId;
    tileWindow->BillNo = request.billNo;
    if (!tileWindow->prepare())
        return tileWindow->Saved;
    m_session.runModal(*window);
    return tileWindow->Saved;
}

} // namespace kv
