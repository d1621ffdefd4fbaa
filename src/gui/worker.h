// SPDX-License-Identifier: GPL-3.0-or-later
// One worker thread of a window: runs a piece of work off the user-interface thread and, when it is done,
// a follow-up on the user-interface thread. One piece at a time; the window asks running() before it
// starts another. Destroying the worker waits for the work to end, without its follow-up.
#pragma once

#include <QObject>
#include <functional>

class QThread;

namespace salvora::gui {

class Worker : public QObject {
    Q_OBJECT
public:
    explicit Worker(QObject* parent = nullptr);
    ~Worker() override;

    // Starts work on a new thread; done runs on this object's thread after it. False (nothing started)
    // while earlier work still runs.
    bool start(std::function<void()> work, std::function<void()> done = {});
    bool running() const { return m_thread != nullptr; }
    // Waits for the running work to end and drops its follow-up (the window is going away). Questions the
    // work asks meanwhile are still shown.
    void join();

private:
    QThread* m_thread = nullptr;
    std::function<void()> m_done;
};

} // namespace salvora::gui
